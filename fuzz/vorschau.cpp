// The previews of a remote screen: a picture the host sent (or the viewer made from its video) made
// small for the favourites list. The input is the JPEG; its last two bytes also choose the longest
// side the preview may have (bytes after a JPEG's end are not read as picture).
//
// What must hold: no crash, no allocation far beyond what a picture of the largest screen needs; a
// preview is a JPEG whose longest side is the limit when the picture was larger, and the picture's own
// size otherwise, its sides in the picture's proportion.
#include <fuzzer/FuzzedDataProvider.h>

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "helfer/vorschau.h"
#include "speicherwache.h"
#include "umgebung.h"

namespace {

using namespace vyn;

struct Groesse {
  int breite = 0;
  int hoehe = 0;
};

std::optional<Groesse> groesse(BytesSicht jpeg) {
  std::unique_ptr<void, decltype(&tjDestroy)> leser(tjInitDecompress(), tjDestroy);
  Groesse g;
  int unterabtastung = 0, farbraum = 0;
  if (!leser || tjDecompressHeader3(leser.get(), jpeg.data(), jpeg.size(), &g.breite, &g.hoehe, &unterabtastung,
                                    &farbraum) != 0) {
    return std::nullopt;
  }
  return g;
}

}  // namespace

VYN_FUZZ_NUR_UMGEBUNG()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse_) {
  // A picture of a 16384-pixel screen read at an eighth of its size, and the preview.
  fuzz::Speicherwache wache((std::size_t{24} << 20) + 64 * groesse_);
  FuzzedDataProvider eingabe(daten, groesse_);
  const int kante = eingabe.ConsumeBool() ? Vorschau::kante : eingabe.ConsumeIntegralInRange<int>(1, 1000);
  const BytesSicht jpeg(daten, groesse_);

  const auto klein = Vorschau::verkleinern(jpeg, kante, Vorschau::qualitaet);
  if (!klein) return 0;
  const auto original = groesse(jpeg);
  const auto vorschau = groesse(*klein);
  VYN_FUZZ_PRUEFEN(original && vorschau);
  const int laengste = std::max(original->breite, original->hoehe);
  if (laengste <= kante) {
    VYN_FUZZ_PRUEFEN(vorschau->breite == original->breite && vorschau->hoehe == original->hoehe);
    return 0;
  }
  VYN_FUZZ_PRUEFEN(std::max(vorschau->breite, vorschau->hoehe) == kante);
  // Each side rounded on its own, and never below one pixel.
  const double mass = static_cast<double>(kante) / laengste;
  VYN_FUZZ_PRUEFEN(std::abs(vorschau->breite - std::max(1.0, original->breite * mass)) <= 1.0);
  VYN_FUZZ_PRUEFEN(std::abs(vorschau->hoehe - std::max(1.0, original->hoehe * mass)) <= 1.0);
  return 0;
}
