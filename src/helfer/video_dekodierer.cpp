#include "helfer/video_dekodierer.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace vyn {

namespace {

constexpr std::uint8_t startCode[] = {0, 0, 0, 1};

enum NalArt : int { idr = 5, sps = 7, pps = 8 };

int nalArt(BytesSicht einheit) { return einheit[0] & 0x1f; }

bool gleich(const std::optional<Bytes>& gemerkt, BytesSicht einheit) {
  return gemerkt && std::equal(gemerkt->begin(), gemerkt->end(), einheit.begin(), einheit.end());
}

std::atomic<bool> abgeschaltet{false};

}  // namespace

bool VideoDekodierer::verfuegbar() { return !abgeschaltet && avcodec_find_decoder(AV_CODEC_ID_H264) != nullptr; }

void VideoDekodierer::abschalten(bool aus) { abgeschaltet = aus; }

VideoDekodierer::VideoDekodierer()
    : paket_(av_packet_alloc()), bild_(av_frame_alloc()), jpegKodierer_(tjInitCompress()) {
  // The stream comes from the peer: damaged packets would otherwise let it write to standard error
  // without bound. Failures reach the session log through the results instead.
  static std::once_flag einmal;
  std::call_once(einmal, [] { av_log_set_level(AV_LOG_FATAL); });
}

VideoDekodierer::~VideoDekodierer() = default;

std::vector<BytesSicht> VideoDekodierer::einheiten(BytesSicht b) {
  std::vector<BytesSicht> ergebnis;
  const std::size_t n = b.size();
  if (n < 8) return ergebnis;
  std::optional<std::size_t> anfang;
  std::size_t i = kopfLaenge;
  while (i + 3 <= n) {
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
      if (anfang) {
        const std::size_t ende = (*anfang < i && b[i - 1] == 0) ? i - 1 : i;
        ergebnis.push_back(b.subspan(*anfang, ende - *anfang));
      }
      anfang = i + 3;
      i += 3;
    } else {
      ++i;
    }
  }
  if (anfang && *anfang < n) ergebnis.push_back(b.subspan(*anfang));
  return ergebnis;
}

VideoDekodierer::Ergebnis VideoDekodierer::dekodieren(BytesSicht nutzlast) {
  if (nutzlast.size() < kopfLaenge + 1) {
    verwerfen();
    return Ergebnis::dekodierFehler;
  }
  bool geaendert = false;
  bool schluessel = false;
  std::vector<BytesSicht> rahmen;
  for (const auto einheit : einheiten(nutzlast)) {
    if (einheit.empty()) continue;
    switch (nalArt(einheit)) {
      case NalArt::sps:
      case NalArt::pps: {
        auto& gemerkt = nalArt(einheit) == NalArt::sps ? sps_ : pps_;
        if (!gleich(gemerkt, einheit)) {
          gemerkt.emplace(einheit.begin(), einheit.end());
          geaendert = true;
        }
        break;
      }
      case NalArt::idr:
        schluessel = true;
        rahmen.push_back(einheit);
        break;
      default:
        rahmen.push_back(einheit);
    }
  }
  if (geaendert || !kontext_) {
    if (!sps_ || !pps_) return Ergebnis::schluesselbildFehlt;
    if (!oeffnen()) {
      verwerfen();
      return Ergebnis::dekodierFehler;
    }
  }
  // A packet with parameter sets alone is no frame: the host never sends one, so it is damage.
  if (rahmen.empty() || !paketBauen(rahmen)) {
    verwerfen();
    return Ergebnis::dekodierFehler;
  }
  if (schluesselNoetig_ && !schluessel) return Ergebnis::schluesselbildFehlt;

  av_frame_unref(bild_.get());
  bildDa_ = false;
  const int gesendet = avcodec_send_packet(kontext_.get(), paket_.get());
  av_packet_unref(paket_.get());
  // The picture must leave with its packet; one that stays behind would come out with a later packet
  // and show the past.
  const bool sauber = gesendet >= 0 && avcodec_receive_frame(kontext_.get(), bild_.get()) >= 0 &&
                      !(bild_->flags & AV_FRAME_FLAG_CORRUPT) && bild_->decode_error_flags == 0 &&
                      bild_->width > 0 && bild_->height > 0;
  if (!sauber) {
    verwerfen();
    return Ergebnis::dekodierFehler;
  }
  bildDa_ = true;
  schluesselNoetig_ = false;
  return Ergebnis::bild;
}

