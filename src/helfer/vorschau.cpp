#include "helfer/vorschau.h"


#include <algorithm>
#include <cmath>
#include <vector>

#include "basis/daten.h"
#include "basis/medien_griffe.h"
#include "basis/schlange.h"
#include "plattform/datei.h"

namespace vyn {

Vorschau::Vorschau(std::string id, std::function<std::filesystem::path(const std::string&)> ziel)
    : id_(std::move(id)), ziel_(std::move(ziel)) {}

void Vorschau::merken(std::shared_ptr<const Bytes> jpeg) { merken(Fernbild::ausJpeg(std::move(jpeg), nullptr)); }

void Vorschau::merken(std::shared_ptr<const Fernbild> bild) {
  const auto jetzt = Uhr::gemeinsam().jetzt();
  if (anzahl_ >= hoechstens || (naechste_ && jetzt < *naechste_) || Daten::ziffern(id_).empty()) return;
  ++anzahl_;
  naechste_ = jetzt + abstand;
  Pool::gemeinsam().einreihen([bild = std::move(bild), datei = ziel_(id_)] {
    const auto jpeg = bild->jpeg();
    if (!jpeg) return;
    const auto klein = verkleinern(*jpeg, kante, qualitaet);
    // A picture that cannot be made small leaves the earlier preview in place.
    if (!klein) return;
    // A preview is a convenience: a failed write keeps the earlier one, as the preview folder's other
    // writes do.
    static_cast<void>(atomarSchreiben(datei, alsText(*klein), 0644));
  });
}

std::optional<Bytes> Vorschau::verkleinern(BytesSicht jpeg, int kante, int qualitaet) {
  TjGriff lesen(tjInitDecompress());
  TjGriff schreiben(tjInitCompress());
  if (!lesen || !schreiben || jpeg.empty() || kante < 1) return std::nullopt;
  int breite = 0, hoehe = 0, unterabtastung = 0, farbraum = 0;
  if (tjDecompressHeader3(lesen.get(), jpeg.data(), jpeg.size(), &breite, &hoehe, &unterabtastung, &farbraum) != 0 ||
      breite < 1 || hoehe < 1 || breite > groessteSeite || hoehe > groessteSeite) {
    return std::nullopt;
  }
  const int laengste = std::max(breite, hoehe);
  const double mass = laengste > kante ? static_cast<double>(kante) / laengste : 1.0;
  const int zielBreite = std::max(1, static_cast<int>(std::lround(breite * mass)));
  const int zielHoehe = std::max(1, static_cast<int>(std::lround(hoehe * mass)));

  // The library decodes at a fraction of the size for little more than the cost of reading; the
  // smallest fraction that is still at least the target size leaves only a short step to scale.
  int anzahl = 0;
  const tjscalingfactor* faktoren = tjGetScalingFactors(&anzahl);
  tjscalingfactor gewaehlt{1, 1};
  for (int i = 0; faktoren && i < anzahl; ++i) {
    const auto f = faktoren[i];
    if (f.num > f.denom || TJSCALED(breite, f) < zielBreite || TJSCALED(hoehe, f) < zielHoehe) continue;
    if (TJSCALED(breite, f) < TJSCALED(breite, gewaehlt)) gewaehlt = f;
  }
  const int lesBreite = TJSCALED(breite, gewaehlt);
  const int lesHoehe = TJSCALED(hoehe, gewaehlt);
  std::vector<std::uint8_t> gelesen(static_cast<std::size_t>(lesBreite) * static_cast<std::size_t>(lesHoehe) * 4);
  if (tjDecompress2(lesen.get(), jpeg.data(), jpeg.size(), gelesen.data(), lesBreite, lesBreite * 4, lesHoehe,
                    TJPF_BGRX, 0) != 0) {
    return std::nullopt;
  }

  std::vector<std::uint8_t> klein;
  const std::vector<std::uint8_t>* quelle = &gelesen;
  if (lesBreite != zielBreite || lesHoehe != zielHoehe) {
    SwsKontext wandler(sws_getContext(lesBreite, lesHoehe, AV_PIX_FMT_BGRA, zielBreite, zielHoehe, AV_PIX_FMT_BGRA,
                                      SWS_AREA, nullptr, nullptr, nullptr));
    if (!wandler) return std::nullopt;
    klein.resize(static_cast<std::size_t>(zielBreite) * static_cast<std::size_t>(zielHoehe) * 4);
    const std::uint8_t* von[4] = {gelesen.data(), nullptr, nullptr, nullptr};
    const int vonZeile[4] = {lesBreite * 4, 0, 0, 0};
    std::uint8_t* nach[4] = {klein.data(), nullptr, nullptr, nullptr};
    const int nachZeile[4] = {zielBreite * 4, 0, 0, 0};
    if (sws_scale(wandler.get(), von, vonZeile, 0, lesHoehe, nach, nachZeile) != zielHoehe) return std::nullopt;
    quelle = &klein;
  }

  unsigned char* daten = nullptr;
  unsigned long groesse = 0;
  const int ergebnis = tjCompress2(schreiben.get(), quelle->data(), zielBreite, zielBreite * 4, zielHoehe, TJPF_BGRX,
                                   &daten, &groesse, TJSAMP_420, std::clamp(qualitaet, 1, 100), 0);
  TjPuffer puffer(daten);
  if (ergebnis != 0 || !daten) return std::nullopt;
  return Bytes(daten, daten + groesse);
}

}  // namespace vyn
