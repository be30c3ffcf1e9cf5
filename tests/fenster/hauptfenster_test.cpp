// The main window's commands, state object and events without a display: every page message goes in
// through the test view as the page would post it, and what it did is read back from the settings
// file, the keychain, the host service, the view and the events the page got.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <fstream>
#include <future>
#include <thread>

#include "basis/kanal.h"
#include "basis/protokoll.h"
#include "basis/rechner.h"
#include "basis/schluesselbund.h"
#include "dienst/sitzungen.h"
#include "hauptfenster_hilfe.h"
#include "helfer/helfer.h"
#include "plattform/datei.h"

namespace vyn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class HauptfensterTest : public test::HauptfensterUmgebung {
 protected:
  json datei() { return json::parse(ganzLesen(daten->datei()).value_or("{}"), nullptr, false); }
  std::optional<std::string> schluessel(const std::string& konto) {
    auto e = static_cast<TestGeheimnisse&>(*geheimnisse).eintrag(Schluesselbund::standardDienst, konto);
    return e ? std::optional(e->first) : std::nullopt;
  }
  TestGeheimnisse& geheim() { return static_cast<TestGeheimnisse&>(*geheimnisse); }
};

TEST_F(HauptfensterTest, TheStateObjectHasItsKeysWithTheirDefaults) {
  const auto z = befehl("bereit");
  EXPECT_TRUE(fenster->bereit());
  EXPECT_EQ(z.size(), 34u);
  EXPECT_EQ(z["id"], dienst->id());
  EXPECT_EQ(z["idText"], Kennung::formatiert(dienst->id()));
  EXPECT_EQ(z["passwort"], dienst->passwort());
  EXPECT_EQ(z["rechner"], Rechner::name());
  const json erwartet = {{"design", "vyn"},      {"sprache", "de"},       {"qualitaet", "mittel"},  {"client", false},
                         {"quick", false},       {"programm", "VYN Remote"},                  {"server", false},
                         {"heimnetzFehler", ""},
                         {"festesPasswort", false},                       {"autostart", false},      {"fps", 15},
                         {"sitzungVollbild", false},                      {"chatOffen", false},      {"zwischenablage", false},
                         {"cmdAlsStrg", true},   {"mikrofon", -1},        {"lautsprecher", -1},      {"dienst", "mac"},
                         {"dienstGefragt", true}, {"mac", true},          {"favoriten", json::array()},
                         {"online", {{"bekannt", false}, {"ids", json::array()}}},
                         {"cloud", {{"verknuepft", false}, {"basis", ""}, {"fehler", ""}}}};
  for (const auto& [k, w] : erwartet.items()) EXPECT_EQ(z[k], w) << k;
  EXPECT_EQ(z["anzeigename"], Rechner::vollerName());
  EXPECT_EQ(z["dateiOrdner"], Daten::standardDateiOrdner());
  EXPECT_EQ(z["screenshotOrdner"], Daten::screenshotOrdner());
  EXPECT_TRUE(z["bildschirmFrei"].is_boolean());
  // The window was made as the page wants it.
  EXPECT_EQ(seite().aufbau.titel, "VYN Remote");
  EXPECT_EQ(seite().aufbau.mindestBreite, 900);
  EXPECT_EQ(seite().aufbau.mindestHoehe, 600);
  ASSERT_FALSE(seite().aufbau.skripteEnde.empty());
  EXPECT_NE(seite().aufbau.skripteEnde.back().find("classList.add('app')"), std::string::npos);
}

