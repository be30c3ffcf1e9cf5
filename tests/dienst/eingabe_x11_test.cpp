// gtest comes before the X headers, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include "basis/tastencodes.h"
#include "dienst/eingabe.h"
#include "dienst/tasten.h"
#include "hilfsprozess.h"
#include "eingabe_x11_hilfen.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/linux/x11.h"
#include "plattform/test/test_eingabe.h"
#include "plattform/test/test_hauptschleife.h"
#include "xvfb.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using test::bis;

// One private display, a connection for the test's own questions, and an `Eingabe` posting through
// XTest onto it. The local-mouse watch is a double the test moves.
class EingabeX11 : public ::testing::Test {
 protected:
  explicit EingabeX11(int breite = 1920, int hoehe = 1080) : xvfb(breite, hoehe) {}

  void SetUp() override {
    ASSERT_TRUE(xvfb.laeuft());
    ASSERT_TRUE(frage);
    ASSERT_TRUE(eingeber);
  }

  Display* d() { return frage.get(); }

  // The injector's earlier requests are done once this key shows: one client's requests run in order.
  void abwarten() {
    eingabe->taste(123, true);  // F12
    ASSERT_TRUE(bis([&] { return test::gedrueckt(d()).count(96) == 1; }));
    eingabe->taste(123, false);
    ASSERT_TRUE(bis([&] { return test::gedrueckt(d()).count(96) == 0; }));
  }

  test::PrivatesXvfb xvfb;
  x11::Anzeige frage = x11::oeffnen(xvfb.name());
  std::shared_ptr<Eingeber> eingeber = xtestEingeber(xvfb.name());
  std::shared_ptr<TestZeigerWache> wache = std::make_shared<TestZeigerWache>();
  std::optional<Eingabe> eingabe{std::in_place, eingeber, wache, x11Bildschirme(xvfb.name())};
};

class EingabeX11ZweiMonitore : public EingabeX11 {
 protected:
  EingabeX11ZweiMonitore() : EingabeX11(3840, 1080) {}
};

TEST_F(EingabeX11ZweiMonitore, MapsOntoTheSharedMonitor) {
  const auto ids = test::monitoreSetzen(d(), {{"LINKS", 0, 0, 1920, 1080}, {"RECHTS", 1920, 0, 1920, 1080}});
  struct Fall {
    std::uint32_t display;
    int x, y;
    int erwartetX, erwartetY;
  };
  const Fall faelle[] = {
      {ids[1], 0, 0, 1920, 0},
      {ids[1], 65535, 65535, 3839, 1079},
      {ids[1], 32768, 0, 2880, 0},
      {ids[0], 65535, 65535, 1919, 1079},
      {ids[0], 0, 32768, 0, 540},
  };
  for (const auto& f : faelle) {
    eingabe->display(f.display);
    eingabe->maus(f.x, f.y, 0, 0);
    EXPECT_TRUE(bis([&] { return test::zeigerBei(d(), f.erwartetX, f.erwartetY); }))
        << f.x << "," << f.y << " → " << test::zeiger(d()).x << "," << test::zeiger(d()).y;
  }
}

TEST_F(EingabeX11, FollowsAModeChange) {
  eingabe->maus(65535, 65535, 0, 0);
  ASSERT_TRUE(bis([&] { return test::zeigerBei(d(), 1919, 1079); }));
  ASSERT_TRUE(test::modusSetzen(d(), 100, 50, 640, 480));
  // The injector notices the change when its notice has arrived; until then it may map the old way.
  EXPECT_TRUE(bis([&] {
    eingabe->maus(65535, 65535, 0, 0);
    return test::zeigerBei(d(), 739, 529);
  }));
  eingabe->maus(0, 0, 0, 0);
  EXPECT_TRUE(bis([&] { return test::zeigerBei(d(), 100, 50); }));
}

