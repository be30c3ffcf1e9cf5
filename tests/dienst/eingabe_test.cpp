#include "dienst/eingabe.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "basis/protokoll.h"
#include "plattform/datei.h"
#include "plattform/test/test_eingabe.h"
#include "plattform/test/test_hauptschleife.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using Maus = Eingeber::Maus;
using Art = AufzeichnenderEingeber::Ereignis::Art;

Bildschirm bildschirm(std::uint32_t id, int x, int y, int breite, int hoehe) {
  return {id, x, y, breite, hoehe, x == 0 && y == 0, ""};
}

// Displays whose layout a test changes, and which count how often they were read.
class WechselndeBildschirme final : public Bildschirme {
 public:
  explicit WechselndeBildschirme(std::vector<Bildschirm> liste) : liste_(std::move(liste)) {}
  std::vector<Bildschirm> liste() override {
    ++lesungen;
    return liste_;
  }
  void setzen(std::vector<Bildschirm> liste) { liste_ = std::move(liste); }
  int lesungen = 0;

 private:
  std::vector<Bildschirm> liste_;
};

class EingabeTest : public ::testing::Test {
 protected:
  // A display exactly as wide and high as the helper's range, so the helper's x is the pixel x.
  static constexpr std::uint32_t flaeche = 7;

  std::vector<AufzeichnenderEingeber::Ereignis> mausEreignisse() const {
    std::vector<AufzeichnenderEingeber::Ereignis> ergebnis;
    for (auto& e : eingeber->ereignisse()) {
      if (e.art == Art::maus) ergebnis.push_back(e);
    }
    return ergebnis;
  }

  TestZeit zeit;
  std::shared_ptr<AufzeichnenderEingeber> eingeber = std::make_shared<AufzeichnenderEingeber>();
  std::shared_ptr<TestZeigerWache> wache = std::make_shared<TestZeigerWache>();
  Eingabe eingabe{eingeber, wache, festeBildschirme({bildschirm(flaeche, 0, 0, 65535, 65535)})};
};

TEST(EingabeAbbilden, MapsOntoTheDisplaysPixels) {
  struct Fall {
    Bildschirm b;
    int x, y;
    Eingeber::Punkt erwartet;
  };
  const Fall faelle[] = {
      {bildschirm(1, 0, 0, 1920, 1080), 0, 0, {0, 0}},
      {bildschirm(1, 0, 0, 1920, 1080), 65535, 65535, {1919, 1079}},
      {bildschirm(1, 0, 0, 1920, 1080), 32768, 32768, {960, 540}},
      // A monitor right of the main one: its first and last column, never the neighbour's.
      {bildschirm(2, 1920, 0, 1920, 1080), 0, 0, {1920, 0}},
      {bildschirm(2, 1920, 0, 1920, 1080), 65535, 65535, {3839, 1079}},
      // Left of and above the main display the global coordinates are negative.
      {bildschirm(3, -1280, -1024, 1280, 1024), 0, 0, {-1280, -1024}},
      {bildschirm(3, -1280, -1024, 1280, 1024), 65535, 65535, {-1, -1}},
      {bildschirm(3, -1280, -1024, 1280, 1024), 32767, 1, {-641, -1024}},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(Eingabe::abbilden(f.b, f.x, f.y), f.erwartet) << f.b.x << "," << f.b.y << " " << f.x << "," << f.y;
  }
}

TEST_F(EingabeTest, ActionsBecomeTheirEventsAndOthersAreIgnored) {
  struct Fall {
    int art;
    std::optional<Maus> erwartet;
  };
  const Fall faelle[] = {
      {0, Maus::bewegt},       {1, Maus::linksRunter},  {2, Maus::linksHoch}, {3, Maus::rechtsRunter},
      {4, Maus::rechtsHoch},   {5, Maus::mitteRunter},  {6, Maus::mitteHoch}, {8, std::nullopt},
      {-1, std::nullopt},      {255, std::nullopt},
  };
  for (const auto& f : faelle) {
    eingeber->leeren();
    eingabe.maus(100, 200, f.art, 0);
    const auto e = mausEreignisse();
    if (!f.erwartet) {
      EXPECT_TRUE(eingeber->ereignisse().empty()) << f.art;
      continue;
    }
    ASSERT_EQ(e.size(), 1u) << f.art;
    EXPECT_EQ(e[0].maus, *f.erwartet) << f.art;
    EXPECT_EQ(e[0].ort, (Eingeber::Punkt{100, 200})) << f.art;
  }
}

