// A picture as the window paints it: rows of 32-bit pixels, each B, G, R and one unused byte in memory
// (the toolkit's opaque RGB format on a little-endian machine), `zeile` bytes apart.
#pragma once

#include <cstdint>
#include <vector>

namespace vyn {

struct Rasterbild {
  int breite = 0;
  int hoehe = 0;
  int zeile = 0;
  std::vector<std::uint8_t> pixel;

  // Makes room for a picture of that size; the rows are 4-byte pixels without padding, which the
  // toolkit's stride rule also asks for.
  void anlegen(int b, int h) {
    breite = b;
    hoehe = h;
    zeile = b * 4;
    pixel.resize(static_cast<std::size_t>(zeile) * static_cast<std::size_t>(h));
  }
  // The pixel at (x, y) as 0xRRGGBB.
  std::uint32_t farbe(int x, int y) const {
    const auto* p = pixel.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(zeile) + 4 * x;
    return static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
  }
};

}  // namespace vyn
