// Scales a BGRA picture into a frame and converts it to the frame's format (BGRA, or NV12 in BT.709
// video range) with libswscale. Made once per capture stream for fixed sizes; one thread uses it.
#pragma once

#include <cstdint>
#include <memory>

#include "plattform/bildquelle.h"

struct SwsContext;

namespace vyn {

class Bildwandler final {
  // Only `erstellen` makes converters.
  struct Schluessel {
    explicit Schluessel() = default;
  };

 public:
  // Null when the scaler cannot be made for these sizes.
  static std::unique_ptr<Bildwandler> erstellen(int quellBreite, int quellHoehe, Bildformat ziel, int zielBreite,
                                                int zielHoehe);
  explicit Bildwandler(Schluessel) {}
  ~Bildwandler();
  Bildwandler(const Bildwandler&) = delete;
  Bildwandler& operator=(const Bildwandler&) = delete;

  // `quelle` holds quellHoehe rows of quellBreite BGRA pixels, `zeilenlaenge` bytes apart. `ziel` has
  // the format and size given at creation.
  void wandeln(const std::uint8_t* quelle, int zeilenlaenge, Bild& ziel);

 private:
  struct Freigeben {
    void operator()(SwsContext* k) const;
  };
  int quellBreite_ = 0;
  int quellHoehe_ = 0;
  // Null when the frame has the source's size and format: then rows are copied as they are.
  std::unique_ptr<SwsContext, Freigeben> kontext_;
};

}  // namespace vyn