TEST_F(EingabeTest, MovesWithAButtonHeldAreDragsLeftFirst) {
  eingabe.maus(10, 10, 5, 0);  // middle down
  eingabe.maus(20, 20, 0, 0);
  eingabe.maus(10, 10, 3, 0);  // right down
  eingabe.maus(30, 30, 0, 0);
  eingabe.maus(10, 10, 1, 0);  // left down
  eingabe.maus(40, 40, 0, 0);
  eingabe.maus(10, 10, 2, 0);
  eingabe.maus(10, 10, 4, 0);
  eingabe.maus(10, 10, 6, 0);
  eingabe.maus(50, 50, 0, 0);
  std::vector<Maus> bewegungen;
  for (auto& e : mausEreignisse()) {
    if (e.ort.x != 10) bewegungen.push_back(e.maus);
  }
  EXPECT_EQ(bewegungen, (std::vector<Maus>{Maus::mitteGezogen, Maus::rechtsGezogen, Maus::linksGezogen, Maus::bewegt}));
}

TEST_F(EingabeTest, CountsLeftClicksThatAreNearAndQuick) {
  struct Schritt {
    std::chrono::milliseconds spaeter;
    int x;
    int art;
    int erwartet;  // click state of the press and of its release
  };
  struct Fall {
    const char* name;
    std::vector<Schritt> schritte;
  };
  const Fall faelle[] = {
      {"single, double, triple, and a fourth stays triple",
       {{0ms, 100, 1, 1}, {100ms, 100, 1, 2}, {100ms, 100, 1, 3}, {100ms, 100, 1, 3}}},
      {"6 points away starts over", {{0ms, 100, 1, 1}, {100ms, 106, 1, 1}}},
      {"5 points away still counts", {{0ms, 100, 1, 1}, {100ms, 105, 1, 2}}},
      {"0.45 s later starts over", {{0ms, 100, 1, 1}, {450ms, 100, 1, 1}}},
      {"just under 0.45 s counts", {{0ms, 100, 1, 1}, {449ms, 100, 1, 2}}},
      {"right and middle never count", {{0ms, 100, 3, 1}, {50ms, 100, 3, 1}, {50ms, 100, 5, 1}, {50ms, 100, 5, 1}}},
  };
  for (const auto& fall : faelle) {
    // A fresh injector per case; the time since the previous case is long past.
    zeit.vorstellen(10s);
    eingeber->leeren();
    for (const auto& s : fall.schritte) {
      zeit.vorstellen(s.spaeter);
      eingabe.maus(s.x, 100, s.art, 0);
      eingabe.maus(s.x, 100, s.art + 1, 0);
    }
    const auto e = mausEreignisse();
    ASSERT_EQ(e.size(), fall.schritte.size() * 2) << fall.name;
    for (std::size_t i = 0; i < fall.schritte.size(); ++i) {
      EXPECT_EQ(e[2 * i].klickZahl, fall.schritte[i].erwartet) << fall.name << " press " << i;
      EXPECT_EQ(e[2 * i + 1].klickZahl, fall.schritte[i].erwartet) << fall.name << " release " << i;
    }
  }
}

TEST_F(EingabeTest, ADragCarriesTheClickCount) {
  eingabe.maus(100, 100, 1, 0);
  eingabe.maus(100, 100, 2, 0);
  zeit.vorstellen(100ms);
  eingabe.maus(100, 100, 1, 0);
  eingabe.maus(300, 100, 0, 0);
  const auto e = mausEreignisse();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[3].maus, Maus::linksGezogen);
  EXPECT_EQ(e[3].klickZahl, 2);
}

