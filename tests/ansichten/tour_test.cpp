#include "ansichten/tour.h"

#include <gtest/gtest.h>

#include "ansichten/anleitung.h"
#include "ansichten/anleitungstext.h"
#include "basis/sprache.h"
#include "beschreibung_suche.h"
#include "plattform/test/test_hauptschleife.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using test::alle;
using test::knopfTitel;
using test::texte;

class TourTest : public ::testing::Test {
 protected:
  void SetUp() override { Sprache::setzen("de"); }
  void TearDown() override { Sprache::setzen("de"); }
  TestZeit zeit;
  Tour tour;
};

TEST_F(TourTest, EveryAppearanceStartsAtTheFirstStep) {
  tour.erscheinen();
  EXPECT_EQ(tour.schritt(), 0);
  tour.weiter();
  tour.weiter();
  ASSERT_EQ(tour.schritt(), 2);
  tour.erscheinen();
  EXPECT_EQ(tour.schritt(), 0);  // also with both permissions granted, as on X11
  EXPECT_EQ(texte(tour.beschreiben(true, true).inhalt)[1], "Schritt 1 von 3");
}

TEST_F(TourTest, AFlagTurningTrueOnItsStepMovesOnASecondLaterWhateverTheUserDidMeanwhile) {
  int aenderungen = 0;
  tour.beiAenderung([&] { ++aenderungen; });
  tour.erscheinen();
  tour.bildschirmGeaendert(true);
  tour.weiter();
  tour.zurueck();
  tour.zurueck();  // nothing below the first step
  EXPECT_EQ(tour.schritt(), 0);
  zeit.vorstellen(999ms);
  EXPECT_EQ(tour.schritt(), 0);
  const int vorher = aenderungen;
  zeit.vorstellen(1ms);
  EXPECT_EQ(tour.schritt(), 1);
  EXPECT_EQ(aenderungen, vorher + 1);

  tour.steuerungGeaendert(true);
  tour.zurueck();  // the user goes back; the move still happens
  zeit.vorstellen(1s);
  EXPECT_EQ(tour.schritt(), 2);
}

TEST_F(TourTest, FlagsOnAnotherStepOrTurningFalseMoveNothing) {
  tour.erscheinen();
  tour.steuerungGeaendert(true);  // control granted while the screen step shows
  tour.bildschirmGeaendert(false);
  zeit.vorstellen(5s);
  EXPECT_EQ(tour.schritt(), 0);
  tour.weiter();
  tour.bildschirmGeaendert(true);  // the screen on the control step
  tour.steuerungGeaendert(false);
  zeit.vorstellen(5s);
  EXPECT_EQ(tour.schritt(), 1);
  tour.weiter();
  tour.weiter();  // nothing beyond the last step
  EXPECT_EQ(tour.schritt(), 2);
}

TEST_F(TourTest, AMoveDueAfterTheTourIsGoneReachesNothing) {
  auto kurz = std::make_unique<Tour>();
  int aenderungen = 0;
  kurz->beiAenderung([&] { ++aenderungen; });
  kurz->bildschirmGeaendert(true);
  kurz.reset();
  zeit.vorstellen(2s);
  EXPECT_EQ(aenderungen, 0);
}

