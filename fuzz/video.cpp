// The viewer's video: payloads of peer message 12 (5 header bytes, then an H.264 Annex B stream) as
// the receive thread decodes them, and each decoded picture turned into the pixels the window paints.
// The input is a flags byte (bit 0: make the pixels), then packets, each a 2-byte little-endian length and
// that many bytes (the last one takes what is left).
//
// What must hold: no crash, no hang, no allocation far beyond what a picture of the host's largest
// screen needs; the NAL splitter cuts the stream exactly at its start codes (between two units lies a
// three-byte start code or a four-byte one, no unit holds one, and the last unit runs to the end or to
// a start code that ends the payload); a
// picture is reported only with a size, none is left after a failure, and a picture's pixels are its size.
#include <string>
#include <vector>

#include "helfer/video_dekodierer.h"
#include "speicherwache.h"
#include "umgebung.h"

namespace {

using namespace vyn;

bool startCodeBei(BytesSicht b, std::size_t i) { return i + 3 <= b.size() && b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1; }

void einheitenPruefen(BytesSicht paket) {
  const auto einheiten = VideoDekodierer::einheiten(paket);
  if (paket.size() < 8) {
    VYN_FUZZ_PRUEFEN(einheiten.empty());
    return;
  }
  // Where the stream's first start code ends: the first unit begins there.
  std::size_t stelle = VideoDekodierer::kopfLaenge;
  while (stelle < paket.size() && !startCodeBei(paket, stelle)) ++stelle;
  if (stelle >= paket.size()) {
    VYN_FUZZ_PRUEFEN(einheiten.empty());
    return;
  }
  stelle += 3;
  // Past a unit: a start code, a zero in front of it belonging to it.
  const auto startCodeUeberspringen = [&] {
    if (stelle < paket.size() && paket[stelle] == 0 && !startCodeBei(paket, stelle)) ++stelle;
    VYN_FUZZ_PRUEFEN(startCodeBei(paket, stelle));
    stelle += 3;
  };
  for (std::size_t n = 0; n < einheiten.size(); ++n) {
    const auto& e = einheiten[n];
    VYN_FUZZ_PRUEFEN(e.data() == paket.data() + stelle);
    for (std::size_t i = 0; i + 3 <= e.size(); ++i) VYN_FUZZ_PRUEFEN(!startCodeBei(e, i));
    stelle += e.size();
    if (n + 1 < einheiten.size()) startCodeUeberspringen();
  }
  // A start code at the very end opens no unit.
  if (stelle < paket.size()) startCodeUeberspringen();
  VYN_FUZZ_PRUEFEN(stelle == paket.size());
}

}  // namespace

VYN_FUZZ_NUR_UMGEBUNG()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  if (groesse < 1) return 0;
  // An 8K screen's picture in the decoder's frames and as BGRX for the window.
  fuzz::Speicherwache wache((std::size_t{512} << 20) + 64 * groesse);
  const bool pixel = daten[0] & 1;
  BytesSicht rest(daten + 1, groesse - 1);
  VideoDekodierer dekodierer;
  while (rest.size() >= 2) {
    const std::size_t laenge = std::min<std::size_t>(rest[0] | rest[1] << 8, rest.size() - 2);
    const auto paket = rest.subspan(2, laenge);
    rest = rest.subspan(2 + laenge);
    einheitenPruefen(paket);
    const auto ergebnis = dekodierer.dekodieren(paket);
    // After a failure no picture is left to show.
    if (ergebnis == VideoDekodierer::Ergebnis::dekodierFehler) VYN_FUZZ_PRUEFEN(dekodierer.breite() == 0);
    if (ergebnis != VideoDekodierer::Ergebnis::bild) continue;
    VYN_FUZZ_PRUEFEN(dekodierer.breite() > 0 && dekodierer.hoehe() > 0);
    if (!pixel) continue;
    Rasterbild raster;
    VYN_FUZZ_PRUEFEN(dekodierer.raster(raster));
    VYN_FUZZ_PRUEFEN(raster.breite == dekodierer.breite() && raster.hoehe == dekodierer.hoehe() &&
                     raster.pixel.size() == static_cast<std::size_t>(raster.zeile) * raster.hoehe);
  }
  return 0;
}
