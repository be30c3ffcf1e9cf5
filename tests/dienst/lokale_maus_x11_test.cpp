// gtest comes before the X headers, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "dienst/lokale_maus.h"
#include "eingabe_x11_hilfen.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/linux/x11.h"
#include "plattform/linux/zeigerwache_xi2.h"
#include "plattform/test/test_hauptschleife.h"
#include "xvfb.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using test::bis;

int wachFaeden() {
  int anzahl = 0;
  for (const auto& faden : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(faden.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == "vyn.lokalemaus") ++anzahl;
  }
  return anzahl;
}

// A private display with a second master pointer that stands for the person at the desktop.
class LokaleMausX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb.laeuft());
    ASSERT_TRUE(frage && person);
    ASSERT_TRUE(test::zweiterZeiger(person.get(), "Person"));
  }

  // The person moves their own mouse.
  void personBewegt(int x, int y) {
    XTestFakeMotionEvent(person.get(), DefaultScreen(person.get()), x, y, CurrentTime);
    XSync(person.get(), False);
  }

  test::PrivatesXvfb xvfb{800, 600};
  x11::Anzeige frage = x11::oeffnen(xvfb.name());
  x11::Anzeige person = x11::oeffnen(xvfb.name());
};

TEST_F(LokaleMausX11, OwnXTestMovesDoNotCountAnotherPointersDo) {
  auto wache = xi2ZeigerWache(xvfb.name());
  std::atomic<int> bewegungen = 0;
  ASSERT_TRUE(wache->starten([&] { ++bewegungen; }));
  auto eingeber = xtestEingeber(xvfb.name());
  ASSERT_TRUE(eingeber);
  for (int i = 1; i <= 5; ++i) eingeber->maus(Eingeber::Maus::bewegt, {i * 100, i * 50}, 1);
  eingeber->maus(Eingeber::Maus::linksRunter, {10, 10}, 1);
  eingeber->maus(Eingeber::Maus::linksGezogen, {20, 20}, 1);
  eingeber->maus(Eingeber::Maus::linksHoch, {30, 30}, 1);
  ASSERT_TRUE(bis([&] { return test::zeigerBei(frage.get(), 30, 30); }));
  // The server reports raw events in the order it handled the motion, so the person's move comes after
  // all of ours.
  personBewegt(400, 300);
  ASSERT_TRUE(bis([&] { return bewegungen > 0; }));
  EXPECT_EQ(bewegungen, 1);
  wache->stoppen();
  personBewegt(100, 100);
  personBewegt(200, 200);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(bewegungen, 1) << "no report after the stop";
}

TEST_F(LokaleMausX11, OneWatchThreadThatStopsAndStartsAgain) {
  TestZeit zeit;
  LokaleMaus maus(xi2ZeigerWache(xvfb.name()));
  maus.starten();
  maus.starten();
  EXPECT_EQ(wachFaeden(), 1);
  personBewegt(10, 10);
  ASSERT_TRUE(bis([&] { return maus.haeltZurueck(); }));
  zeit.vorstellen(700ms);
  EXPECT_FALSE(maus.haeltZurueck());

  maus.stoppen();
  EXPECT_EQ(wachFaeden(), 0);
  maus.starten();
  EXPECT_EQ(wachFaeden(), 1);
  personBewegt(20, 20);
  EXPECT_TRUE(bis([&] { return maus.haeltZurueck(); }));
}

TEST(LokaleMausXi2, OnlyTheXAndYValuatorsMoveThePointer) {
  struct Fall {
    std::vector<unsigned char> maske;
    bool bewegt;
  };
  const Fall faelle[] = {
      {{0x01}, true},        // x
      {{0x02}, true},        // y
      {{0x03}, true},        // both
      {{0x0c}, false},       // the two scroll valuators of a wheel or touchpad
      {{0x04, 0x00}, false}, // horizontal scrolling only
      {{0x00, 0x01}, false}, // valuator 8
      {{}, false},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(xi2ZeigtBewegung(f.maske.data(), static_cast<int>(f.maske.size())), f.bewegt)
        << ::testing::PrintToString(f.maske);
  }
}

TEST(LokaleMausXi2, NoDisplayGivesNoWatch) {
  auto wache = xi2ZeigerWache(":99999");
  EXPECT_FALSE(wache->starten([] {}));
  EXPECT_FALSE(wache->laeuft());
}

}  // namespace
}  // namespace vyn