TEST_F(TourTest, StepsDescribeTheirTextsDotsAndButtons) {
  Sprache::setzen("de");
  tour.erscheinen();
  auto blatt = tour.beschreiben(false, false);
  EXPECT_EQ(blatt.breite, 600);
  auto t = texte(blatt.inhalt);
  EXPECT_EQ(t[0], "Einrichtung von VYN Remote");
  EXPECT_EQ(t[1], "Schritt 1 von 3");
  EXPECT_EQ(t[2], Anleitungstext::titel(FreigabeArt::bildschirm));
  auto punkte = alle<Punkt>(blatt.inhalt);
  ASSERT_GE(punkte.size(), 3u);
  EXPECT_EQ(punkte[0].farbe, Farbrolle::akzent);
  EXPECT_EQ(punkte[1].farbe, Farbrolle::linie);
  EXPECT_EQ(punkte[2].farbe, Farbrolle::linie);
  EXPECT_EQ(punkte.size(), 3u + Anleitungstext::schritte(FreigabeArt::bildschirm, false).size());
  auto knoepfe = alle<Knopf>(blatt.inhalt);
  EXPECT_EQ(knopfTitel(blatt.inhalt), (std::vector<std::string>{"Später", "Weiter"}));
  EXPECT_EQ(knoepfe[0].taste, Tastenrolle::escape);
  EXPECT_EQ(knoepfe[0].aktion.art, AktionsArt::tourFertig);
  EXPECT_EQ(knoepfe[0].tipp, "Tour schließen, über „Einrichtung“ jederzeit wieder öffnen");
  EXPECT_EQ(knoepfe[1].taste, Tastenrolle::eingabe);
  EXPECT_EQ(knoepfe[1].art, Knopfart::haupt);

  Sprache::setzen("en");
  tour.erscheinen();
  tour.weiter();
  blatt = tour.beschreiben(true, false);
  t = texte(blatt.inhalt);
  EXPECT_EQ(t[1], "Step 2 of 3");
  punkte = alle<Punkt>(blatt.inhalt);
  EXPECT_EQ(punkte[0].farbe, Farbrolle::ok);
  EXPECT_EQ(punkte[1].farbe, Farbrolle::akzent);
  EXPECT_EQ(knopfTitel(blatt.inhalt), (std::vector<std::string>{"Later", "Back", "Next"}));

  tour.weiter();
  blatt = tour.beschreiben(true, false);
  knoepfe = alle<Knopf>(blatt.inhalt);
  EXPECT_EQ(knopfTitel(blatt.inhalt), (std::vector<std::string>{"Later", "Back", "Done"}));
  EXPECT_EQ(knoepfe[2].taste, Tastenrolle::eingabe);
  EXPECT_EQ(knoepfe[2].aktion.art, AktionsArt::tourFertig);
  const auto zeilen = alle<Text>(blatt.inhalt);
  // The two status lines: screen granted, control missing.
  EXPECT_EQ(zeilen[zeilen.size() - 2].text, "Screen recording");
  EXPECT_EQ(zeilen[zeilen.size() - 2].farbe, Farbrolle::ok);
  EXPECT_EQ(zeilen.back().text, "Accessibility");
  EXPECT_EQ(zeilen.back().farbe, Farbrolle::warnung);
  EXPECT_EQ(zeilen.back().symbol, "exclamationmark.circle");
}

TEST(Anleitung, TextsPerKindGrantedAndLanguage) {
  struct Fall {
    FreigabeArt art;
    bool frei;
    const char* sprache;
    std::size_t schritte;
    const char* enthaelt;
  };
  const Fall faelle[] = {
      {FreigabeArt::bildschirm, false, "de", 4, "„GNOME on Xorg“"},
      {FreigabeArt::bildschirm, false, "en", 4, "“GNOME on Xorg”"},
      {FreigabeArt::steuerung, false, "de", 3, "„-extension XTEST“"},
      {FreigabeArt::steuerung, false, "fr", 3, "“-extension XTEST”"},
      {FreigabeArt::bildschirm, true, "de", 1, "nichts zu tun"},
      {FreigabeArt::steuerung, true, "en", 1, "Nothing to do"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::string(f.sprache) + " " + f.enthaelt);
    Sprache::setzen(f.sprache);
    const auto schritte = Anleitungstext::schritte(f.art, f.frei);
    ASSERT_EQ(schritte.size(), f.schritte);
    std::string alles;
    for (const auto& s : schritte) alles += s + "\n";
    EXPECT_NE(alles.find(f.enthaelt), std::string::npos) << alles;
    // The list shows each instruction numbered, in order.
    const auto liste = alle<Punkt>(EinzelAnleitung::schrittListe(f.art, f.frei));
    ASSERT_EQ(liste.size(), f.schritte);
    EXPECT_EQ(liste.back().text, std::to_string(f.schritte));
  }
  Sprache::setzen("de");
}

TEST(Anleitung, SheetHasTitleBadgeAndAnEscapeClose) {
  Sprache::setzen("en");
  auto blatt = EinzelAnleitung::beschreiben(FreigabeArt::steuerung, true);
  auto t = alle<Text>(blatt.inhalt);
  EXPECT_EQ(t[0].text, "Allow accessibility");
  EXPECT_EQ(t[0].symbol, "hand.point.up.left");
  EXPECT_EQ(t[1].text, "Granted");
  EXPECT_EQ(t[1].symbol, "checkmark.circle.fill");
  const auto knoepfe = alle<Knopf>(blatt.inhalt);
  ASSERT_EQ(knoepfe.size(), 1u);  // no settings pages, no reset, no file manager on X11
  EXPECT_EQ(knoepfe[0].titel, "Close");
  EXPECT_EQ(knoepfe[0].taste, Tastenrolle::escape);
  EXPECT_EQ(knoepfe[0].aktion.art, AktionsArt::anleitungSchliessen);
  blatt = EinzelAnleitung::beschreiben(FreigabeArt::bildschirm, false);
  t = alle<Text>(blatt.inhalt);
  EXPECT_EQ(t[0].symbol, "rectangle.dashed.badge.record");
  EXPECT_NE(t[1].text, "Granted");
  Sprache::setzen("de");
}

}  // namespace
}  // namespace vyn
