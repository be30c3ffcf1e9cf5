// Where the viewer's keys go: decided by the presses before each key, with the page's report of where
// the picture is and what lies over it.
#include "helfer/tastenziel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helfer/zeigerfeld.h"

namespace vyn {
namespace {

// One step of a user: a press at a point of the page, or a key going down or up.
struct Schritt {
  enum { druck, runter, hoch } art;
  double x = 0;
  double y = 0;
  const char* taste = "";
  // For keys: whether it went to the host, and whether it was the window system repeating it.
  bool anHost = false;
  bool wiederholt = false;
};

TEST(Tastenziel, KeysGoWhereThePressesBeforeThemWere) {
  // The picture's part at (100, 40), 420 × 320, with the "Send text" dialog over (400, 40), 100 × 50;
  // steering off in the report, which does not change where a press lands.
  Zeigerfeld feld;
  Zeigerfeld::Feld f;
  f.bild = {100, 50, 400, 300};
  f.flaeche = {100, 40, 420, 320};
  f.luecken = {{400, 40, 100, 50}};
  f.an = false;
  feld.setzen(f);

  struct Fall {
    const char* name;
    std::vector<Schritt> schritte;
  };
  const Fall faelle[] = {
      {"at first the keys are the picture's",
       {{Schritt::runter, 0, 0, "AC01", true}, {Schritt::runter, 0, 0, "AC01", true, true},
        {Schritt::hoch, 0, 0, "AC01", true}}},
      {"a press on a toolbar button gives them to the page",
       {{Schritt::druck, 50, 10}, {Schritt::runter, 0, 0, "AC01", false}, {Schritt::hoch, 0, 0, "AC01", false}}},
      {"a press on the dialog over the picture too, and one on the picture takes them back",
       {{Schritt::druck, 450, 60}, {Schritt::runter, 0, 0, "AC02", false}, {Schritt::hoch, 0, 0, "AC02", false},
        {Schritt::druck, 200, 200}, {Schritt::runter, 0, 0, "AC02", true}, {Schritt::hoch, 0, 0, "AC02", true}}},
      {"a key sent down is released at the host after a press elsewhere",
       {{Schritt::druck, 200, 200}, {Schritt::runter, 0, 0, "LFSH", true}, {Schritt::druck, 50, 10},
        {Schritt::runter, 0, 0, "AC03", false}, {Schritt::hoch, 0, 0, "AC03", false},
        {Schritt::hoch, 0, 0, "LFSH", true}, {Schritt::hoch, 0, 0, "LFSH", false}}},
      {"a key without a name stays on the page",
       {{Schritt::druck, 200, 200}, {Schritt::runter, 0, 0, "", false}}},
  };
  for (const auto& fall : faelle) {
    Tastenziel ziel;
    for (const auto& s : fall.schritte) {
      if (s.art == Schritt::druck) {
        ziel.zeigerDruck(feld.amBild(s.x, s.y));
        continue;
      }
      const auto urteil = ziel.taste(s.taste, s.art == Schritt::runter, true);
      EXPECT_EQ(urteil.anHost, s.anHost) << fall.name << ": " << s.taste;
      EXPECT_EQ(urteil.wiederholt, s.wiederholt) << fall.name << ": " << s.taste;
    }
  }
}

TEST(Tastenziel, WithSteeringOffNoNewKeyGoesToTheHostButAHeldOneIsReleasedThere) {
  Tastenziel ziel;
  EXPECT_TRUE(ziel.taste("LCTL", true, true).anHost);
  EXPECT_FALSE(ziel.taste("AB03", true, false).anHost);
  EXPECT_FALSE(ziel.taste("AB03", false, false).anHost);
  EXPECT_TRUE(ziel.taste("LCTL", false, false).anHost);

  // Released elsewhere when the window lost the user: nothing is left to release here.
  EXPECT_TRUE(ziel.taste("LFSH", true, true).anHost);
  ziel.vergessen();
  EXPECT_FALSE(ziel.taste("LFSH", false, true).anHost);
}

TEST(Tastenziel, BeforeThePagesFirstReportAPressIsNotOnThePicture) {
  Zeigerfeld feld;
  Tastenziel ziel;
  ziel.zeigerDruck(feld.amBild(200, 200));
  EXPECT_FALSE(ziel.taste("AC01", true, true).anHost);
}

}  // namespace
}  // namespace vyn