TEST(EingabeRad, ThirdOfTheDeltaWithinLimits) {
  const std::pair<int, int> faelle[] = {{120, 40},   {-120, -40},   {2, 0},       {-7, -2},
                                         {5999, 1999}, {6003, 2000}, {-6003, -2000}, {32767, 2000}};
  for (auto [delta, betrag] : faelle) EXPECT_EQ(Eingabe::radBetrag(delta), betrag) << delta;
}

TEST_F(EingabeTest, WheelPostsWholeNotchesAndKeepsTheRest) {
  struct Fall {
    const char* name;
    std::vector<int> deltas;
    std::vector<int> rasten;
  };
  const Fall faelle[] = {
      {"one notch up", {120}, {1}},
      {"one notch down", {-120}, {-1}},
      {"less than a notch posts nothing", {2}, {}},
      {"the largest amount", {6003}, {50}},
      {"the largest amount down", {-6003}, {-50}},
      {"halves add up", {60, 60}, {1}},
      {"a turn back takes the rest away", {60, -60, 60}, {}},
      {"the rest carries over", {150, 90}, {1, 1}},
  };
  for (const auto& fall : faelle) {
    eingabe.loslassen();  // forgets the rest of the previous case
    eingeber->leeren();
    for (int d : fall.deltas) eingabe.maus(500, 500, 7, d);
    std::vector<int> rasten;
    for (auto& e : eingeber->ereignisse()) {
      ASSERT_EQ(e.art, Art::rad) << fall.name;
      rasten.push_back(e.rasten);
    }
    EXPECT_EQ(rasten, fall.rasten) << fall.name;
  }
}

TEST_F(EingabeTest, ModifiersAreFlagsOnLaterEvents) {
  // Left and right Shift down, one up: Shift holds.
  eingabe.taste(160, true);
  eingabe.taste(161, true);
  eingabe.taste(160, false);
  eingabe.taste(65, true);
  eingabe.taste(65, false);
  eingabe.taste(161, false);
  eingabe.taste(65, true);
  eingabe.taste(65, false);
  auto e = eingeber->ereignisse();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].taste, "AC01");
  EXPECT_EQ(e[0].flaggen, Eingeber::umschalt);
  EXPECT_EQ(e[2].flaggen, 0u);

  // Ctrl + C reaches the host as Command + C.
  eingeber->leeren();
  eingabe.taste(17, true);
  eingabe.taste(67, true);
  eingabe.maus(10, 10, 1, 0);
  e = eingeber->ereignisse();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].taste, "AB03");
  EXPECT_EQ(e[0].flaggen, Eingeber::befehl);
  EXPECT_EQ(e[1].flaggen, Eingeber::befehl);
  eingabe.loslassen();

  // The Windows key is the host's Control: it sets the flag and posts nothing.
  eingeber->leeren();
  eingabe.taste(91, true);
  EXPECT_TRUE(eingeber->ereignisse().empty());
  EXPECT_EQ(eingeber->aktuelleFlaggen(), Eingeber::control);
  eingabe.taste(18, true);
  EXPECT_EQ(eingeber->aktuelleFlaggen(), Eingeber::control | Eingeber::wahl);
  eingabe.taste(92, false);  // the other Windows key was never down
  EXPECT_EQ(eingeber->aktuelleFlaggen(), Eingeber::control | Eingeber::wahl);
  eingabe.taste(91, false);
  eingabe.taste(18, false);
  EXPECT_EQ(eingeber->aktuelleFlaggen(), 0u);
}

TEST_F(EingabeTest, KeysGoToTheirPositionAndUnknownCodesAreIgnored) {
  const std::pair<int, const char*> faelle[] = {{89, "AB01"}, {90, "AD06"}, {191, "BKSL"}, {226, "LSGT"}, {13, "RTRN"}};
  for (auto [vk, name] : faelle) {
    eingeber->leeren();
    eingabe.taste(vk, true);
    const auto e = eingeber->ereignisse();
    ASSERT_EQ(e.size(), 1u) << vk;
    EXPECT_EQ(e[0].taste, name) << vk;
    EXPECT_TRUE(e[0].runter);
    eingabe.taste(vk, false);
  }
  eingeber->leeren();
  for (int vk : {144, 12, 19, 44, 93, 108, 124, 0, -5, 65536 + 65}) eingabe.taste(vk, true);
  EXPECT_TRUE(eingeber->ereignisse().empty());
}

