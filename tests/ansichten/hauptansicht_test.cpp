#include "ansichten/hauptansicht.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "basis/design.h"
#include "basis/sprache.h"
#include "beschreibung_suche.h"

namespace vyn {
namespace {

using test::alle;
using test::knopfTitel;
using test::texte;

class HauptansichtTest : public ::testing::Test {
 protected:
  void SetUp() override { Sprache::setzen("de"); }
  void TearDown() override { Sprache::setzen("de"); }
  Hauptansicht::Stand stand{.id = "123456789",
                            .passwort = "ab12cd",
                            .server = "verbinde",
                            .erlauben = true,
                            .bildschirmFrei = true,
                            .steuerungFrei = true,
                            .design = "vyn",
                            .sprache = "de",
                            .version = "1.2.3"};
};

TEST_F(HauptansichtTest, HeaderShowsTheRelayStateByItsExactValue) {
  struct Fall {
    const char* server;
    const char* sprache;
    Farbrolle punkt;
    const char* text;
    const char* tipp;
  };
  const Fall faelle[] = {
      {"verbinde", "de", Farbrolle::text2, "Nur im Heimnetz", "VYN-Server nicht erreichbar"},
      {"getrennt", "de", Farbrolle::text2, "Nur im Heimnetz", "VYN-Server nicht erreichbar"},
      {"verbunden", "de", Farbrolle::ok, "Übers Internet erreichbar", "Mit dem VYN-Server verbunden"},
      {"verbunden", "en", Farbrolle::ok, "Reachable over the internet", "Connected to the VYN server"},
      {"getrennt", "fr", Farbrolle::text2, "Home network only", "VYN server not reachable"},
      {"Verbunden", "en", Farbrolle::text2, "Home network only", "VYN server not reachable"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::string(f.server) + " " + f.sprache);
    Sprache::setzen(f.sprache);
    stand.server = f.server;
    const auto kopf = Hauptansicht::kopf(stand);
    const auto punkte = alle<Punkt>(kopf);
    ASSERT_EQ(punkte.size(), 1u);
    EXPECT_EQ(punkte[0].farbe, f.punkt);
    const auto gruppen = alle<Stapel>(kopf);
    const auto relais = std::find_if(gruppen.begin(), gruppen.end(), [](const Stapel& s) { return !s.tipp.empty(); });
    ASSERT_NE(relais, gruppen.end());
    EXPECT_EQ(relais->tipp, f.tipp);
    EXPECT_EQ(texte(relais->glieder), std::vector<std::string>{f.text});
  }
}

TEST_F(HauptansichtTest, HeaderNamesTheProgramAndVersionAndOpensTheTour) {
  Sprache::setzen("en");
  const auto kopf = Hauptansicht::kopf(stand);
  const auto t = alle<Text>(kopf);
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(t[0].symbol, Hauptansicht::programmSymbol);  // the program's icon comes first
  EXPECT_EQ(t[0].groesse, 34);
  EXPECT_EQ(t[1].text, "VYN Remote");
  EXPECT_EQ(t[2].text, "Get help · 1.2.3");
  const auto knoepfe = alle<Knopf>(kopf);
  ASSERT_EQ(knoepfe.size(), 1u);
  EXPECT_EQ(knoepfe[0].titel, "Setup");
  EXPECT_EQ(knoepfe[0].symbol, "wand.and.stars");
  EXPECT_EQ(knoepfe[0].tipp, "Start the permission setup tour again");
  EXPECT_EQ(knoepfe[0].aktion, (Aktion{AktionsArt::tourOeffnen, {}}));
}

TEST_F(HauptansichtTest, HelpCardGroupsANineDigitIdAndLeavesOtherLengths) {
  auto karte = Hauptansicht::hilfeKarte(stand);
  EXPECT_EQ(karte.titel, "Hilfe bekommen");
  EXPECT_EQ(karte.symbol, "lifepreserver");
  auto t = alle<Text>(karte.inhalt);
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[2].text, "123 456 789");
  EXPECT_TRUE(t[2].waehlbar);
  EXPECT_EQ(t[4].text, "ab12cd");
  EXPECT_EQ(t[4].farbe, Farbrolle::akzent);
  stand.id = "12345678";
  EXPECT_EQ(alle<Text>(Hauptansicht::hilfeKarte(stand).inhalt)[2].text, "12345678");