TEST_F(HauptfensterTest, SettingsAreStoredAsTheyComeOrIgnored) {
  struct Fall {
    const char* name;
    json parameter;
    const char* schluessel;  // where the value lands in the file ("sitzung.x" inside the session settings)
    std::optional<json> gespeichert;
  };
  daten->setzen("sitzung", json{{"fps", 10}, {"andere", "bleibt"}});
  const Fall faelle[] = {
      {"qualitaet", {{"k", "qualitaet"}, {"w", "hoch"}}, "qualitaet", json("hoch")},
      {"no type check", {{"k", "mikrofon"}, {"w", "laut"}}, "mikrofon", json("laut")},
      {"missing w removes", {{"k", "mikrofon"}}, "mikrofon", std::nullopt},
      {"fps", {{"k", "fps"}, {"w", 25}}, "sitzung.fps", json(25)},
      {"fps null stays null", {{"k", "fps"}, {"w", nullptr}}, "sitzung.fps", json(nullptr)},
      {"fps without w goes", {{"k", "fps"}}, "sitzung.fps", std::nullopt},
      {"chat", {{"k", "chatOffen"}, {"w", true}}, "sitzung.chatOffen", json(true)},
      {"name trimmed", {{"k", "anzeigename"}, {"w", " \u00a0Anna B\t "}}, "anzeigename", json("Anna B")},
      {"name of another type", {{"k", "anzeigename"}, {"w", 5}}, "anzeigename", json("")},
      {"folder is no setting", {{"k", "dateiOrdner"}, {"w", "/etc"}}, "dateiOrdner", std::nullopt},
      {"unknown key", {{"k", "lautstaerke"}, {"w", 3}}, "lautstaerke", std::nullopt},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    const auto z = befehl("setzen", fall.parameter);
    EXPECT_EQ(z.size(), 34u);
    const auto f = datei();
    const std::string s = fall.schluessel;
    const auto& ort = s.rfind("sitzung.", 0) == 0 ? f.value("sitzung", json::object()) : f;
    const auto k = s.rfind("sitzung.", 0) == 0 ? s.substr(8) : s;
    if (fall.gespeichert) {
      ASSERT_TRUE(ort.contains(k));
      EXPECT_EQ(ort.at(k), *fall.gespeichert);
    } else {
      EXPECT_FALSE(ort.contains(k));
    }
  }
  EXPECT_EQ(datei()["sitzung"]["andere"], "bleibt");
  EXPECT_EQ(befehl("bereit")["fps"], 15);
}

TEST_F(HauptfensterTest, ThemeAndLanguageReachTheServiceEveryWindowAndTheMenus) {
  int menues = 0;
  fenster->menueBauen = [&] { ++menues; };
  vergessen();
  auto z = befehl("setzen", {{"k", "design"}, {"w", "ozean"}});
  EXPECT_EQ(z["design"], "ozean");
  EXPECT_EQ(datei()["design"], "ozean");
  EXPECT_EQ(dienst->design(), "ozean");
  EXPECT_EQ(ereignisse("design"), std::vector<json>{"ozean"});
  const auto ozean = WebFenster::hintergrund("ozean");
  EXPECT_EQ(seite().farbe.rot, ozean.rot);
  EXPECT_EQ(seite().farbe.blau, ozean.blau);

  z = befehl("setzen", {{"k", "design"}});
  EXPECT_FALSE(datei().contains("design"));
  EXPECT_EQ(z["design"], "vyn");
  EXPECT_EQ(dienst->design(), "vyn");

  z = befehl("setzen", {{"k", "sprache"}, {"w", 5}});
  EXPECT_EQ(datei()["sprache"], 5);
  EXPECT_EQ(dienst->sprache(), "de");
  zeit.schleife().abarbeiten();
  EXPECT_EQ(menues, 0);  // the language stayed: nothing to rebuild
  vergessen();
  befehl("setzen", {{"k", "sprache"}, {"w", "en"}});
  EXPECT_EQ(Sprache::aktuell(), "en");
  zeit.schleife().abarbeiten();
  EXPECT_EQ(menues, 1);
  EXPECT_EQ(ereignisse("sprache"), std::vector<json>{"en"});

  // Chosen in the help window: the settings file, the page and the menus follow as well.
  vergessen();
  dienst->sprache.setzen("de");
  zeit.schleife().abarbeiten();
  EXPECT_EQ(datei()["sprache"], "de");
  EXPECT_EQ(ereignisse("sprache"), std::vector<json>{"de"});
  EXPECT_EQ(menues, 2);
  dienst->design.setzen("ozean");
  EXPECT_EQ(datei()["design"], "ozean");
  EXPECT_EQ(seite().farbe.rot, ozean.rot);
  befehl("setzen", {{"k", "sprache"}, {"w", "en"}});
  EXPECT_EQ(befehl("tonGeraete"), (json{{"mikrofone", {{{"nr", -1}, {"name", "System default"}}}},
                                         {"lautsprecher", {{{"nr", -1}, {"name", "System default"}}}}}));
}

TEST_F(HauptfensterTest, RemoteAccessFollowsOnlyABoolean) {
  dienst->erlauben.setzen(false);
  EXPECT_TRUE(befehl("erlauben")["erlauben"]);
  EXPECT_FALSE(befehl("erlauben", {{"an", false}})["erlauben"]);
  // A present "an" of another type switches nothing: turning access on by mistake is worse.
  EXPECT_FALSE(befehl("erlauben", {{"an", "ja"}})["erlauben"]);
  EXPECT_FALSE(dienst->erlauben());
  EXPECT_NE(protokoll().find("erlauben ohne Wahrheitswert"), std::string::npos);
}

