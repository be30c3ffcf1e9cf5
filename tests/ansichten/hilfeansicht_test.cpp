#include "ansichten/hilfeansicht.h"

#include <gtest/gtest.h>

#include "basis/design.h"
#include "basis/schlange.h"
#include "beschreibung_suche.h"
#include "dienst_hilfe.h"
#include "plattform/test/test_ansichtsfenster.h"
#include "plattform/test/test_arbeitsplatz.h"
#include "plattform/test/test_zwischenablage.h"
#include "updates/ruhende_updates.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using test::alle;
using test::knopfTitel;

Dienst::Testwerte ohneRelais() {
  Dienst::Testwerte werte;
  werte.mitRelais = false;
  return werte;
}

class HilfeansichtTest : public test::DienstUmgebung {
 protected:
  void SetUp() override {
    auto& d = machen(ohneRelais());
    d.bildschirmFrei.setzen(true);
    d.steuerungFrei.setzen(true);
    auto eigenes = std::make_unique<TestAnsichtsfenster>();
    fenster = eigenes.get();
    ansicht = std::make_unique<Hilfeansicht>(d, updates, std::move(eigenes));
    zeit.schleife().abarbeiten();
  }
  void TearDown() override { ansicht.reset(); }

  // The card texts and sheet of the newest picture.
  std::vector<std::string> texte() const {
    std::vector<Element> alles = fenster->letztes().kopf;
    for (const auto& spalte : fenster->letztes().spalten) {
      for (const auto& karte : spalte) {
        alles.push_back({Text{.text = karte.titel}});
        alles.insert(alles.end(), karte.inhalt.begin(), karte.inhalt.end());
      }
    }
    return test::texte(alles);
  }

  Updates updates{test::ruhendeUpdates()};
  test::Eingesetzt<Zwischenablage> ablage{std::make_shared<TestZwischenablage>()};
  test::Eingesetzt<Arbeitsplatz> arbeitsplatz{std::make_shared<TestArbeitsplatz>()};
  TestAnsichtsfenster* fenster = nullptr;
  std::unique_ptr<Hilfeansicht> ansicht;
};

TEST_F(HilfeansichtTest, ChangesAreDescribedOnceOnTheNextTurnAndOnlyThemeOrLanguageRebuildAll) {
  ASSERT_EQ(fenster->bilder.size(), 1u);
  EXPECT_TRUE(fenster->ganzNeu[0]);
  EXPECT_EQ(fenster->letztes().breite, 910);
  dienst->server.setzen("verbunden");
  dienst->passwort.setzen("neu123");
  EXPECT_EQ(fenster->bilder.size(), 1u);  // not before the next turn
  zeit.schleife().abarbeiten();
  ASSERT_EQ(fenster->bilder.size(), 2u);
  EXPECT_FALSE(fenster->ganzNeu[1]);
  const auto t = texte();
  EXPECT_NE(std::find(t.begin(), t.end(), "neu123"), t.end());
  EXPECT_NE(std::find(t.begin(), t.end(), "Übers Internet erreichbar"), t.end());

  fenster->klicken({AktionsArt::spracheSetzen, "en"});
  zeit.schleife().abarbeiten();
  ASSERT_EQ(fenster->bilder.size(), 3u);
  EXPECT_TRUE(fenster->ganzNeu[2]);
  EXPECT_EQ(fenster->letztes().breite, 910);
  EXPECT_EQ(vorgaben->text("sprache"), "en");
  const auto englisch = texte();
  EXPECT_NE(std::find(englisch.begin(), englisch.end(), "Settings"), englisch.end());
  EXPECT_EQ(std::find(englisch.begin(), englisch.end(), "Einstellungen"), englisch.end());
}

