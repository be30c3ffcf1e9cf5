// One picture of the host's screen as it arrived at the viewer: its pixels, as the window paints them,
// and a JPEG of it for whoever asks for one (the "bild" path, a preview). A picture that came as JPEG
// keeps those very bytes; a decoded video picture gets its JPEG made when it is first asked for, and
// only then.
//
// Threads: made on the receive thread, then shared read-only; `jpeg` may be called from any thread
// (the first call makes it, the others wait for that one).
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "basis/bytes.h"
#include "plattform/rasterbild.h"

namespace vyn {

class Fernbild final {
  struct Bau {
    explicit Bau() = default;
  };

 public:
  using Raster = std::shared_ptr<const Rasterbild>;

  // No screen has a longer side; a JPEG that claims one is not read (its header alone would otherwise
  // make the reading allocate up to a quarter of a gigabyte).
  static constexpr int groessteSeite = 16384;
  // The quality of a JPEG made of a decoded video picture.
  static constexpr int jpegQualitaet = 85;

  // A JPEG as it came, with its pixels when they could be read (none for a damaged one: the window
  // then keeps what it shows).
  static std::shared_ptr<const Fernbild> ausJpeg(std::shared_ptr<const Bytes> jpeg, Raster raster);
  // A decoded picture; its JPEG is made on demand.
  static std::shared_ptr<const Fernbild> ausRaster(Raster raster);
  Fernbild(Bau, std::shared_ptr<const Bytes> jpeg, Raster raster);

  const Raster& raster() const { return raster_; }
  // The JPEG; null when none can be made.
  std::shared_ptr<const Bytes> jpeg() const;
  // Whether the JPEG came with the picture (its bytes then count as received).
  bool kamAlsJpeg() const { return kamAlsJpeg_; }

  // The pixels of a JPEG into `ziel` (its buffer reused when it is large enough); false for anything
  // that is not a JPEG of at most `groessteSeite` a side.
  static bool jpegLesen(BytesSicht jpeg, Rasterbild& ziel, void* dekodierer);
  // The JPEG of a raster (4:2:0, `qualitaet` 1…100); nothing when the library refuses.
  static std::optional<Bytes> jpegMachen(const Rasterbild& raster, int qualitaet);

 private:
  const Raster raster_;
  const bool kamAlsJpeg_;
  mutable std::once_flag gemacht_;
  mutable std::shared_ptr<const Bytes> jpeg_;
};

}  // namespace vyn
