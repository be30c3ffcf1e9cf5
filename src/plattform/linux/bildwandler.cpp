#include "plattform/linux/bildwandler.h"

#include <cstring>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace vyn {

void Bildwandler::Freigeben::operator()(SwsContext* k) const { sws_freeContext(k); }

std::unique_ptr<Bildwandler> Bildwandler::erstellen(int quellBreite, int quellHoehe, Bildformat ziel,
                                                    int zielBreite, int zielHoehe) {
  if (quellBreite <= 0 || quellHoehe <= 0 || zielBreite <= 0 || zielHoehe <= 0) return nullptr;
  auto wandler = std::make_unique<Bildwandler>(Schluessel{});
  wandler->quellBreite_ = quellBreite;
  wandler->quellHoehe_ = quellHoehe;
  if (ziel == Bildformat::bgra && zielBreite == quellBreite && zielHoehe == quellHoehe) return wandler;

  const AVPixelFormat format = ziel == Bildformat::nv12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_BGR0;
  // Bilinear scaling widens its filter when shrinking, so text stays readable at a fraction of the cost
  // of the higher-order filters.
  wandler->kontext_.reset(sws_getContext(quellBreite, quellHoehe, AV_PIX_FMT_BGR0, zielBreite, zielHoehe, format,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!wandler->kontext_) return nullptr;
  if (ziel == Bildformat::nv12) {
    // Full-range RGB in, BT.709 video-range YCbCr out: what the encoder's stream declares.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    if (sws_setColorspaceDetails(wandler->kontext_.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16) < 0) return nullptr;
  }
  return wandler;
}

Bildwandler::~Bildwandler() = default;

void Bildwandler::wandeln(const std::uint8_t* quelle, int zeilenlaenge, Bild& ziel) {
  if (!kontext_) {
    const auto zeile = static_cast<std::size_t>(quellBreite_) * 4;
    for (int y = 0; y < quellHoehe_; ++y) {
      std::memcpy(ziel.ebene[0] + static_cast<std::ptrdiff_t>(y) * ziel.zeilenlaenge[0],
                  quelle + static_cast<std::ptrdiff_t>(y) * zeilenlaenge, zeile);
    }
    return;
  }
  const std::uint8_t* const quellen[4] = {quelle, nullptr, nullptr, nullptr};
  const int quellZeilen[4] = {zeilenlaenge, 0, 0, 0};
  std::uint8_t* const ziele[4] = {ziel.ebene[0], ziel.ebene[1], nullptr, nullptr};
  const int zielZeilen[4] = {ziel.zeilenlaenge[0], ziel.zeilenlaenge[1], 0, 0};
  sws_scale(kontext_.get(), quellen, quellZeilen, 0, quellHoehe_, ziele, zielZeilen);
}

}  // namespace vyn