TEST_F(HilfeansichtTest, ControlsWriteTheServiceOnlyWhenTheValueDiffers) {
  int aenderungen = 0;
  Abo zaehler = dienst->aenderung.abonnieren([&] { ++aenderungen; });
  // What a control set from the model may report back changes nothing.
  fenster->klicken({AktionsArt::erlaubenSetzen, dienst->erlauben() ? "1" : "0"});
  fenster->klicken({AktionsArt::spracheSetzen, dienst->sprache()});
  fenster->klicken({AktionsArt::designSetzen, dienst->design()});
  fenster->klicken({AktionsArt::spracheSetzen, "fr"});
  EXPECT_EQ(aenderungen, 0);

  fenster->klicken({AktionsArt::erlaubenSetzen, "0"});
  EXPECT_FALSE(dienst->erlauben());
  dienst->erlauben.setzen(true);  // set elsewhere: the switch follows
  zeit.schleife().abarbeiten();
  EXPECT_TRUE(alle<Schalter>(fenster->letztes().spalten[0][0].inhalt)[0].an);

  const auto neuesDesign = Design::alle().back().schluessel;
  fenster->klicken({AktionsArt::designSetzen, neuesDesign});
  EXPECT_EQ(dienst->design(), neuesDesign);
  EXPECT_EQ(Design::aktuell().schluessel, neuesDesign);
}

TEST_F(HilfeansichtTest, CopyNewPasswordAndLog) {
  dienst->id.setzen("123456789");
  fenster->klicken({AktionsArt::idKopieren, {}});
  EXPECT_EQ(static_cast<TestZwischenablage&>(*ablage).geschrieben(), std::vector<std::string>{"123456789"});

  const auto alt = dienst->passwort();
  fenster->klicken({AktionsArt::passwortNeu, {}});
  // Drawn and stored off the main thread, published on it.
  Pool::gemeinsam().leeren();
  zeit.schleife().abarbeiten();
  EXPECT_NE(dienst->passwort(), alt);
  EXPECT_FALSE(dienst->passwort().empty());

  fenster->klicken({AktionsArt::protokollZeigen, {}});
  Pool::gemeinsam().leeren();
  EXPECT_EQ(static_cast<TestArbeitsplatz&>(*arbeitsplatz).auftraege(),
            std::vector<std::string>{"datei " + Protokoll::datei().string()});
}

TEST_F(HilfeansichtTest, TourOpensByItselfOnlyWhileAPermissionIsMissingAtEachAppearance) {
  fenster->vorholen();
  zeit.vorstellen(5s);
  EXPECT_FALSE(ansicht->tourOffen());  // both granted: only from "Einrichtung"

  fenster->schliessen();
  dienst->steuerungFrei.setzen(false);
  fenster->vorholen();
  zeit.vorstellen(599ms);
  EXPECT_FALSE(ansicht->tourOffen());
  zeit.vorstellen(1ms);
  ASSERT_TRUE(ansicht->tourOffen());
  ASSERT_TRUE(fenster->letztes().blatt);
  // At its first step, whichever permission is missing.
  EXPECT_EQ(knopfTitel(fenster->letztes().blatt->inhalt), (std::vector<std::string>{"Später", "Weiter"}));

  fenster->klicken({AktionsArt::tourFertig, {}});
  zeit.schleife().abarbeiten();
  EXPECT_FALSE(ansicht->tourOffen());
  EXPECT_FALSE(fenster->letztes().blatt);
  EXPECT_EQ(vorgaben->schalter(Hilfeansicht::tourGesehenSchluessel), true);

  fenster->vorholen();  // still visible: no new appearance
  zeit.vorstellen(1s);
  EXPECT_FALSE(ansicht->tourOffen());
  fenster->schliessen();
  fenster->vorholen();  // seen before, still missing: it opens again
  zeit.vorstellen(1s);
  EXPECT_TRUE(ansicht->tourOffen());
}

TEST_F(HilfeansichtTest, OneSheetAtATimeTheTourFollowsTheGuide) {
  fenster->klicken({AktionsArt::anleitungOeffnen, "steuerung"});
  fenster->klicken({AktionsArt::tourOeffnen, {}});
  zeit.schleife().abarbeiten();
  ASSERT_TRUE(fenster->letztes().blatt);
  EXPECT_EQ(knopfTitel(fenster->letztes().blatt->inhalt), std::vector<std::string>{"Schließen"});
  fenster->klicken({AktionsArt::anleitungSchliessen, {}});
  zeit.schleife().abarbeiten();
  ASSERT_TRUE(fenster->letztes().blatt);
  EXPECT_EQ(knopfTitel(fenster->letztes().blatt->inhalt), (std::vector<std::string>{"Später", "Weiter"}));
}

