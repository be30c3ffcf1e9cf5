// Where a window paints the host's picture over its page, from what the page reports in its CSS pixels:
// the rectangle the whole picture fills (which moves as the page scrolls, and may reach beyond the
// visible part when shown 1:1), the part of the page it is seen through (the steering area, without
// scroll bars), and what of the page lies over it there (a dialog, a note), where the picture is left
// out so the page shows. `bildPlatz` turns that into the view's own pixels (CSS pixels times the page's
// zoom), with the
// picture's corner and size on whole device pixels, so a picture shown 1:1 is copied pixel for pixel. No display
// is needed; main thread or any.
#pragma once

#include <optional>
#include <vector>

namespace vyn {

struct Bildlage {
  struct Rechteck {
    double x = 0;
    double y = 0;
    double b = 0;
    double h = 0;
    friend bool operator==(const Rechteck&, const Rechteck&) = default;
  };
  Rechteck bild;
  Rechteck feld;
  std::vector<Rechteck> luecken;
  friend bool operator==(const Bildlage&, const Bildlage&) = default;
};

struct Bildplatz {
  // The picture's corner and its scale in each direction, in the view's pixels.
  double x = 0;
  double y = 0;
  double massX = 1;
  double massY = 1;
  // What of it can be seen; nothing is painted outside.
  Bildlage::Rechteck sicht;
  // What of the page lies over that, each cut to it; nothing is painted there.
  std::vector<Bildlage::Rechteck> luecken;
  // One picture pixel per view pixel: copied as it is (each pixel a square of device pixels), without
  // filtering.
  bool eins = false;
  friend bool operator==(const Bildplatz&, const Bildplatz&) = default;
};

// Nothing when the picture or its visible part is empty. `zoom` is the page's zoom (view pixels per CSS
// pixel), `skalierung` the display's device pixels per view pixel.
std::optional<Bildplatz> bildPlatz(const Bildlage& lage, int bildBreite, int bildHoehe, double zoom, int skalierung);

}  // namespace vyn