TEST_F(HauptfensterTest, ANewPasswordIsMadeOffTheMainThreadAndAnnounced) {
  const auto alt = dienst->passwort();
  vergessen();
  const auto z = befehl("passwortNeu");
  EXPECT_NE(z["passwort"], alt);
  EXPECT_EQ(z["passwort"], dienst->passwort());
  EXPECT_EQ(ereignisse("passwort"), std::vector<json>{dienst->passwort()});
}

TEST_F(HauptfensterTest, FolderCommandsUseOnlyTheTwoKnownFolders) {
  struct Fall {
    json w;
    std::string ordner;
  };
  const Fall faelle[] = {{"screenshots", Daten::screenshotOrdner()},
                         {"Screenshots", Daten::standardDateiOrdner()},
                         {"/etc", Daten::standardDateiOrdner()},
                         {5, Daten::standardDateiOrdner()}};
  for (const auto& fall : faelle) {
    EXPECT_TRUE(befehl("ordnerOeffnen", {{"w", fall.w}}).is_null());
    ASSERT_FALSE(arbeitsplatz.auftraege().empty());
    EXPECT_EQ(arbeitsplatz.auftraege().back(), "ordner " + fall.ordner) << fall.w;
    EXPECT_TRUE(fs::is_directory(fall.ordner));
  }
}

TEST_F(HauptfensterTest, TheFolderPanelStartsInTheFolderAndOnlyOkChangesIt) {
  const auto marke = 77;
  const auto posten = [&](int r) { seite().posten(json{{"m", "ordnerWaehlen"}, {"p", json::object()}, {"r", r}}.dump()); };
  posten(marke);
  zeit.schleife().abarbeiten();
  ASSERT_EQ(rueckfrage.waehlen.size(), 1u);
  const auto& panel = rueckfrage.waehlen[0].panel;
  EXPECT_EQ(panel.art, PanelArt::ordner);
  EXPECT_EQ(panel.titel, "Ordner für empfangene Dateien");
  EXPECT_EQ(panel.startordner, fs::path(Daten::standardDateiOrdner()));
  EXPECT_TRUE(ereignisse("antwort").empty());  // no answer before the panel closes
  rueckfrage.waehle(0, {});
  zeit.schleife().abarbeiten();
  ASSERT_EQ(ereignisse("antwort").size(), 1u);
  EXPECT_EQ(ereignisse("antwort")[0]["d"]["dateiOrdner"], Daten::standardDateiOrdner());
  EXPECT_FALSE(datei().contains("dateiOrdner"));

  posten(78);
  zeit.schleife().abarbeiten();
  rueckfrage.waehle(1, {"/srv/ablage"});
  zeit.schleife().abarbeiten();
  EXPECT_EQ(datei()["dateiOrdner"], "/srv/ablage");
  EXPECT_EQ(befehl("ordnerStandard")["dateiOrdner"], Daten::standardDateiOrdner());
  EXPECT_EQ(datei()["dateiOrdner"], "");
}

TEST_F(HauptfensterTest, FavouritesAreRenamedAndRemovedWithTheirPasswordAndPreview) {
  json liste = {favorit("111111111", "Anna"), favorit("222222222", "Bert"), {{"name", "ohne ID"}},
                favorit("222222222", "Bert doppelt")};
  daten->setzen("favoriten", liste);
  static_cast<void>(Schluesselbund::schreiben("geraet-222222222", "geheim"));
  std::ofstream(daten->vorschauDatei("222222222")) << "jpg";

  auto z = befehl("favUmbenennen", {{"id", "111111111"}, {"name", " \t "}});
  EXPECT_EQ(datei()["favoriten"][0]["name"], "Anna PC");
  befehl("favUmbenennen", {{"id", "999999999"}, {"name", "Niemand"}});
  EXPECT_EQ(datei()["favoriten"].size(), 4u);

  z = befehl("favEntfernen", {{"id", "222222222"}});
  warteAufRuhe();
  const auto bleiben = datei()["favoriten"];
  ASSERT_EQ(bleiben.size(), 2u);
  EXPECT_EQ(bleiben[0]["id"], "111111111");
  EXPECT_EQ(bleiben[1]["name"], "ohne ID");
  EXPECT_FALSE(schluessel("geraet-222222222"));
  EXPECT_FALSE(fs::exists(daten->vorschauDatei("222222222")));
  EXPECT_EQ(z["favoriten"].size(), 2u);
  // An unknown ID still rewrites the list and leaves it as it is.
  befehl("favEntfernen", {{"id", "333333333"}});
  EXPECT_EQ(datei()["favoriten"].size(), 2u);
}

