#include "ansichten/hinweis.h"

#include <gtest/gtest.h>

#include <thread>

#include "basis/sprache.h"
#include "plattform/test/test_hauptschleife.h"
#include "plattform/test/test_hinweisflaeche.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

class HinweisTest : public ::testing::Test {
 protected:
  void SetUp() override { Sprache::setzen("de"); }
  void TearDown() override {
    Hinweis::schliessen();
    zeit.schleife().abarbeiten();
    Hinweisflaeche::einsetzen(alt);
    Sprache::setzen("de");
  }

  TestZeit zeit;
  std::shared_ptr<TestHinweisflaeche> flaeche = std::make_shared<TestHinweisflaeche>();
  std::shared_ptr<Hinweisflaeche> alt = Hinweisflaeche::einsetzen(flaeche);
};

TEST_F(HinweisTest, ShownOnTheMainThreadWithTheCloseButtonInTheLanguageOfThatMoment) {
  std::thread([&] { Hinweis::zeigen("Titel", "Text", "rectangle.slash", {}, std::nullopt); }).join();
  EXPECT_TRUE(flaeche->gezeigt.empty());  // nothing happens off the main thread
  Sprache::setzen("en");
  zeit.schleife().abarbeiten();
  ASSERT_EQ(flaeche->gezeigt.size(), 1u);
  ASSERT_EQ(flaeche->gezeigt[0].knoepfe.size(), 1u);
  EXPECT_EQ(flaeche->gezeigt[0].knoepfe[0].titel, "Close");
  EXPECT_EQ(flaeche->gezeigt[0].knoepfe[0].tipp, "Close this notice");
  EXPECT_FALSE(flaeche->gezeigt[0].knoepfe[0].haupt);
}

TEST_F(HinweisTest, TheCloseButtonComesLastAndOnlyWithoutDuration) {
  const HinweisKnopf a{"A", "a", true, nullptr};
  const HinweisKnopf b{"B", "b", false, nullptr};
  struct Fall {
    std::optional<double> dauer;
    std::vector<HinweisKnopf> knoepfe;
    std::vector<std::string> titel;
  };
  const Fall faelle[] = {
      {std::nullopt, {}, {"Schließen"}},
      {std::nullopt, {a}, {"A", "Schließen"}},
      {std::nullopt, {a, b}, {"A", "B", "Schließen"}},
      {3.0, {}, {}},
      {3.0, {a}, {"A"}},
      {3.0, {a, b}, {"A", "B"}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::to_string(f.knoepfe.size()) + (f.dauer ? " with duration" : " without"));
    std::vector<std::string> titel;
    for (const auto& k : Hinweis::inhalt("t", "x", "s", f.knoepfe, f.dauer).knoepfe) titel.push_back(k.titel);
    EXPECT_EQ(titel, f.titel);
  }
}

TEST_F(HinweisTest, ASecondNoticeReplacesTheFirstWhoseLateTimerLeavesItOpen) {
  Hinweis::zeigen("Erster", "x", "s", {}, 3.0);
  zeit.schleife().abarbeiten();
  zeit.vorstellen(2s);
  Hinweis::zeigen("Zweiter", "x", "s", {}, 3.0);
  zeit.schleife().abarbeiten();
  ASSERT_EQ(flaeche->gezeigt.size(), 2u);
  EXPECT_EQ(flaeche->geschlossen, 1);  // the first, before the second went up
  zeit.vorstellen(1s);                 // the first one's timer runs out
  zeit.schleife().abarbeiten();
  EXPECT_EQ(flaeche->geschlossen, 1);
  zeit.vorstellen(2s);  // the second's own
  zeit.schleife().abarbeiten();
  EXPECT_EQ(flaeche->geschlossen, 2);
}

TEST_F(HinweisTest, AClickClosesTheNoticeThenRunsItsActionWhichMayShowTheNext) {
  std::vector<std::string> ablauf;
  Hinweis::zeigen("Erster", "x", "s",
                  {{"Weiter", "", true,
                    [&] {
                      ablauf.push_back("geschlossen " + std::to_string(flaeche->geschlossen));
                      Hinweis::zeigen("Zweiter", "x", "s", {}, std::nullopt);
                    }}},
                  std::nullopt);
  zeit.schleife().abarbeiten();
  ASSERT_EQ(flaeche->gezeigt.size(), 1u);
  flaeche->gezeigt[0].knoepfe[0].aktion();
  EXPECT_EQ(ablauf, std::vector<std::string>{"geschlossen 1"});
  zeit.schleife().abarbeiten();
  ASSERT_EQ(flaeche->gezeigt.size(), 2u);
  EXPECT_EQ(flaeche->gezeigt[1].titel, "Zweiter");
  EXPECT_EQ(flaeche->geschlossen, 1);
  // A button of the notice that is gone closes nothing of the one shown now.
  flaeche->gezeigt[0].knoepfe[1].aktion();
  EXPECT_EQ(flaeche->geschlossen, 1);
}

TEST_F(HinweisTest, ClosingWithNoneOpenDoesNothing) {
  Hinweis::schliessen();
  zeit.schleife().abarbeiten();
  EXPECT_EQ(flaeche->geschlossen, 0);
  Hinweis::zeigen("Titel", "x", "s", {}, 1.0);
  zeit.schleife().abarbeiten();
  zeit.vorstellen(1s);
  zeit.schleife().abarbeiten();
  EXPECT_EQ(flaeche->geschlossen, 1);
  Hinweis::schliessen();
  zeit.schleife().abarbeiten();
  EXPECT_EQ(flaeche->geschlossen, 1);
}

}  // namespace
}  // namespace vyn
