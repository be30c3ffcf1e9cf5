// gtest comes before the X headers, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include "plattform/bildschirme.h"

#include <X11/extensions/Xrandr.h>

#include "plattform/linux/linux_dienste.h"
#include "plattform/linux/x11.h"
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

// Replaces the user-defined monitors with the given rectangles. The first takes over the screen's
// output, so the server drops its automatic monitor for that output.
void monitoreSetzen(Display* d, const std::vector<std::tuple<const char*, int, int, int, int>>& monitore) {
  const Window wurzel = DefaultRootWindow(d);
  int anzahl = 0;
  XRRMonitorInfo* alte = XRRGetMonitors(d, wurzel, False, &anzahl);
  RROutput ausgang = None;
  for (int i = 0; i < anzahl; ++i) {
    if (alte[i].noutput > 0) ausgang = alte[i].outputs[0];
    if (alte[i].automatic == False) XRRDeleteMonitor(d, wurzel, alte[i].name);
  }
  XRRFreeMonitors(alte);
  bool erster = true;
  for (auto [name, x, y, w, h] : monitore) {
    XRRMonitorInfo* m = XRRAllocateMonitor(d, erster && ausgang != None ? 1 : 0);
    if (erster && ausgang != None) m->outputs[0] = ausgang;
    erster = false;
    m->name = XInternAtom(d, name, False);
    m->x = x;
    m->y = y;
    m->width = w;
    m->height = h;
    m->mwidth = w / 4;
    m->mheight = h / 4;
    XRRSetMonitor(d, wurzel, m);
    XRRFreeMonitors(m);
  }
  XSync(d, False);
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
  monitoreSetzen(steuerung.get(), {{"LINKS", 0, 0, 1000, 800}, {"RECHTS", 1000, 0, 2000, 1200}});
  auto zwei = quelle->liste();
  ASSERT_EQ(zwei.size(), 2u);
  EXPECT_EQ(zwei[0].name, "LINKS");
  EXPECT_EQ((std::tuple{zwei[1].x, zwei[1].y, zwei[1].breite, zwei[1].hoehe}), (std::tuple{1000, 0, 2000, 1200}));
  const auto rechtsId = zwei[1].id;

  // A layout change keeps each monitor's ID; the one at the origin is the main display.
  monitoreSetzen(steuerung.get(), {{"RECHTS", 0, 0, 2000, 1200}, {"LINKS", 2000, 0, 1000, 800}});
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