TEST_F(HilfeansichtTest, TheTourMovesOnWhenThePermissionOfItsStepTurnsOn) {
  dienst->bildschirmFrei.setzen(false);
  dienst->steuerungFrei.setzen(false);
  fenster->klicken({AktionsArt::tourOeffnen, {}});
  zeit.schleife().abarbeiten();
  dienst->bildschirmFrei.setzen(true);
  zeit.vorstellen(1s);
  ASSERT_TRUE(fenster->letztes().blatt);
  EXPECT_EQ(knopfTitel(fenster->letztes().blatt->inhalt), (std::vector<std::string>{"Später", "Zurück", "Weiter"}));
  dienst->steuerungFrei.setzen(true);
  zeit.vorstellen(1s);
  EXPECT_EQ(knopfTitel(fenster->letztes().blatt->inhalt), (std::vector<std::string>{"Später", "Zurück", "Fertig"}));
}

TEST_F(HilfeansichtTest, TheUpdateCardFollowsTheUpdaterAndLaterPutsItAway) {
  const auto rechts = [&] {
    std::vector<std::string> titel;
    for (const auto& karte : fenster->letztes().spalten[1]) titel.push_back(karte.titel);
    return titel;
  };
  updates.server.setzen("99.0.0");
  zeit.schleife().abarbeiten();
  EXPECT_EQ(rechts(), (std::vector<std::string>{"Neue Version 99.0.0", "Einstellungen"}));
  fenster->klicken({AktionsArt::updateSpaeter, {}});
  zeit.schleife().abarbeiten();
  EXPECT_EQ(updates.spaeter(), "99.0.0");
  EXPECT_EQ(rechts(), std::vector<std::string>{"Einstellungen"});
  // A running download keeps the card, offer or not.
  updates.laeuft.setzen(true);
  updates.fortschritt.setzen(0.5);
  zeit.schleife().abarbeiten();
  EXPECT_EQ(rechts(), (std::vector<std::string>{"Neue Version 99.0.0", "Einstellungen"}));
  EXPECT_EQ(alle<Fortschritt>(fenster->letztes().spalten[1][0].inhalt)[0].anteil, 0.5);
  updates.laeuft.setzen(false);
}

TEST_F(HilfeansichtTest, TheChatDraftSurvivesARebuildAndSendingEmptiesIt) {
  dienst->sitzungName.setzen("Eve");
  fenster->klicken({AktionsArt::nachrichtAendern, "Hallo"});
  fenster->klicken({AktionsArt::designSetzen, Design::alle().back().schluessel});
  zeit.schleife().abarbeiten();
  EXPECT_TRUE(fenster->ganzNeu.back());
  const auto feld = [&] { return alle<Textfeld>(fenster->letztes().spalten[1][0].inhalt).at(0).text; };
  EXPECT_EQ(feld(), "Hallo");
  // No session runs here, so nothing goes out; the field empties all the same.
  fenster->klicken({AktionsArt::nachrichtSenden, {}});
  zeit.schleife().abarbeiten();
  EXPECT_EQ(feld(), "");
  EXPECT_TRUE(dienst->chat().empty());
  Design::aktuellSetzen(Design::standard);
}

TEST_F(HilfeansichtTest, ExactlyMinIconifiesAnythingElseShows) {
  ansicht->befehl(SitzungsBesitzer::Hilfefenster::minimieren);
  EXPECT_EQ(fenster->verkleinerungen, 1);
  EXPECT_EQ(fenster->vorgeholt, 0);
  ansicht->befehl(SitzungsBesitzer::Hilfefenster::zeigen);
  EXPECT_EQ(fenster->vorgeholt, 1);
  EXPECT_TRUE(fenster->sichtbar());
}

}  // namespace
}  // namespace vyn