TEST_F(EingabeX11, AClickAfterADroppedMoveLandsAtItsOwnPoint) {
  TestZeit zeit;
  eingabe->beobachten(true);
  eingabe->maus(0, 0, 0, 0);
  ASSERT_TRUE(bis([&] { return test::zeigerBei(d(), 0, 0); }));
  wache->bewegen();
  eingabe->maus(32768, 32768, 0, 0);  // held back: the local user moved
  abwarten();
  EXPECT_TRUE(test::zeigerBei(d(), 0, 0));
  eingabe->maus(65535, 65535, 1, 0);
  EXPECT_TRUE(bis([&] {
    const auto z = test::zeiger(d());
    return z.x == 1919 && z.y == 1079 && (z.maske & Button1Mask);
  }));
  eingabe->maus(65535, 65535, 2, 0);
  EXPECT_TRUE(bis([&] { return (test::zeiger(d()).maske & test::alleKnoepfe) == 0; }));
}

TEST_F(EingabeX11, ModifiersAreHeldAsKeys) {
  // Left and right Shift down, one up: Shift is still held.
  eingabe->taste(160, true);
  eingabe->taste(161, true);
  eingabe->taste(160, false);
  abwarten();
  EXPECT_EQ(test::gedrueckt(d()), std::set<int>{50});
  eingabe->taste(161, false);
  EXPECT_TRUE(bis([&] { return test::gedrueckt(d()).empty(); }));

  // Ctrl + C arrives as Control + C, the helper's copy.
  eingabe->taste(17, true);
  eingabe->taste(67, true);
  EXPECT_TRUE(bis([&] { return test::gedrueckt(d()) == std::set<int>{37, 54}; }));
  EXPECT_TRUE(test::zeiger(d()).maske & ControlMask);
  eingabe->taste(67, false);
  eingabe->taste(17, false);
  EXPECT_TRUE(bis([&] { return test::gedrueckt(d()).empty(); }));

  // The Windows key is the host's Control, held as Super; Alt as Alt.
  eingabe->taste(91, true);
  eingabe->taste(164, true);
  EXPECT_TRUE(bis([&] { return test::gedrueckt(d()) == std::set<int>{133, 64}; }));
  eingabe->taste(91, false);
  eingabe->taste(164, false);
  EXPECT_TRUE(bis([&] { return test::gedrueckt(d()).empty(); }));
}

TEST_F(EingabeX11, ReleaseLeavesNothingPressed) {
  eingabe->maus(1000, 1000, 1, 0);
  eingabe->maus(1000, 1000, 5, 0);
  eingabe->maus(1000, 1000, 3, 0);
  eingabe->taste(160, true);
  eingabe->taste(17, true);
  eingabe->taste(65, true);
  ASSERT_TRUE(bis([&] {
    const auto z = test::zeiger(d());
    return test::gedrueckt(d()) == std::set<int>{50, 37, 38} &&
           (z.maske & test::alleKnoepfe) == (Button1Mask | Button2Mask | Button3Mask);
  }));
  eingabe->loslassen();
  EXPECT_TRUE(bis([&] {
    return test::gedrueckt(d()).empty() && (test::zeiger(d()).maske & test::alleKnoepfe) == 0;
  }));
}

TEST_F(EingabeX11, NothingStaysPressedWhenTheInjectorGoesAway) {
  eingabe->maus(1000, 1000, 1, 0);
  eingabe->taste(18, true);
  eingabe->taste(65, true);
  ASSERT_TRUE(bis([&] { return test::gedrueckt(d()) == std::set<int>{64, 38}; }));
  eingabe.reset();
  eingeber.reset();
  EXPECT_TRUE(bis([&] {
    return test::gedrueckt(d()).empty() && (test::zeiger(d()).maske & test::alleKnoepfe) == 0;
  }));
}