TEST_F(HauptfensterTest, AFavouritesPasswordIsSavedDeletedOrRefusedByTheKeychain) {
  daten->setzen("favoriten", json::array({favorit("111111111", "Anna")}));
  auto z = befehl("favPasswort", {{"id", "111111111"}, {"passwort", "  abc123 "}});
  EXPECT_EQ(schluessel("geraet-111111111"), std::optional<std::string>("abc123"));
  EXPECT_TRUE(z["favoriten"][0]["pwGespeichert"]);
  EXPECT_FALSE(z["favoriten"][0].contains("pw"));

  geheim().schreibenErzwingen(Geheimnisse::Antwort::fehler);
  geheim().loeschenErzwingen(Geheimnisse::Antwort::fehler);
  EXPECT_EQ(befehl("favPasswort", {{"id", "111111111"}, {"passwort", "neu"}}), json({{"fehler", "schluesselbund"}}));
  EXPECT_EQ(befehl("favPasswort", {{"id", "111111111"}}), json({{"fehler", "schluesselbund"}}));
  EXPECT_EQ(schluessel("geraet-111111111"), std::optional<std::string>("abc123"));
  EXPECT_TRUE(befehl("bereit")["favoriten"][0]["pwGespeichert"]);
  const auto log = protokoll();
  EXPECT_NE(log.find("Passwort des Favoriten 111111111 nicht geändert"), std::string::npos);
  EXPECT_EQ(log.find("neu"), std::string::npos);
  geheim().schreibenErzwingen(std::nullopt);
  geheim().loeschenErzwingen(std::nullopt);

  z = befehl("favPasswort", {{"id", "111111111"}, {"passwort", " "}});
  EXPECT_FALSE(schluessel("geraet-111111111"));
  EXPECT_FALSE(z["favoriten"][0]["pwGespeichert"]);
  // No favourite with that ID: nothing is stored.
  befehl("favPasswort", {{"id", "555555555"}, {"passwort", "x"}});
  EXPECT_FALSE(schluessel("geraet-555555555"));
}

TEST_F(HauptfensterTest, TheFixedPasswordNeedsEightCharactersAsTheUserSeesThem) {
  // Seven letters, each with two combining marks: 21 code points, seven characters.
  const std::string sieben = "a\u0301\u0308b\u0301\u0308c\u0301\u0308d\u0301\u0308e\u0301\u0308f\u0301\u0308g\u0301\u0308";
  const std::string acht = sieben + "h\u0301";
  EXPECT_EQ(befehl("unbeaufsichtigt", {{"passwort", " " + sieben + " "}, {"autostart", true}}), json({{"fehler", "kurz"}}));
  EXPECT_FALSE(Autostart::gemeinsam().an());
  EXPECT_TRUE(dienst->festesPasswort().empty());
  EXPECT_FALSE(schluessel("festesPasswort"));

  auto z = befehl("unbeaufsichtigt", {{"passwort", acht}});
  EXPECT_TRUE(z["festesPasswort"]);
  EXPECT_FALSE(z.dump().find(acht) != std::string::npos);
  EXPECT_EQ(dienst->festesPasswort(), acht);
  EXPECT_EQ(schluessel("festesPasswort"), std::optional(acht));

  z = befehl("unbeaufsichtigt", {{"autostart", true}});
  EXPECT_TRUE(z["autostart"]);
  EXPECT_EQ(dienst->festesPasswort(), acht);
  z = befehl("unbeaufsichtigt", {{"autostart", "nein"}});
  EXPECT_TRUE(z["autostart"]);

  z = befehl("unbeaufsichtigt", {{"loeschen", true}, {"passwort", "x"}, {"autostart", false}});
  EXPECT_FALSE(z["festesPasswort"]);
  EXPECT_FALSE(z["autostart"]);
  EXPECT_TRUE(dienst->festesPasswort().empty());
  EXPECT_FALSE(schluessel("festesPasswort"));
}

