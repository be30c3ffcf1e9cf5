// Where the window paints the host's picture over its page, from the page's report: a table of reports
// (fitted, 1:1, scrolled, a zoomed page, a display scale, full screen, what of the page covers the
// picture) and the place each must give, without a display.
#include <gtest/gtest.h>

#include "plattform/bildlage.h"

namespace vyn {
namespace {

using R = Bildlage::Rechteck;

struct Fall {
  const char* name;
  Bildlage lage;
  int bildB;
  int bildH;
  double zoom;
  int skalierung;
  std::optional<Bildplatz> erwartet;
};

TEST(Bildlage, ThePageReportGivesThePicturesPlaceInTheView) {
  const Fall faelle[] = {
      // Fitted into a 1000 × 700 area below a toolbar of 80: letterboxed in its middle, scaled down.
      {"eingepasst", {{0, 97.5, 1000, 562.5}, {0, 80, 1000, 700}, {}}, 1920, 1080, 1, 1,
       Bildplatz{0, 98, 1000.0 / 1920, 562.0 / 1080, {0, 98, 1000, 562}, {}, false}},
      // 1:1 in an area smaller than the picture: the picture reaches beyond it, only the area shows.
      {"original", {{10, 80, 1920, 1080}, {10, 80, 1200, 700}, {}}, 1920, 1080, 1, 1,
       Bildplatz{10, 80, 1, 1, {10, 80, 1200, 700}, {}, true}},
      // Scrolled by 300 × 200: the page reports the picture moved up and left, the view follows.
      {"gerollt", {{-290, -120, 1920, 1080}, {10, 80, 1200, 700}, {}}, 1920, 1080, 1, 1,
       Bildplatz{-290, -120, 1, 1, {10, 80, 1200, 700}, {}, true}},
      // Scrolled to the far corner: the picture's bottom right ends inside the area.
      {"gerollt bis ans Ende", {{-710, -300, 1920, 1080}, {10, 80, 1200, 700}, {}}, 1920, 1080, 1, 1,
       Bildplatz{-710, -300, 1, 1, {10, 80, 1200, 700}, {}, true}},
      // Half a CSS pixel off: on a whole pixel, so a 1:1 picture is still copied pixel for pixel.
      {"halbe Pixel", {{10.4, 80.6, 800, 600}, {10, 80, 1200, 700}, {}}, 800, 600, 1, 1,
       Bildplatz{10, 81, 1, 1, {10, 81, 800, 600}, {}, true}},
      // A display scale of 2: still one picture pixel per view pixel (two device pixels), corners on
      // half view pixels allowed.
      {"Skalierung 2", {{10.5, 80.25, 800, 600}, {10, 80, 1200, 700}, {}}, 800, 600, 1, 2,
       Bildplatz{10.5, 80.5, 1, 1, {10.5, 80.5, 800, 600}, {}, true}},
      // The page zoomed to 1.25: CSS pixels times the zoom.
      {"Zoom", {{8, 64, 800, 600}, {8, 64, 960, 560}, {}}, 800, 600, 1.25, 1,
       Bildplatz{10, 80, 1.25, 1.25, {10, 80, 1000, 700}, {}, false}},
      // Full screen: the area is the whole screen, the fitted picture fills its width.
      {"Vollbild", {{0, 0, 2560, 1440}, {0, 0, 2560, 1440}, {}}, 1920, 1080, 1, 1,
       Bildplatz{0, 0, 2560.0 / 1920, 1440.0 / 1080, {0, 0, 2560, 1440}, {}, false}},
      // The text dialog over the picture: left out; one reaching past the area only as far as the area;
      // one beside the area not at all.
      {"Dialog", {{10, 80, 1920, 1080}, {10, 80, 1200, 700}, {{400, 90, 480, 200}, {1100, 700, 300, 200}, {0, 0, 1400, 40}}},
       1920, 1080, 1, 1,
       Bildplatz{10, 80, 1, 1, {10, 80, 1200, 700}, {{400, 90, 480, 200}, {1100, 700, 110, 80}}, true}},
      // At a display scale of 2 a cover's edges go outward to whole device pixels, never inward.
      {"Dialog Skalierung 2", {{0, 0, 800, 600}, {0, 0, 800, 600}, {{100.3, 50.8, 200.2, 100}}}, 800, 600, 1, 2,
       Bildplatz{0, 0, 1, 1, {0, 0, 800, 600}, {{100, 50.5, 200.5, 100.5}}, true}},
      // Scrolled wholly out of the area, an empty area, an empty picture: nothing to paint.
      {"außerhalb", {{-2000, 80, 1920, 1080}, {10, 80, 1200, 700}, {}}, 1920, 1080, 1, 1, std::nullopt},
      {"leere Fläche", {{0, 0, 800, 600}, {0, 0, 0, 700}, {}}, 800, 600, 1, 1, std::nullopt},
      {"leeres Bild", {{0, 0, 800, 600}, {0, 0, 800, 600}, {}}, 0, 600, 1, 1, std::nullopt},
  };
  for (const auto& f : faelle) {
    const auto p = bildPlatz(f.lage, f.bildB, f.bildH, f.zoom, f.skalierung);
    ASSERT_EQ(p.has_value(), f.erwartet.has_value()) << f.name;
    if (!p) continue;
    EXPECT_DOUBLE_EQ(p->x, f.erwartet->x) << f.name;
    EXPECT_DOUBLE_EQ(p->y, f.erwartet->y) << f.name;
    EXPECT_DOUBLE_EQ(p->massX, f.erwartet->massX) << f.name;
    EXPECT_DOUBLE_EQ(p->massY, f.erwartet->massY) << f.name;
    EXPECT_EQ(p->sicht, f.erwartet->sicht) << f.name;
    EXPECT_EQ(p->luecken, f.erwartet->luecken) << f.name;
    EXPECT_EQ(p->eins, f.erwartet->eins) << f.name;
  }
}

}  // namespace
}  // namespace vyn
