#include "helfer/fernbild.h"

#include <algorithm>

#include "basis/medien_griffe.h"

namespace vyn {

std::shared_ptr<const Fernbild> Fernbild::ausJpeg(std::shared_ptr<const Bytes> jpeg, Raster raster) {
  return std::make_shared<const Fernbild>(Bau{}, std::move(jpeg), std::move(raster));
}

std::shared_ptr<const Fernbild> Fernbild::ausRaster(Raster raster) {
  return std::make_shared<const Fernbild>(Bau{}, nullptr, std::move(raster));
}

Fernbild::Fernbild(Bau, std::shared_ptr<const Bytes> jpeg, Raster raster)
    : raster_(std::move(raster)), kamAlsJpeg_(jpeg != nullptr), jpeg_(std::move(jpeg)) {}

std::shared_ptr<const Bytes> Fernbild::jpeg() const {
  if (kamAlsJpeg_) return jpeg_;
  std::call_once(gemacht_, [this] {
    if (!raster_) return;
    if (auto gemacht = jpegMachen(*raster_, jpegQualitaet)) jpeg_ = std::make_shared<const Bytes>(std::move(*gemacht));
  });
  return jpeg_;
}

bool Fernbild::jpegLesen(BytesSicht jpeg, Rasterbild& ziel, void* dekodierer) {
  if (!dekodierer || jpeg.empty()) return false;
  int breite = 0, hoehe = 0, unterabtastung = 0, farbraum = 0;
  if (tjDecompressHeader3(dekodierer, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &breite, &hoehe,
                          &unterabtastung, &farbraum) != 0 ||
      breite < 1 || hoehe < 1 || breite > groessteSeite || hoehe > groessteSeite) {
    return false;
  }
  ziel.anlegen(breite, hoehe);
  return tjDecompress2(dekodierer, jpeg.data(), static_cast<unsigned long>(jpeg.size()), ziel.pixel.data(), breite,
                       ziel.zeile, hoehe, TJPF_BGRX, 0) == 0;
}

std::optional<Bytes> Fernbild::jpegMachen(const Rasterbild& raster, int qualitaet) {
  TjGriff kodierer(tjInitCompress());
  if (!kodierer || raster.breite < 1 || raster.hoehe < 1) return std::nullopt;
  unsigned char* daten = nullptr;
  unsigned long groesse = 0;
  const int ergebnis = tjCompress2(kodierer.get(), raster.pixel.data(), raster.breite, raster.zeile, raster.hoehe,
                                   TJPF_BGRX, &daten, &groesse, TJSAMP_420, std::clamp(qualitaet, 1, 100), 0);
  TjPuffer puffer(daten);
  if (ergebnis != 0 || !daten) return std::nullopt;
  return Bytes(daten, daten + groesse);
}

}  // namespace vyn