// The helper's AltGr (right Alt) holds the host's third-level key, so AltGr + Q is "@" on a German
// host; its left Alt stays Option. A key the helper repeats while held goes down once: the display
// server makes the repeats.
TEST_F(EingabeTest, RightAltIsTheThirdLevelKeyAndARepeatedPressGoesDownOnce) {
  eingabe.taste(165, true);
  EXPECT_EQ(eingeber->aktuelleFlaggen(), Eingeber::wahlRechts);
  eingabe.taste(81, true);
  eingabe.taste(81, true);
  eingabe.taste(81, true);
  eingabe.taste(81, false);
  eingabe.taste(165, false);
  const auto e = eingeber->ereignisse();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].taste, "AD01");
  EXPECT_TRUE(e[0].runter);
  EXPECT_EQ(e[0].flaggen, Eingeber::wahlRechts);
  EXPECT_FALSE(e[1].runter);
  EXPECT_EQ(eingeber->aktuelleFlaggen(), 0u);

  // Released, the key goes down again.
  eingeber->leeren();
  eingabe.taste(81, true);
  EXPECT_EQ(eingeber->ereignisse().size(), 1u);
  eingabe.taste(164, true);
  EXPECT_EQ(eingeber->aktuelleFlaggen(), Eingeber::wahl);
}

TEST_F(EingabeTest, ReleaseLetsGoOfEverythingAtThePointer) {
  eingabe.maus(100, 100, 1, 0);
  eingabe.maus(100, 100, 5, 0);
  eingabe.taste(160, true);
  eingabe.taste(75, true);  // K
  eingeber->zeigerSetzen({700, 800});
  eingeber->leeren();
  eingabe.loslassen();
  const auto e = eingeber->ereignisse();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].maus, Maus::linksHoch);
  EXPECT_EQ(e[1].maus, Maus::mitteHoch);
  for (int i : {0, 1}) {
    EXPECT_EQ(e[i].ort, (Eingeber::Punkt{700, 800}));
    EXPECT_EQ(e[i].klickZahl, 1);
  }
  EXPECT_EQ(e[2].art, Art::taste);
  EXPECT_EQ(e[2].taste, "AC08");
  EXPECT_FALSE(e[2].runter);
  EXPECT_EQ(eingeber->aktuelleFlaggen(), 0u);

  // Nothing is held any more: a move is a plain move, a second release posts nothing.
  eingeber->leeren();
  eingabe.maus(200, 200, 0, 0);
  eingabe.loslassen();
  ASSERT_EQ(eingeber->ereignisse().size(), 1u);
  EXPECT_EQ(eingeber->ereignisse()[0].maus, Maus::bewegt);
}

TEST_F(EingabeTest, LocalMouseHoldsBackPlainMovesOnly) {
  eingabe.beobachten(true);
  wache->bewegen();
  zeit.vorstellen(300ms);
  eingabe.maus(100, 100, 0, 0);
  EXPECT_TRUE(eingeber->ereignisse().empty()) << "a plain move 0.3 s after a local move";

  // Presses, drags, releases, wheel and keys always pass.
  eingabe.maus(150, 150, 1, 0);
  eingabe.maus(200, 200, 0, 0);
  eingabe.maus(200, 200, 2, 0);
  eingabe.maus(200, 200, 7, 120);
  eingabe.taste(65, true);
  eingabe.taste(65, false);
  const auto e = eingeber->ereignisse();
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[1].maus, Maus::linksGezogen);

  zeit.vorstellen(400ms);
  eingeber->leeren();
  eingabe.maus(300, 300, 0, 0);
  ASSERT_EQ(eingeber->ereignisse().size(), 1u) << "a plain move 0.7 s after a local move";
  EXPECT_EQ(eingeber->ereignisse()[0].ort, (Eingeber::Punkt{300, 300}));

  // A stopped watch no longer hears the local mouse.
  eingabe.beobachten(false);
  wache->bewegen();
  eingeber->leeren();
  eingabe.maus(400, 400, 0, 0);
  EXPECT_EQ(eingeber->ereignisse().size(), 1u);
}

