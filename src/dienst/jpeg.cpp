#include "dienst/jpeg.h"

#include <turbojpeg.h>

#include <algorithm>

namespace vyn {

void JpegKodierer::Freigeben::operator()(void* handle) const { tjDestroy(handle); }

JpegKodierer::JpegKodierer() : handle_(tjInitCompress()) {}

JpegKodierer::~JpegKodierer() = default;

std::optional<Bytes> JpegKodierer::kodieren(const Bild& bild, int qualitaet) {
  if (!handle_ || bild.format != Bildformat::bgra || !bild.ebene[0] || bild.breite <= 0 || bild.hoehe <= 0) {
    return std::nullopt;
  }
  unsigned char* daten = nullptr;
  unsigned long groesse = 0;
  // The fourth byte of a captured pixel is undefined, so it is read as padding, never as alpha.
  const int ergebnis = tjCompress2(handle_.get(), bild.ebene[0], bild.breite, bild.zeilenlaenge[0], bild.hoehe,
                                   TJPF_BGRX, &daten, &groesse, TJSAMP_420, std::clamp(qualitaet, 1, 100), 0);
  std::optional<Bytes> jpeg;
  if (ergebnis == 0 && daten) jpeg.emplace(daten, daten + groesse);
  tjFree(daten);
  return jpeg;
}

}  // namespace vyn
