// JPEG pictures from BGRA frames, with libjpeg-turbo. The capture's queue "vyn.aufnahme" owns one
// encoder and uses it for every frame it delivers in picture mode.
#pragma once

#include <memory>
#include <optional>

#include "basis/bytes.h"
#include "plattform/bildquelle.h"

namespace vyn {

class JpegKodierer final {
 public:
  JpegKodierer();
  ~JpegKodierer();
  JpegKodierer(const JpegKodierer&) = delete;
  JpegKodierer& operator=(const JpegKodierer&) = delete;

  // `qualitaet` 1...100. Nothing for a frame that is not BGRA, has no pixels, or that the library
  // refuses.
  std::optional<Bytes> kodieren(const Bild& bild, int qualitaet);

 private:
  struct Freigeben {
    void operator()(void* handle) const;
  };
  std::unique_ptr<void, Freigeben> handle_;
};

}  // namespace vyn