bool VideoDekodierer::oeffnen() {
  kontext_.reset();
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (!codec) return false;
  AvKontext k(avcodec_alloc_context3(codec));
  if (!k) return false;
  k->flags |= AV_CODEC_FLAG_LOW_DELAY;
  // Frame threads would hold each picture back by a frame per thread.
  k->thread_count = 1;
  k->thread_type = 0;
  // Errors stop the decoding of the packet; a picture that the library had to patch up carries error
  // flags and is refused (`dekodieren`), so a damaged picture is never shown.
  k->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_CAREFUL;
  // The parameter sets as extradata, so the context knows them even when a frame comes without them.
  const std::size_t laenge = 2 * sizeof startCode + sps_->size() + pps_->size();
  auto* extra = static_cast<std::uint8_t*>(av_mallocz(laenge + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!extra) return false;
  std::uint8_t* p = extra;
  for (const Bytes* satz : {&*sps_, &*pps_}) {
    p = std::copy(std::begin(startCode), std::end(startCode), p);
    p = std::copy(satz->begin(), satz->end(), p);
  }
  k->extradata = extra;  // freed with the context
  k->extradata_size = static_cast<int>(laenge);
  if (avcodec_open2(k.get(), codec, nullptr) < 0) return false;
  kontext_ = std::move(k);
  ++oeffnungen_;
  schluesselNoetig_ = true;
  return true;
}

bool VideoDekodierer::paketBauen(const std::vector<BytesSicht>& rahmen) {
  std::size_t laenge = 0;
  for (const auto einheit : rahmen) laenge += sizeof startCode + einheit.size();
  if (laenge > static_cast<std::size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) return false;
  av_packet_unref(paket_.get());
  if (av_new_packet(paket_.get(), static_cast<int>(laenge)) < 0) return false;
  std::uint8_t* p = paket_->data;
  for (const auto einheit : rahmen) {
    p = std::copy(std::begin(startCode), std::end(startCode), p);
    p = std::copy(einheit.begin(), einheit.end(), p);
  }
  return true;
}

void VideoDekodierer::verwerfen() {
  if (kontext_) avcodec_flush_buffers(kontext_.get());
  av_frame_unref(bild_.get());
  bildDa_ = false;
  schluesselNoetig_ = true;
}

int VideoDekodierer::breite() const { return bildDa_ ? bild_->width : 0; }
int VideoDekodierer::hoehe() const { return bildDa_ ? bild_->height : 0; }

std::optional<Bytes> VideoDekodierer::jpeg(int qualitaet) {
  if (!bildDa_ || !jpegKodierer_) return std::nullopt;
  const AVFrame& f = *bild_;
  const int w = f.width;
  const int h = f.height;
  SwsContext* alt = wandler_.get();
  wandler_.release();
  wandler_.reset(sws_getCachedContext(alt, w, h, static_cast<AVPixelFormat>(f.format), w, h, AV_PIX_FMT_BGRA,
                                      SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!wandler_) return std::nullopt;
  // The stream's colours as it declares them (the host: BT.709, video range) into full-range RGB, from
  // which the JPEG encoder forms JPEG's own full-range BT.601.
  const int matrix = (f.colorspace == AVCOL_SPC_BT470BG || f.colorspace == AVCOL_SPC_SMPTE170M) ? SWS_CS_ITU601
                                                                                                   : SWS_CS_ITU709;
  const int bereich = f.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  if (wandler_.get() != alt || matrix != wandlerMatrix_ || bereich != wandlerBereich_) {
    const int* koeffizienten = sws_getCoefficients(matrix);
    if (sws_setColorspaceDetails(wandler_.get(), koeffizienten, bereich, sws_getCoefficients(SWS_CS_ITU601), 1, 0,
                                 1 << 16, 1 << 16) < 0) {
      wandler_.reset();
      return std::nullopt;
    }
    wandlerMatrix_ = matrix;
    wandlerBereich_ = bereich;
  }
  const std::size_t zeile = static_cast<std::size_t>(w) * 4;
  bgrx_.resize(zeile * static_cast<std::size_t>(h));
  std::uint8_t* ziele[4] = {bgrx_.data(), nullptr, nullptr, nullptr};
  const int zeilen[4] = {static_cast<int>(zeile), 0, 0, 0};
  if (sws_scale(wandler_.get(), f.data, f.linesize, 0, h, ziele, zeilen) != h) return std::nullopt;

  const unsigned long noetig = tjBufSize(w, h, TJSAMP_420);
  if (noetig == static_cast<unsigned long>(-1)) return std::nullopt;
  if (jpegPufferGroesse_ < noetig) {
    jpegPuffer_.reset(tjAlloc(static_cast<int>(noetig)));
    jpegPufferGroesse_ = jpegPuffer_ ? noetig : 0;
    if (!jpegPuffer_) return std::nullopt;
  }
  unsigned char* ziel = jpegPuffer_.get();
  unsigned long groesse = jpegPufferGroesse_;
  if (tjCompress2(jpegKodierer_.get(), bgrx_.data(), w, static_cast<int>(zeile), h, TJPF_BGRX, &ziel, &groesse,
                  TJSAMP_420, std::clamp(qualitaet, 1, 100), TJFLAG_NOREALLOC) != 0 ||
      ziel != jpegPuffer_.get()) {
    return std::nullopt;
  }
  return Bytes(ziel, ziel + groesse);
}

}  // namespace vyn