TEST_F(EingabeTest, AClickAfterADroppedMoveLandsAtItsOwnPoint) {
  eingabe.beobachten(true);
  wache->bewegen();
  eingabe.maus(100, 100, 0, 0);
  eingabe.maus(900, 800, 1, 0);
  const auto e = eingeber->ereignisse();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].maus, Maus::linksRunter);
  EXPECT_EQ(e[0].ort, (Eingeber::Punkt{900, 800}));
}

TEST(EingabeBereich, ReadsTheBoundsAgainOnlyAfterALayoutChange) {
  auto eingeber = std::make_shared<AufzeichnenderEingeber>();
  auto bildschirme = std::make_shared<WechselndeBildschirme>(
      std::vector<Bildschirm>{bildschirm(1, 0, 0, 1000, 800), bildschirm(2, 1000, 0, 500, 400)});
  Eingabe eingabe(eingeber, nullptr, bildschirme);
  EXPECT_EQ(eingabe.display(), 1u);
  const auto letzterOrt = [&] { return eingeber->ereignisse().back().ort; };

  const int vorher = bildschirme->lesungen;
  eingabe.maus(65535, 65535, 0, 0);
  eingabe.maus(0, 0, 0, 0);
  EXPECT_EQ(bildschirme->lesungen, vorher + 1) << "one read for many events";
  EXPECT_EQ(letzterOrt(), (Eingeber::Punkt{0, 0}));

  // The new mode counts once the injector saw the change.
  bildschirme->setzen({bildschirm(1, 0, 0, 640, 480), bildschirm(2, 640, 0, 500, 400)});
  eingabe.maus(65535, 65535, 0, 0);
  EXPECT_EQ(letzterOrt(), (Eingeber::Punkt{999, 799}));
  eingeber->anordnungAendern();
  eingabe.maus(65535, 65535, 0, 0);
  EXPECT_EQ(letzterOrt(), (Eingeber::Punkt{639, 479}));

  // Pointing at another display reads it at once.
  eingabe.display(2);
  eingabe.maus(0, 0, 0, 0);
  EXPECT_EQ(letzterOrt(), (Eingeber::Punkt{640, 0}));

  // A display that is gone takes no pointer events; the wheel still turns where the pointer is.
  bildschirme->setzen({bildschirm(1, 0, 0, 640, 480)});
  eingeber->anordnungAendern();
  eingeber->leeren();
  eingabe.maus(10, 10, 0, 0);
  eingabe.maus(10, 10, 1, 0);
  eingabe.maus(10, 10, 7, 120);
  ASSERT_EQ(eingeber->ereignisse().size(), 1u);
  EXPECT_EQ(eingeber->ereignisse()[0].art, Art::rad);
}

TEST(EingabeOhneEingeber, PostsNothingAndLogsThatTheLocalMouseIsNotWatched) {
  Protokoll::leeren();
  std::filesystem::remove(Protokoll::datei());
  Eingabe eingabe(nullptr, nullptr, festeBildschirme({bildschirm(1, 0, 0, 100, 100)}));
  eingabe.maus(1, 1, 1, 0);
  eingabe.maus(1, 1, 7, 120);
  eingabe.taste(16, true);
  eingabe.taste(65, true);
  eingabe.beobachten(true);
  eingabe.loslassen();
  Protokoll::leeren();
  const auto log = ganzLesen(Protokoll::datei());
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("Maus: lokale Bewegung nicht erkennbar (Ereignis-Abgriff nicht möglich, Bedienungshilfen?)"),
            std::string::npos);
}

}  // namespace
}  // namespace vyn