TEST_F(HauptfensterTest, AKeychainThatRefusesTheFixedPasswordChangesNothingButStopsAnOldOne) {
  befehl("unbeaufsichtigt", {{"passwort", "altes-passwort"}});
  geheim().schreibenErzwingen(Geheimnisse::Antwort::fehler);
  EXPECT_EQ(befehl("unbeaufsichtigt", {{"passwort", "neues-passwort"}, {"autostart", true}}),
            json({{"fehler", "schluesselbund"}}));
  EXPECT_EQ(dienst->festesPasswort(), "altes-passwort");
  EXPECT_FALSE(Autostart::gemeinsam().an());

  geheim().loeschenErzwingen(Geheimnisse::Antwort::fehler);
  EXPECT_EQ(befehl("unbeaufsichtigt", {{"loeschen", true}}), json({{"fehler", "schluesselbund"}}));
  // Access with the old password stops at once, even though the keychain still holds it.
  EXPECT_TRUE(dienst->festesPasswort().empty());
  const auto log = protokoll();
  EXPECT_NE(log.find("festes Passwort nicht geändert"), std::string::npos);
  EXPECT_EQ(log.find("passwort\""), std::string::npos);
  EXPECT_EQ(log.find("neues-passwort"), std::string::npos);
  EXPECT_EQ(befehl("dienst"), json({{"fehler", nullptr}, {"zustand", befehl("bereit")}}));
}

TEST_F(HauptfensterTest, StandInsAnswerHonestlyUntilTheirPartsExist) {
  const json sicherung = {{"ok", false}, {"text", "Sicherung gibt es in dieser Version noch nicht."}};
  EXPECT_EQ(befehl("sicherungExport"), sicherung);
  EXPECT_EQ(befehl("sicherungImport"), sicherung);
  EXPECT_EQ(befehl("verbinden", {{"ziel", "123456789"}}),
            json({{"ok", false}, {"fehler", "nichtVerfuegbar"}, {"ausFavorit", false}}));
  std::vector<std::string> verbunden;
  fenster->verbinden = [&](const std::string& ziel, const std::string& pw, bool merken, WebFenster::Antworten a) {
    verbunden.push_back(ziel + "|" + pw + "|" + (merken ? "1" : "0"));
    a(json{{"ok", true}});
  };
  befehl("verbinden", {{"ziel", 5}, {"passwort", "x"}});
  befehl("verbinden", {{"ziel", "1.2.3.4"}, {"merken", false}});
  EXPECT_EQ(verbunden, (std::vector<std::string>{"|x|1", "1.2.3.4||0"}));

  int hilfe = 0;
  EXPECT_TRUE(befehl("infofenster").is_null());
  fenster->infofensterZeigen = [&] { ++hilfe; };
  EXPECT_TRUE(befehl("infofenster").is_null());
  EXPECT_TRUE(befehl("hilfeOeffnen").is_null());
  EXPECT_EQ(hilfe, 2);
}

TEST_F(HauptfensterTest, PermissionCommandsReachTheService) {
  for (const char* art : {"bildschirm", "steuerung", "zuruecksetzen", "Bildschirm", ""}) {
    EXPECT_EQ(befehl("macFreigabe", {{"art", art}}).size(), 34u) << art;
  }
  EXPECT_TRUE(neustart.schritte.empty());
  befehl("macFreigabe", {{"art", "neustart"}});
  EXPECT_EQ(neustart.schritte, (std::vector<std::string>{"starten", "beenden"}));
}

TEST_F(HauptfensterTest, UnknownNamesAndUnfitInputGetNullAndALogLineWithoutTheValue) {
  daten->setzen("qualitaet", "mittel");
  const std::string lang(Hauptfenster::hoechstLaenge + 1, 'x');
  struct Fall {
    const char* name;
    json parameter;
    const char* logZeile;
  };
  const Fall faelle[] = {
      {"", json::object(), "unbekannter Befehl \"\""},
      {"Bereit", json::object(), "unbekannter Befehl \"Bereit\""},
      {"setzen", {{"k", "qualitaet"}, {"w", lang}}, "setzen mit zu langem oder ungültigem Wert in \"w\""},
      {"setzen", {{"k", "qualitaet"}, {"w", json::array({lang.substr(0, 4095)})}}, "in \"w\""},
      {"setzen", {{"k", lang}, {"w", "hoch"}}, "in \"k\""},
      {"unbeaufsichtigt", {{"passwort", lang}}, "unbeaufsichtigt mit zu langem"},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    EXPECT_TRUE(befehl(fall.name, fall.parameter).is_null());
    const auto log = protokoll();
    EXPECT_NE(log.find(fall.logZeile), std::string::npos) << log;
    EXPECT_EQ(log.find("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"), std::string::npos);
  }
  // Invalid UTF-8 never passes the bridge's JSON; the window refuses it all the same.
  daten->setzen("favoriten", json::array({favorit("111111111", "Anna")}));
  json antwort = "keine";
  fenster->behandeln("favUmbenennen", {{"id", "111111111"}, {"name", "ab\xff"}}, [&](const json& a) { antwort = a; });
  EXPECT_TRUE(antwort.is_null());
  EXPECT_NE(protokoll().find("favUmbenennen mit zu langem oder ungültigem Wert in \"name\""), std::string::npos);
  EXPECT_EQ(datei()["favoriten"][0]["name"], "Anna");
  EXPECT_EQ(datei()["qualitaet"], "mittel");
  EXPECT_TRUE(dienst->festesPasswort().empty());
  // Exactly at the limit is fine.
  EXPECT_EQ(befehl("setzen", {{"k", "qualitaet"}, {"w", std::string(Hauptfenster::hoechstLaenge, 'y')}})["qualitaet"].get<std::string>().size(),
            Hauptfenster::hoechstLaenge);
}