  EXPECT_EQ(knopfTitel(karte.inhalt), (std::vector<std::string>{"ID kopieren", "Neues Passwort"}));
  const auto schalter = alle<Schalter>(karte.inhalt);
  ASSERT_EQ(schalter.size(), 1u);
  EXPECT_TRUE(schalter[0].an);
  stand.erlauben = false;
  const auto aus = alle<Schalter>(Hauptansicht::hilfeKarte(stand).inhalt)[0];
  EXPECT_FALSE(aus.an);
  EXPECT_EQ(aus.tipp, schalter[0].tipp);  // the same in both states
  EXPECT_EQ(aus.tipp, "Aus: Niemand kann sich mit diesem Rechner verbinden");
  EXPECT_EQ(aus.aktion.art, AktionsArt::erlaubenSetzen);
}

TEST_F(HauptansichtTest, PermissionRowsOverKindGrantedAndLanguage) {
  struct Fall {
    FreigabeArt art;
    bool frei;
    const char* sprache;
    const char* titel;
    const char* tipp;
  };
  const Fall faelle[] = {
      {FreigabeArt::bildschirm, true, "de", "Bildschirmaufnahme",
       "Kurze Anleitung öffnen und Bildschirmaufnahme einrichten"},
      {FreigabeArt::bildschirm, false, "de", "Bildschirmaufnahme",
       "Kurze Anleitung öffnen und Bildschirmaufnahme einrichten"},
      {FreigabeArt::steuerung, true, "de", "Bedienungshilfen", "Kurze Anleitung öffnen und Bedienungshilfen einrichten"},
      {FreigabeArt::steuerung, false, "en", "Accessibility", "Open a short guide and set up Accessibility"},
      {FreigabeArt::bildschirm, false, "en", "Screen recording", "Open a short guide and set up Screen recording"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::string(f.titel) + (f.frei ? " frei" : " fehlt"));
    Sprache::setzen(f.sprache);
    const auto zeile = Hauptansicht::freigabe(f.art, f.frei);
    const auto t = alle<Text>(zeile);
    EXPECT_EQ(t[0].symbol, f.frei ? "checkmark.circle.fill" : "exclamationmark.circle");
    EXPECT_EQ(t[0].farbe, f.frei ? Farbrolle::ok : Farbrolle::warnung);
    EXPECT_EQ(t[1].text, f.titel);
    const auto knoepfe = alle<Knopf>(zeile);
    // "Einrichten" only: no request, no restart exists on X11.
    ASSERT_EQ(knoepfe.size(), 1u);
    EXPECT_EQ(knoepfe[0].tipp, f.tipp);
    EXPECT_EQ(knoepfe[0].aktion, (Aktion{AktionsArt::anleitungOeffnen,
                                         f.art == FreigabeArt::bildschirm ? "bildschirm" : "steuerung"}));
    const bool badge = t.back().farbe == Farbrolle::ok && t.back().symbol.empty();
    EXPECT_EQ(badge, f.frei);
    if (f.frei) {
      EXPECT_EQ(t.back().text, Sprache::deutsch() ? "Erteilt" : "Granted");
    }
  }
}

TEST_F(HauptansichtTest, ColumnsHoldTheirCardsAndTheSettingsFollowTheStand) {
  Sprache::setzen("en");
  stand.design = Design::alle()[1].schluessel;
  stand.sprache = "en";
  const auto links = Hauptansicht::linkeSpalte(stand);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[1].titel, "Permissions on this computer");
  EXPECT_EQ(links[1].symbol, "lock.shield");
  const auto rechts = Hauptansicht::rechteSpalte(stand);
  ASSERT_EQ(rechts.size(), 1u);
  EXPECT_EQ(rechts[0].titel, "Settings");
  const auto auswahl = alle<Auswahl>(rechts[0].inhalt);
  ASSERT_EQ(auswahl.size(), 2u);
  EXPECT_EQ(auswahl[0].gewaehlt, Design::alle()[1].schluessel);
  ASSERT_EQ(auswahl[0].eintraege.size(), Design::alle().size());
  EXPECT_EQ(auswahl[0].eintraege[0].titel, Design::alle()[0].nameEn);
  EXPECT_FALSE(auswahl[0].segmente);
  EXPECT_TRUE(auswahl[1].segmente);
  EXPECT_EQ(auswahl[1].gewaehlt, "en");
  EXPECT_EQ(auswahl[1].eintraege, (std::vector<Auswahl::Eintrag>{{"de", "Deutsch"}, {"en", "English"}}));
  const auto log = alle<Knopf>(rechts[0].inhalt);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].tipp, "Show the session log in the file manager");
  EXPECT_EQ(log[0].aktion.art, AktionsArt::protokollZeigen);
}

TEST(HauptansichtTour, OpensByItselfOnlyWhileAPermissionIsMissing) {
  EXPECT_TRUE(Hauptansicht::tourBeimErscheinen(false, false));
  EXPECT_TRUE(Hauptansicht::tourBeimErscheinen(true, false));
  EXPECT_TRUE(Hauptansicht::tourBeimErscheinen(false, true));
  EXPECT_FALSE(Hauptansicht::tourBeimErscheinen(true, true));
}

}  // namespace
}  // namespace vyn