TEST_F(EingabeX11, WheelNotchesAreButtonsFourAndFive) {
  // A window over the whole screen collects the wheel's button presses.
  const Window fenster = XCreateSimpleWindow(d(), DefaultRootWindow(d()), 0, 0, 1920, 1080, 0, 0, 0);
  XSelectInput(d(), fenster, ButtonPressMask | StructureNotifyMask);
  XMapWindow(d(), fenster);
  XEvent e;
  do XNextEvent(d(), &e);
  while (e.type != MapNotify);
  eingabe->maus(32768, 32768, 0, 0);
  eingabe->maus(0, 0, 7, 240);   // two notches up
  eingabe->maus(0, 0, 7, -120);  // one down
  eingabe->maus(0, 0, 7, 2);     // no whole notch
  eingabe->maus(0, 0, 7, -120);
  std::vector<unsigned> knoepfe;
  ASSERT_TRUE(bis([&] {
    while (XPending(d()) > 0) {
      XNextEvent(d(), &e);
      if (e.type == ButtonPress) knoepfe.push_back(e.xbutton.button);
    }
    return knoepfe.size() >= 4;
  }));
  EXPECT_EQ(knoepfe, (std::vector<unsigned>{4, 4, 5, 5}));
}

TEST_F(EingabeX11, KeyTableReachesItsKeycodes) {
  // Helper key code → keycode on an evdev server such as Xvfb with its US keymap: the keys between the
  // letters where the US layout has the character Windows codes so, the letters where they are.
  const std::pair<int, int> tabelle[] = {
      {8, 22},    {9, 23},    {13, 36},   {20, 66},   {27, 9},    {32, 65},   {33, 112},  {34, 117},
      {35, 115},  {36, 110},  {37, 113},  {38, 111},  {39, 114},  {40, 116},  {45, 118},  {46, 119},
      {48, 19},   {49, 10},   {50, 11},   {51, 12},   {52, 13},   {53, 14},   {54, 15},   {55, 16},
      {56, 17},   {57, 18},   {96, 90},   {97, 87},   {98, 88},   {99, 89},   {100, 83},  {101, 84},
      {102, 85},  {103, 79},  {104, 80},  {105, 81},  {106, 63},  {107, 86},  {109, 82},  {110, 91},
      {111, 106}, {112, 67},  {113, 68},  {114, 69},  {115, 70},  {116, 71},  {117, 72},  {118, 73},
      {119, 74},  {120, 75},  {121, 76},  {122, 95},  {123, 96},  {173, 121}, {174, 122}, {175, 123},
      {186, 47},  {187, 21},  {188, 59},  {189, 20},  {190, 60},  {191, 61},  {192, 49},  {219, 34},
      {220, 51},  {221, 35},  {222, 48},  {226, 94},
      {'A', 38},  {'B', 56},  {'C', 54},  {'D', 40},  {'E', 26},  {'F', 41},  {'G', 42},  {'H', 43},
      {'I', 31},  {'J', 44},  {'K', 45},  {'L', 46},  {'M', 58},  {'N', 57},  {'O', 32},  {'P', 33},
      {'Q', 24},  {'R', 27},  {'S', 39},  {'T', 28},  {'U', 30},  {'V', 55},  {'W', 25},  {'X', 53},
      {'Y', 29},  {'Z', 52},
      // Modifiers: Shift, Control (the helper's Ctrl), Alt, Super (the helper's Windows key).
      {16, 50},   {17, 37},   {18, 64},   {91, 133},
  };
  ASSERT_EQ(std::size(tabelle), 68u + 26u + 4u);
  for (auto [vk, code] : tabelle) {
    eingabe->taste(vk, true);
    // An init-capture: clang 14 cannot capture a structured binding.
    EXPECT_TRUE(bis([&, code = code] { return test::gedrueckt(d()) == std::set<int>{code}; }))
        << vk << " should hold " << code << ", holds " << ::testing::PrintToString(test::gedrueckt(d()));
    eingabe->taste(vk, false);
    ASSERT_TRUE(bis([&] { return test::gedrueckt(d()).empty(); })) << vk;
  }
}

