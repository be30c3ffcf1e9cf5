// The right column's cards that follow a session and an update, and the byte counts they show.
#include <gtest/gtest.h>

#include "ansichten/bytezahl.h"
#include "ansichten/hauptansicht.h"
#include "basis/sprache.h"
#include "beschreibung_suche.h"

namespace vyn {
namespace {

using test::alle;
using test::knopfTitel;
using test::texte;

class KartenTest : public ::testing::Test {
 protected:
  void SetUp() override { Sprache::setzen("de"); }
  void TearDown() override { Sprache::setzen("de"); }
};

TEST_F(KartenTest, ByteCountsUseDecimalUnitsAndTheInterfaceLanguage) {
  struct Fall {
    std::int64_t bytes;
    const char* de;
    const char* en;
  };
  const Fall faelle[] = {
      {0, "0 Byte", "0 bytes"},        {1, "1 Byte", "1 byte"},        {999, "999 Byte", "999 bytes"},
      {1000, "1 kB", "1 kB"},          {1'500'000, "1,5 MB", "1.5 MB"}, {999'950, "1 MB", "1 MB"},
      {-5, "0 Byte", "0 bytes"},       {2'345'678'901, "2,3 GB", "2.3 GB"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.bytes);
    Sprache::setzen("de");
    EXPECT_EQ(Bytezahl::text(f.bytes), f.de);
    Sprache::setzen("en");
    EXPECT_EQ(Bytezahl::text(f.bytes), f.en);
  }
}

Uebertragung zeile(int nr, const char* zustand, bool eingehend, bool mitZiel = false) {
  Uebertragung u;
  u.id = std::string(eingehend ? "ein-" : "aus-") + std::to_string(nr);
  u.nr = nr;
  u.name = "datei" + std::to_string(nr) + ".txt";
  u.eingehend = eingehend;
  u.groesse = 2000;
  u.fertig = 500;
  u.zustand = zustand;
  if (mitZiel) u.ziel = "/tmp/datei.txt";
  return u;
}

TEST_F(KartenTest, TransferRowsByStateDirectionAndTarget) {
  struct Fall {
    const char* zustand;
    bool eingehend;
    bool ziel;
    const char* status;
    Farbrolle farbe;
    std::vector<std::string> knoepfe;
    bool balken;
  };
  const Fall faelle[] = {
      {"laeuft", true, false, "500 Byte / 2 kB", Farbrolle::text2, {"Abbrechen"}, true},
      {"laeuft", false, false, "500 Byte / 2 kB", Farbrolle::text2, {"Abbrechen"}, true},
      {"fertig", true, true, "Empfangen · 2 kB", Farbrolle::text2, {"Zeigen"}, false},
      {"fertig", true, false, "Empfangen · 2 kB", Farbrolle::text2, {}, false},
      {"fertig", false, true, "Gesendet · 2 kB", Farbrolle::text2, {}, false},
      {"abgebrochen", true, true, "Abgebrochen", Farbrolle::text2, {}, false},
      {"fehler", false, false, "Fehler bei der Übertragung", Farbrolle::gefahr, {}, false},
      {"unbekannt", true, false, "500 Byte / 2 kB", Farbrolle::text2, {}, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::string(f.zustand) + (f.eingehend ? " in" : " out") + (f.ziel ? " with target" : ""));
    const auto u = zeile(7, f.zustand, f.eingehend, f.ziel);
    const auto z = Hauptansicht::uebertragungZeile(u);
    const auto t = alle<Text>(z);
    ASSERT_EQ(t.size(), 3u);  // direction symbol, name, status
    EXPECT_EQ(t[0].symbol, f.eingehend ? "arrow.down.circle" : "arrow.up.circle");
    EXPECT_EQ(t[1].text, "datei7.txt");
    EXPECT_TRUE(t[1].mitteKuerzen);
    EXPECT_EQ(t[2].text, f.status);
    EXPECT_EQ(t[2].farbe, f.farbe);
    EXPECT_EQ(knopfTitel({z}), f.knoepfe);
    for (const auto& k : alle<Knopf>(z)) EXPECT_EQ(k.aktion.wert, u.id);
    const auto balken = alle<Fortschritt>(z);
    ASSERT_EQ(balken.size(), f.balken ? 1u : 0u);
    if (f.balken) {
      EXPECT_DOUBLE_EQ(balken[0].anteil, 0.25);
    }
  }
  // The tooltip names the file manager, and a size of 0 counts as 1 for the bar.
  EXPECT_EQ(alle<Knopf>(Hauptansicht::uebertragungZeile(zeile(1, "fertig", true, true)))[0].tipp,
            "Datei im Dateimanager zeigen");
  auto leer = zeile(2, "laeuft", true);
  leer.groesse = 0;
  leer.fertig = 0;
  const auto z = Hauptansicht::uebertragungZeile(leer);
  EXPECT_DOUBLE_EQ(alle<Fortschritt>(z)[0].anteil, 0);
  EXPECT_EQ(alle<Text>(z)[2].text, "0 Byte / 0 Byte");
}

TEST_F(KartenTest, TheTransfersCardListsTheLastThreeOldestFirst) {
  std::vector<Uebertragung> liste;
  for (int nr = 1; nr <= 5; ++nr) liste.push_back(zeile(nr, "fertig", false));
  const auto karte = Hauptansicht::dateienKarte(liste);
  EXPECT_EQ(karte.titel, "Dateien");
  const auto t = texte(karte.inhalt);
  const std::vector<std::string> namen(t.begin(), t.end());
  std::vector<std::string> gezeigt;
  for (const auto& s : namen) {
    if (s.starts_with("datei")) gezeigt.push_back(s);
  }
  EXPECT_EQ(gezeigt, (std::vector<std::string>{"datei3.txt", "datei4.txt", "datei5.txt"}));
  EXPECT_EQ(namen.back(), "Empfangene Dateien liegen in Downloads › VYN Remote.");
}

TEST_F(KartenTest, TheMicrophoneButtonFollowsItsState) {
  struct Fall {
    bool an;
    const char* sprache;
    const char* titel;
    const char* symbol;
    Knopfart art;
    const char* tipp;
  };
  const Fall faelle[] = {
      {true, "de", "Mikro aus", "mic.fill", Knopfart::haupt, "Mikrofon ausschalten, der Helfer hört dich nicht mehr"},
      {false, "de", "Mikro an", "mic.slash", Knopfart::schlicht, "Mikrofon einschalten, damit der Helfer dich hört"},
      {true, "en", "Mic off", "mic.fill", Knopfart::haupt, "Turn the microphone off, the helper no longer hears you"},
      {false, "en", "Mic on", "mic.slash", Knopfart::schlicht, "Turn the microphone on so the helper can hear you"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::string(f.sprache) + (f.an ? " on" : " off"));
    Sprache::setzen(f.sprache);
    const auto k = std::get<Knopf>(Hauptansicht::mikroKnopf(f.an).teil);
    EXPECT_EQ(k.titel, f.titel);
    EXPECT_EQ(k.symbol, f.symbol);
    EXPECT_EQ(k.art, f.art);
    EXPECT_EQ(k.tipp, f.tipp);
    EXPECT_EQ(k.aktion.art, AktionsArt::mikroUmschalten);
  }
}

TEST_F(KartenTest, TheUpdateCardOverNoteProgressAndError) {
  struct Fall {
    const char* name;
    std::string hinweis;
    bool laeuft;
    double fortschritt;
    std::string fehler;
    bool beschaeftigt;
    std::optional<double> balken;
    bool frei;
  };
  const Fall faelle[] = {
      {"offered", "Neu: alles", false, -1, "", false, std::nullopt, true},
      {"empty note", "", false, -1, "", false, std::nullopt, true},
      {"download starts", "Neu", true, -1, "", true, 0.0, false},
      {"download runs", "Neu", true, 0.4, "", true, 0.4, false},
      {"install after the download", "Neu", false, -1, "", true, std::nullopt, false},
      {"failed", "Neu", false, -1, "Prüfsumme falsch", false, std::nullopt, true},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const auto karte = Hauptansicht::updateKarte({.anzeigen = true,
                                                  .laeuft = f.laeuft,
                                                  .server = "2.0",
                                                  .hinweis = f.hinweis,
                                                  .fortschritt = f.fortschritt,
                                                  .fehler = f.fehler,
                                                  .beschaeftigt = f.beschaeftigt,
                                                  .webHost = "example.org"});
    EXPECT_EQ(karte.titel, "Neue Version 2.0");
    const auto t = alle<Text>(karte.inhalt);
    if (!f.hinweis.empty()) {
      ASSERT_FALSE(t.empty());
      EXPECT_EQ(t.front().text, f.hinweis);
      EXPECT_EQ(t.front().zeilen, 8);
    }
    EXPECT_EQ(t.size(), (f.hinweis.empty() ? 0u : 1u) + (f.fehler.empty() ? 0u : 1u));
    if (!f.fehler.empty()) {
      EXPECT_EQ(t.back().text, f.fehler);
      EXPECT_EQ(t.back().farbe, Farbrolle::gefahr);
    }
    const auto balken = alle<Fortschritt>(karte.inhalt);
    ASSERT_EQ(balken.size(), f.balken ? 1u : 0u);
    if (f.balken) {
      EXPECT_DOUBLE_EQ(balken[0].anteil, *f.balken);
    }
    const auto knoepfe = alle<Knopf>(karte.inhalt);
    ASSERT_EQ(knopfTitel(karte.inhalt), (std::vector<std::string>{"Später", "Jetzt aktualisieren"}));
    EXPECT_EQ(knoepfe[0].aktiv, f.frei);
    EXPECT_EQ(knoepfe[1].aktiv, f.frei);
    EXPECT_EQ(knoepfe[1].tipp, "Update von example.org laden, Prüfsumme prüfen, installieren und neu starten");
  }
}

TEST_F(KartenTest, TheRightColumnShowsEachCardWhileItsConditionHolds) {
  struct Fall {
    const char* name;
    std::optional<std::string> anfrage;
    std::optional<std::string> sitzung;
    bool uebertragung;
    bool anzeigen;
    bool laeuft;
    std::vector<std::string> titel;
  };
  const Fall faelle[] = {
      {"nothing", {}, {}, false, false, false, {"Einstellungen"}},
      {"request", "Eve", {}, false, false, false, {"Eve möchte sich verbinden", "Einstellungen"}},
      {"session and transfer",
       {},
       "Eve",
       true,
       false,
       false,
       {"Verbunden mit Eve", "Dateien", "Einstellungen"}},
      {"offer", {}, {}, false, true, false, {"Neue Version 2.0", "Einstellungen"}},
      {"download without offer", {}, {}, false, false, true, {"Neue Version 2.0", "Einstellungen"}},
      {"everything",
       "Mallory",
       "Eve",
       true,
       true,
       true,
       {"Mallory möchte sich verbinden", "Verbunden mit Eve", "Dateien", "Neue Version 2.0", "Einstellungen"}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Hauptansicht::Stand stand{.design = "vyn", .sprache = "de", .anfrage = f.anfrage, .sitzungName = f.sitzung};
    if (f.uebertragung) stand.uebertragungen.push_back(zeile(1, "laeuft", true));
    stand.update.anzeigen = f.anzeigen;
    stand.update.laeuft = f.laeuft;
    stand.update.server = "2.0";
    std::vector<std::string> titel;
    for (const auto& karte : Hauptansicht::rechteSpalte(stand)) titel.push_back(karte.titel);
    EXPECT_EQ(titel, f.titel);
    EXPECT_EQ(Hauptansicht::linkeSpalte(stand).size(), 2u);
  }
}

TEST_F(KartenTest, TheSessionCardSpeaksChatsAndKeepsTheDraft) {
  Hauptansicht::Stand stand;
  stand.nachricht = "Entwurf";
  stand.chat = {{"1", true, "Hallo", {}}, {"2", false, "Hi", {}}};
  for (const bool spricht : {false, true}) {
    SCOPED_TRACE(spricht);
    stand.helferSpricht = spricht;
    const auto karte = Hauptansicht::sitzungKarte("<i>Eve</i>", stand);
    EXPECT_EQ(karte.titel, "Verbunden mit <i>Eve</i>");
    const auto t = texte(karte.inhalt);
    EXPECT_EQ(std::find(t.begin(), t.end(), "Helfer spricht") != t.end(), spricht);
    const auto verlauf = alle<Verlauf>(karte.inhalt);
    ASSERT_EQ(verlauf.size(), 1u);
    EXPECT_EQ(verlauf[0].hoehe, 130);
    EXPECT_EQ(verlauf[0].zeilen, (std::vector<Verlauf::Zeile>{{"Hallo", false}, {"Hi", true}}));
    const auto feld = alle<Textfeld>(karte.inhalt);
    ASSERT_EQ(feld.size(), 1u);
    EXPECT_EQ(feld[0].text, "Entwurf");
    EXPECT_EQ(feld[0].platzhalter, "Nachricht an den Helfer…");
    EXPECT_EQ(knopfTitel(karte.inhalt),
              (std::vector<std::string>{"Senden", "Mikro an", "Datei senden…", "Trennen"}));
  }
}

}  // namespace
}  // namespace vyn
