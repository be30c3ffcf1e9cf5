// gtest comes before the X headers, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include "plattform/bildschirme.h"

#include "plattform/linux/linux_dienste.h"
#include "plattform/linux/x11.h"
#include "x11_hilfen.h"
#include "xvfb.h"

namespace vyn {
namespace {

Bildschirm b(std::uint32_t id, int x, int y, bool primaer = false) { return {id, x, y, 100, 100, primaer, ""}; }

std::vector<std::uint32_t> ids(const std::vector<Bildschirm>& liste) {
  std::vector<std::uint32_t> ergebnis;
  for (auto& e : liste) ergebnis.push_back(e.id);
  return ergebnis;
}

TEST(Bildschirme, MainDisplayComesFirst) {
  struct Fall {
    const char* name;
    std::vector<Bildschirm> eingabe;
    std::vector<std::uint32_t> erwartet;
  };
  const std::vector<Fall> faelle = {
      {"primary wins over origin", {b(1, 0, 0), b(2, 1920, 0), b(3, 0, 1080, true)}, {3, 1, 2}},
      {"origin when none is primary", {b(1, 1920, 0), b(2, 0, 0), b(3, -1920, 0)}, {2, 1, 3}},
      {"first when none is at the origin", {b(1, 10, 0), b(2, 20, 0)}, {1, 2}},
      {"empty stays empty", {}, {}},
  };
  for (const auto& fall : faelle) {
    auto liste = Bildschirme::hauptZuerst(fall.eingabe);
    EXPECT_EQ(ids(liste), fall.erwartet) << fall.name;
    for (std::size_t i = 0; i < liste.size(); ++i) EXPECT_EQ(liste[i].haupt, i == 0) << fall.name;
  }
}

TEST(X11Bildschirme, ReadsMonitorsWithStableIds) {
  test::PrivatesXvfb xvfb(3000, 1200);
  ASSERT_TRUE(xvfb.laeuft());
  auto quelle = x11Bildschirme(xvfb.name());
  auto anfang = quelle->liste();
  ASSERT_FALSE(anfang.empty());
  EXPECT_TRUE(anfang[0].haupt);

  auto steuerung = x11::oeffnen(xvfb.name());
  ASSERT_TRUE(steuerung);
  test::monitoreSetzen(steuerung.get(), {{"LINKS", 0, 0, 1000, 800}, {"RECHTS", 1000, 0, 2000, 1200}});
  auto zwei = quelle->liste();
  ASSERT_EQ(zwei.size(), 2u);
  EXPECT_EQ(zwei[0].name, "LINKS");
  EXPECT_EQ((std::tuple{zwei[1].x, zwei[1].y, zwei[1].breite, zwei[1].hoehe}), (std::tuple{1000, 0, 2000, 1200}));
  const auto rechtsId = zwei[1].id;

  // A layout change keeps each monitor's ID; the one at the origin is the main display.
  test::monitoreSetzen(steuerung.get(), {{"RECHTS", 0, 0, 2000, 1200}, {"LINKS", 2000, 0, 1000, 800}});
  auto getauscht = quelle->liste();
  ASSERT_EQ(getauscht.size(), 2u);
  EXPECT_EQ(getauscht[0].id, rechtsId);
  EXPECT_TRUE(getauscht[0].haupt);
  ASSERT_TRUE(quelle->finden(rechtsId));
  EXPECT_EQ(quelle->finden(rechtsId)->breite, 2000);
  EXPECT_FALSE(quelle->finden(12345));
}

TEST(X11Bildschirme, NoDisplayGivesAnEmptyList) {
  EXPECT_TRUE(x11Bildschirme(":99999")->liste().empty());
}

}  // namespace
}  // namespace vyn