// The user changes the host's layout while the injector runs: it reads the new one, and the helper's
// codes go to the keys that carry them there. Letters to the key with that letter, digits to the digit
// row, each key one code, and the keys between the letters as Windows codes them on the US and German
// layouts.
TEST_F(EingabeX11, TheKeyTableFollowsTheHostsLayout) {
  using Paare = std::vector<std::pair<int, const char*>>;
  struct Fall {
    const char* belegung;
    Paare erwartet;
  };
  const Fall faelle[] = {
      {"de", {{186, "AD11"}, {187, "AD12"}, {188, "AB08"}, {189, "AB10"}, {190, "AB09"}, {191, "BKSL"}, {192, "AC10"},
              {219, "AE11"}, {220, "TLDE"}, {221, "AE12"}, {222, "AC11"}, {226, "LSGT"}, {'Y', "AB01"}, {'Z', "AD06"}}},
      {"fr", {{'A', "AD01"}, {'Q', "AC01"}, {'W', "AB01"}, {'Z', "AD02"}, {'M', "AC10"}, {'1', "AE01"}}},
      {"us", {{186, "AC10"}, {187, "AE12"}, {188, "AB08"}, {189, "AE11"}, {190, "AB09"}, {191, "AB10"}, {192, "TLDE"},
              {219, "AD11"}, {220, "BKSL"}, {221, "AD12"}, {222, "AC11"}, {226, "LSGT"}, {'Y', "AD06"}, {'Z', "AB01"}}},
      {"gb", {{'Y', "AD06"}, {188, "AB08"}}},
      {"ch", {{'Y', "AB01"}, {'Z', "AD06"}, {186, "AD11"}, {192, "AC10"}}},
  };
  auto vorher = eingeber->belegung();
  for (const auto& fall : faelle) {
    ASSERT_EQ(test::ausfuehren({"setxkbmap", "-display", xvfb.name(), fall.belegung}), 0) << fall.belegung;
    ASSERT_TRUE(bis([&] { return eingeber->belegung() != vorher; })) << fall.belegung << " was not read again";
    vorher = eingeber->belegung();
    const auto& b = *vorher;
    const auto tabelle = Tasten::mac(b);
    const auto zeichen = [&](const std::string& name) {
      for (const auto& t : b.tasten) {
        if (t.name == name) return t.zeichen;
      }
      return char32_t{0};
    };
    for (char c = 'A'; c <= 'Z'; ++c) {
      ASSERT_TRUE(tabelle.count(c)) << fall.belegung << " " << c;
      EXPECT_EQ(zeichen(tabelle.at(c)), static_cast<char32_t>(c - 'A' + 'a')) << fall.belegung << " " << c;
    }
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(tabelle.at('0' + i), "AE" + std::string(i == 0 ? "10" : "0" + std::to_string(i))) << fall.belegung;
    }
    for (const auto& [vk, name] : fall.erwartet) EXPECT_EQ(tabelle.at(vk), name) << fall.belegung << " " << vk;
    std::set<std::string> namen;
    for (const auto& [vk, name] : tabelle) EXPECT_TRUE(namen.insert(name).second) << fall.belegung << ": two codes on " << name;
    // The viewer's side of the same function under the same layout reports each key with its code here.
    const auto codes = Tastencodes::nachName(b);
    for (const auto& [vk, name] : tabelle) EXPECT_EQ(codes.at(name), vk) << fall.belegung << " " << name;
    // Every key between the letters that gives a character has a code.
    for (const char* name : {"TLDE", "AE11", "AE12", "AD11", "AD12", "AC10", "AC11", "BKSL", "AB08", "AB09", "AB10"}) {
      EXPECT_TRUE(namen.count(name)) << fall.belegung << " " << name;
    }
  }
}

TEST(EingabeX11Ohne, NoDisplayGivesNoInjector) { EXPECT_FALSE(xtestEingeber(":99999")); }

}  // namespace
}  // namespace vyn