TEST_F(HauptfensterTest, FavouritesForThePageHideThePasswordAndCarryPreviewTimes) {
  json mitPw = favorit("111111111", "Anna");
  mitPw["pw"] = "klartext";
  mitPw["eigen"] = {{"x", 1}};
  daten->setzen("favoriten", json::array({mitPw, {{"id", 7}, {"name", "Zahl"}}, favorit("222222222", "Bert")}));
  const auto vorschau = daten->vorschauDatei("222222222");
  std::ofstream(vorschau) << "jpg";
  utimbuf zeiten{1700000000, 1700000123};
  ASSERT_EQ(::utime(vorschau.c_str(), &zeiten), 0);
  static_cast<void>(Schluesselbund::schreiben("geraet-222222222", "gespeichert"));
  // Saved passwords are learned off the main thread; a fresh window reads them at its start.
  fenster->entfernen();
  fenster = Hauptfenster::erstellen(ansichten, {*daten, *dienst, *updates, CloudModul::gemeinsam()});
  warteAufRuhe();
  const auto liste = fenster->favoritenOhnePasswort();
  ASSERT_EQ(liste.size(), 3u);
  EXPECT_FALSE(liste[0].contains("pw"));
  EXPECT_EQ(liste[0]["eigen"], json({{"x", 1}}));
  EXPECT_FALSE(liste[0]["pwGespeichert"]);
  EXPECT_FALSE(liste[0].contains("vorschau"));
  EXPECT_EQ(liste[1]["id"], 7);
  EXPECT_FALSE(liste[1]["pwGespeichert"]);
  EXPECT_TRUE(liste[2]["pwGespeichert"]);
  EXPECT_EQ(liste[2]["vorschau"], "1700000123");
  // The page heard of them once they were read.
  EXPECT_EQ(ereignisse("favoriten").back(), liste);
}

TEST_F(HauptfensterTest, PreviewsAreServedByTheIdsDigitsFromThePreviewFolderOnly) {
  std::ofstream(daten->vorschauDatei("123456789"), std::ios::binary) << "\xff\xd8\xff\xe0jpg";
  struct Fall {
    const char* adresse;
    int status;
  };
  const Fall faelle[] = {{"vyn-remote://app/vorschau?id=123456789&t=5", 200},
                         {"vyn-remote://app/vorschau?id=../123456789", 200},
                         {"vyn-remote://app/vorschau?id=987654321", 404},
                         {"vyn-remote://app/vorschau?id=..%2F..%2Feinstellungen", 404},
                         {"vyn-remote://app/vorschau", 404}};
  for (const auto& fall : faelle) {
    auto aufgabe = seite().anfragen(fall.adresse);
    zeit.schleife().abarbeiten();
    EXPECT_EQ(aufgabe->status, fall.status) << fall.adresse;
  }
}

TEST_F(HauptfensterTest, ClosingOnlyHides) {
  fenster->nachVorn();
  EXPECT_TRUE(seite().sichtbar());
  fenster->schliessenAngefragt();
  EXPECT_FALSE(seite().sichtbar());
  EXPECT_EQ(WebFenster::alle().front(), fenster);
  EXPECT_TRUE(befehl("zu").is_null());
  fenster->nachVorn();
  EXPECT_TRUE(seite().sichtbar());
  befehl("zu");
  EXPECT_FALSE(seite().sichtbar());
}

}  // namespace
}  // namespace vyn
