// The pointer over the viewer's picture: the page's report of where the host's display is shown, and
// the view's pointer events turned into message 20 by it.
#include "helfer/zeigerfeld.h"

#include <gtest/gtest.h>

#include <string>

namespace vyn {
namespace {

using Art = ZeigerEreignis::Art;

// A 400 × 300 picture shown at (100, 50) in a steering part that starts at (100, 40), 420 × 320, with a
// dialog over its top right corner.
Zeigerfeld::Feld feld(bool an = true) {
  Zeigerfeld::Feld f;
  f.bild = {100, 50, 400, 300};
  f.flaeche = {100, 40, 420, 320};
  f.luecken = {{400, 40, 100, 50}};
  f.an = an;
  return f;
}

ZeigerEreignis ereignis(Art art, double x, double y, int knopf = 0, double rad = 0) {
  ZeigerEreignis e;
  e.art = art;
  e.x = x;
  e.y = y;
  e.knopf = knopf;
  e.rad = rad;
  return e;
}

// Each payload as "x,y,action,wheel".
std::vector<std::string> lesbar(const std::vector<Bytes>& nachrichten) {
  std::vector<std::string> aus;
  for (const auto& n : nachrichten) {
    EXPECT_EQ(n.size(), 7u);
    const auto rad = static_cast<std::int16_t>(n[5] | n[6] << 8);
    aus.push_back(std::to_string(n[0] | n[1] << 8) + "," + std::to_string(n[2] | n[3] << 8) + "," +
                  std::to_string(n[4]) + "," + std::to_string(rad));
  }
  return aus;
}

TEST(Zeigerfeld, EventsOverThePictureMapAcrossTheShownDisplay) {
  struct Fall {
    const char* was;
    ZeigerEreignis e;
    std::vector<std::string> erwartet;
  };
  const Fall faelle[] = {
      {"top left corner", ereignis(Art::bewegt, 100, 50), {"0,0,0,0"}},
      {"a quarter across and down", ereignis(Art::bewegt, 200, 125), {"16384,16384,0,0"}},
      {"beyond the far edges", ereignis(Art::bewegt, 510, 355), {"65535,65535,0,0"}},
      {"letterbox above the picture clamps to its edge", ereignis(Art::bewegt, 300, 45), {"32768,0,0,0"}},
      {"outside the steering part", ereignis(Art::bewegt, 300, 30), {}},
      {"under the dialog", ereignis(Art::bewegt, 450, 60), {}},
      {"left press sends the place first", ereignis(Art::runter, 200, 125, 1), {"16384,16384,0,0", "16384,16384,1,0"}},
      {"right press", ereignis(Art::runter, 200, 125, 3), {"16384,16384,0,0", "16384,16384,3,0"}},
      {"middle press", ereignis(Art::runter, 200, 125, 2), {"16384,16384,0,0", "16384,16384,5,0"}},
      {"a side button is not sent", ereignis(Art::runter, 200, 125, 8), {}},
      {"a press on the dialog stays on the page", ereignis(Art::runter, 450, 60, 1), {}},
      {"a release of nothing pressed here", ereignis(Art::hoch, 200, 125, 1), {}},
      {"one notch up", ereignis(Art::rad, 200, 125, 0, 1), {"16384,16384,7,120"}},
      {"two notches down", ereignis(Art::rad, 200, 125, 0, -2), {"16384,16384,7,-120", "16384,16384,7,-120"}},
      {"the wheel outside", ereignis(Art::rad, 50, 125, 0, 1), {}},
  };
  for (const auto& fall : faelle) {
    Zeigerfeld z;
    z.setzen(feld());
    EXPECT_EQ(lesbar(z.ereignis(fall.e)), fall.erwartet) << fall.was;
  }
}

TEST(Zeigerfeld, NothingIsSentWithoutAPictureOrWithSteeringOff) {
  for (const bool mitBild : {false, true}) {
    Zeigerfeld z;
    if (mitBild) z.setzen(feld(false));
    for (const auto art : {Art::bewegt, Art::runter, Art::hoch, Art::rad}) {
      EXPECT_TRUE(z.ereignis(ereignis(art, 200, 125, 1, 1)).empty()) << mitBild << " " << static_cast<int>(art);
    }
  }
  // A picture without a size maps nothing.
  Zeigerfeld z;
  auto ohneGroesse = feld();
  ohneGroesse.bild.b = 0;
  z.setzen(ohneGroesse);
  EXPECT_TRUE(z.ereignis(ereignis(Art::bewegt, 200, 125)).empty());
}

// The drag goes on outside the picture, and ends where the button comes up, whatever happened meanwhile.
TEST(Zeigerfeld, ADragGoesOnOutsideAndItsReleaseAlwaysComes) {
  Zeigerfeld z;
  z.setzen(feld());
  ASSERT_EQ(z.ereignis(ereignis(Art::runter, 200, 125, 1)).size(), 2u);
  EXPECT_EQ(lesbar(z.ereignis(ereignis(Art::bewegt, 600, 20))), std::vector<std::string>{"65535,0,0,0"});
  EXPECT_EQ(lesbar(z.ereignis(ereignis(Art::hoch, 600, 20, 1))), std::vector<std::string>{"65535,0,2,0"});
  EXPECT_TRUE(z.ereignis(ereignis(Art::bewegt, 600, 20)).empty()) << "the drag has ended";

  // Steering switched off during a drag: the release still comes.
  ASSERT_EQ(z.ereignis(ereignis(Art::runter, 200, 125, 3)).size(), 2u);
  z.setzen(feld(false));
  EXPECT_TRUE(z.ereignis(ereignis(Art::bewegt, 300, 125)).empty());
  EXPECT_EQ(lesbar(z.ereignis(ereignis(Art::hoch, 300, 125, 3))), std::vector<std::string>{"32768,16384,4,0"});

  // The page lost its picture during a drag: released where the host's pointer last was.
  z.setzen(feld());
  ASSERT_EQ(z.ereignis(ereignis(Art::runter, 200, 125, 2)).size(), 2u);
  z.setzen(std::nullopt);
  EXPECT_EQ(lesbar(z.ereignis(ereignis(Art::hoch, 10, 10, 2))), std::vector<std::string>{"16384,16384,6,0"});

  // After the window lost the user, the queue released it already: no second release.
  z.setzen(feld());
  ASSERT_EQ(z.ereignis(ereignis(Art::runter, 200, 125, 1)).size(), 2u);
  z.vergessen();
  EXPECT_TRUE(z.ereignis(ereignis(Art::hoch, 200, 125, 1)).empty());
}

// Fine-grained wheels add up to notches; turning back starts afresh.
TEST(Zeigerfeld, WheelTravelAddsUpToNotches) {
  Zeigerfeld z;
  z.setzen(feld());
  const auto rad = [&](double r) { return z.ereignis(ereignis(Art::rad, 200, 125, 0, r)).size(); };
  EXPECT_EQ(rad(0.4), 0u);
  EXPECT_EQ(rad(0.4), 0u);
  EXPECT_EQ(rad(0.4), 1u);
  EXPECT_EQ(rad(-0.6), 0u) << "what was left of the upward travel is dropped";
  EXPECT_EQ(rad(-0.6), 1u);
}

}  // namespace
}  // namespace vyn
