// The settings backup: what an export holds, how an import refuses hostile or broken archives and
// failures halfway without changing the program folder, and the relaunch after a good one.
#include "fenster/sicherung.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "archiv_bau.h"
#include "basis/daten.h"
#include "basis/programm.h"
#include "basis/protokoll.h"
#include "basis/sprache.h"
#include "baum.h"
#include "plattform/neustart.h"
#include "plattform/pfade.h"
#include "plattform/rueckfrage.h"
#include "plattform/test/test_hauptschleife.h"
#include "plattform/test/test_neustart.h"
#include "plattform/test/test_rueckfrage.h"
#include "testordner.h"
#include "vyn/bau.h"

namespace vyn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::datei;

std::string lesen(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Name → content ("/" for a folder) of every entry of a ZIP, by name.
std::map<std::string, std::string> zipNachNamen(const fs::path& zip) {
  const auto eintraege = test::zipInhalt(zip);
  return {eintraege.begin(), eintraege.end()};
}

struct SicherungTest : testing::Test {
  TestZeit zeit;
  std::shared_ptr<TestRueckfrage> rueckfrage = std::make_shared<TestRueckfrage>();
  std::shared_ptr<Rueckfrage> alteRueckfrage = Rueckfrage::einsetzen(rueckfrage);
  std::shared_ptr<TestNeustart> neustart = std::make_shared<TestNeustart>();
  std::shared_ptr<Neustart> alterNeustart = Neustart::einsetzen(neustart);
  fs::path heim = Pfade::gemeinsam().datenHeim();
  fs::path ordner = Daten::ordner();
  fs::path schreibtisch = Pfade::gemeinsam().schreibtisch();
  std::unique_ptr<Daten> daten;
  std::unique_ptr<Sicherung> sicherung;

  void SetUp() override {
    Sprache::setzen("de");
    Protokoll::leeren();
    fs::remove_all(heim);
    fs::remove_all(schreibtisch);
    fs::create_directories(ordner / "vorschau");
    fs::create_directories(schreibtisch);
    // An older edition's file: a favourite still carries its password in clear.
    std::ofstream(ordner / "einstellungen.json")
        << R"({"design": "hell", "favoriten": [{"id": "123456789", "name": "Anna", "pw": "geheim1"}]})";
    std::ofstream(ordner / "vorschau/123456789.jpg") << "bild-alt";
    std::ofstream(ordner / "sitzung.log") << "lokales Protokoll\n";
    daten = std::make_unique<Daten>();
    sicherung = std::make_unique<Sicherung>(*daten);
  }
  void TearDown() override {
    Protokoll::leeren();
    Rueckfrage::einsetzen(alteRueckfrage);
    Neustart::einsetzen(alterNeustart);
  }

  // The program folder's state; the log is left out, since the import writes its reasons there.
  std::string ordnerStand() {
    Protokoll::leeren();
    return test::baum(ordner, "sitzung.log");
  }
  // Whatever the import may leave beside the program folder: unpack folders, safety copies.
  std::vector<std::string> nebenDemOrdner() {
    std::vector<std::string> namen;
    for (const auto& e : fs::recursive_directory_iterator(heim)) {
      const auto rel = fs::relative(e.path(), heim).string();
      if (rel.rfind("VYN Remote macOS/", 0) != 0 && rel != "VYN Remote macOS") namen.push_back(rel);
    }
    std::error_code fehler;
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path(), fehler)) {
      if (e.path().filename().string().rfind("vyn-import-", 0) == 0) namen.push_back(e.path().string());
    }
    return namen;
  }
};

TEST_F(SicherungTest, TheExportHoldsTheSettingsWithoutPasswordsTheMarkerTheLogAndThePreviews) {
  daten->setzen("sprache", "de");
  auto antwort = sicherung->exportieren(schreibtisch / "meine");
  EXPECT_EQ(antwort, (json{{"ok", true}, {"text", "Gesichert: meine.zip"}}));
  const auto inhalt = zipNachNamen(schreibtisch / "meine.zip");
  std::vector<std::string> namen;
  for (const auto& [name, _] : inhalt) namen.push_back(name);
  EXPECT_EQ(namen, (std::vector<std::string>{"einstellungen.json", "sitzung.log", "vorschau/", "vorschau/123456789.jpg",
                                             "vyn-remote-sicherung.json"}));
  const auto einstellungen = json::parse(inhalt.at("einstellungen.json"));
  EXPECT_EQ(einstellungen, daten->kopie());
  EXPECT_EQ(inhalt.at("einstellungen.json").find("geheim1"), std::string::npos);
  EXPECT_EQ(inhalt.at("einstellungen.json").find("\"pw\""), std::string::npos);
  EXPECT_EQ(inhalt.at("vorschau/123456789.jpg"), "bild-alt");
  const auto marke = json::parse(inhalt.at("vyn-remote-sicherung.json"));
  EXPECT_EQ(marke["programm"], "VYN Remote macOS");
  EXPECT_EQ(marke["produkt"], std::string(bau::produkt));  // the updater's product key
  EXPECT_EQ(marke["version"], Programm::version());
  EXPECT_TRUE(marke["rechner"].is_string());
  EXPECT_EQ(inhalt.at("vyn-remote-sicherung.json").find('\n'), std::string::npos);  // compact
  // The marker lives only inside the archive.
  EXPECT_FALSE(fs::exists(ordner / "vyn-remote-sicherung.json"));

  Sprache::setzen("en");
  fs::create_directory(schreibtisch / "ordner.zip");
  EXPECT_EQ(sicherung->exportieren(schreibtisch / "ordner.zip"), (json{{"ok", false}, {"text", "Export failed."}}));
  EXPECT_TRUE(fs::is_directory(schreibtisch / "ordner.zip"));
  EXPECT_EQ(sicherung->exportieren(schreibtisch / "neu.ZIP")["text"], "Saved: neu.ZIP");
}

TEST_F(SicherungTest, ThePanelsOfferZipsOnTheDesktopAndACancelledExportWritesNothing) {
  const auto vorher = test::baum(heim);
  std::vector<json> antworten;
  int fenster = 0;
  sicherung->exportFragen(&fenster, [&](json a) { antworten.push_back(std::move(a)); });
  ASSERT_EQ(rueckfrage->waehlen.size(), 1u);
  const auto& panel = rueckfrage->waehlen[0].panel;
  EXPECT_EQ(panel.art, PanelArt::sichern);
  EXPECT_EQ(panel.eltern, &fenster);
  EXPECT_EQ(panel.startordner, schreibtisch);
  EXPECT_EQ(panel.endung, ".zip");
  EXPECT_TRUE(panel.ueberschreibenFragen);
  ASSERT_EQ(panel.filter.size(), 1u);
  EXPECT_EQ(panel.filter[0].muster, std::vector<std::string>{"*.zip"});
  char heute[16];
  const std::time_t jetzt = std::time(nullptr);
  std::strftime(heute, sizeof heute, "%d.%m.%Y", std::localtime(&jetzt));
  EXPECT_EQ(panel.vorschlag, std::string("VYN Remote Einstellungen ") + heute + ".zip");
  rueckfrage->waehle(0, {});
  EXPECT_EQ(antworten, (std::vector<json>{{{"ok", false}, {"text", ""}}}));
  EXPECT_EQ(test::baum(heim), vorher);
  EXPECT_TRUE(fs::is_empty(schreibtisch));

  sicherung->importFragen(nullptr, [&](json a) { antworten.push_back(std::move(a)); });
  ASSERT_EQ(rueckfrage->waehlen.size(), 2u);
  EXPECT_EQ(rueckfrage->waehlen[1].panel.art, PanelArt::oeffnen);
  EXPECT_FALSE(rueckfrage->waehlen[1].panel.mehrere);
  EXPECT_EQ(rueckfrage->waehlen[1].panel.startordner, schreibtisch);
  rueckfrage->waehle(1, {});
  EXPECT_EQ(antworten.back(), (json{{"ok", false}, {"text", ""}}));
  EXPECT_EQ(test::baum(heim), vorher);

  // A chosen file goes to the export.
  sicherung->exportFragen(nullptr, [&](json a) { antworten.push_back(std::move(a)); });
  rueckfrage->waehle(2, {(schreibtisch / "gewaehlt.zip").string()});
  EXPECT_EQ(antworten.back(), (json{{"ok", true}, {"text", "Gesichert: gewaehlt.zip"}}));
}

TEST_F(SicherungTest, ARoundTripRestoresSettingsAndPreviewsKeepsTheLogAndRelaunchesOnce) {
  ASSERT_TRUE(sicherung->exportieren(schreibtisch / "s.zip")["ok"]);
  const auto gesichert = lesen(ordner / "einstellungen.json");
  daten->setzen("design", "dunkel");
  std::ofstream(ordner / "vorschau/123456789.jpg") << "bild-neu";
  std::ofstream(ordner / "vorschau/987654321.jpg") << "nur lokal";
  Protokoll::schreiben("nach dem Export");
  Protokoll::leeren();

  std::vector<json> antworten;
  sicherung->importFragen(nullptr, [&](json a) { antworten.push_back(std::move(a)); });
  rueckfrage->waehle(0, {(schreibtisch / "s.zip").string()});
  ASSERT_EQ(antworten.size(), 1u);
  EXPECT_EQ(antworten[0], (json{{"ok", true}, {"text", "Importiert. VYN Remote startet neu."}}));
  EXPECT_EQ(lesen(ordner / "einstellungen.json"), gesichert);
  EXPECT_EQ(lesen(ordner / "vorschau/123456789.jpg"), "bild-alt");
  EXPECT_FALSE(fs::exists(ordner / "vorschau/987654321.jpg"));  // the folder is replaced whole
  EXPECT_FALSE(fs::exists(ordner / "vyn-remote-sicherung.json"));
  Protokoll::leeren();
  const auto log = lesen(ordner / "sitzung.log");
  EXPECT_EQ(log.rfind("lokales Protokoll\n", 0), 0u);
  EXPECT_NE(log.find("nach dem Export"), std::string::npos);

  // The safety copy holds the folder as it was just before.
  const auto sicherungen = heim / Sicherung::sicherungenOrdner;
  std::vector<fs::path> kopien;
  for (const auto& e : fs::directory_iterator(sicherungen)) kopien.push_back(e.path());
  ASSERT_EQ(kopien.size(), 1u);
  EXPECT_EQ(kopien[0].filename().string().rfind("vor-import-", 0), 0u);
  EXPECT_EQ(kopien[0].extension(), ".zip");
  const auto kopie = zipNachNamen(kopien[0]);
  EXPECT_EQ(kopie.at("vorschau/987654321.jpg"), "nur lokal");
  EXPECT_EQ(json::parse(kopie.at("einstellungen.json"))["design"], "dunkel");
  // Nothing of the unpacking stays.
  EXPECT_EQ(nebenDemOrdner(), (std::vector<std::string>{Sicherung::sicherungenOrdner,
                                                        fs::relative(kopien[0], heim).string()}));

  // Until the relaunch a change stays in memory: the imported file is what the next start reads.
  daten->setzen("design", "spaeter");
  EXPECT_EQ(lesen(ordner / "einstellungen.json"), gesichert);
  zeit.vorstellen(1199ms);
  EXPECT_TRUE(neustart->schritte.empty());
  zeit.vorstellen(1ms);
  EXPECT_EQ(neustart->schritte, (std::vector<std::string>{"starten", "beenden"}));
  zeit.vorstellen(10s);
  EXPECT_EQ(neustart->schritte.size(), 2u);
}

TEST_F(SicherungTest, HostileAndForeignArchivesAreRefusedAndChangeNothing) {
  const auto einstellungen = datei("einstellungen.json", "{}");
  std::vector<test::ArchivEintrag> nullen;  // 300 MB of zeros that packs into very little
  for (int i = 0; i < 5; ++i) {
    nullen.push_back(datei("vorschau/" + std::to_string(i), ""));
    nullen.back().nullen = 60'000'000;
  }
  nullen.push_back(einstellungen);
  auto riesig = datei("vorschau/riesig", "");
  riesig.nullen = (64ull << 20) + 1;
  auto grosseEinstellungen = datei("einstellungen.json", "");
  grosseEinstellungen.nullen = Sicherung::einstellungenHoechstens + 1;
  std::vector<test::ArchivEintrag> viele{einstellungen};
  for (int i = 0; i < 10'000; ++i) viele.push_back(datei("vorschau/" + std::to_string(i), ""));
  auto verschluesselt = einstellungen;
  verschluesselt.verschluesselt = true;
  using A = test::ArchivEintrag::Art;
  struct Fall {
    const char* was;
    std::vector<test::ArchivEintrag> eintraege;
    bool zip = true;
  };
  const Fall faelle[] = {
      {"300 MB of zeros", nullen},
      {"one entry over 64 MiB", {einstellungen, riesig}},
      {"10,001 entries", viele},
      {"absolute name", {einstellungen, datei((heim / "VYN Remote macOS/vorschau/x").string())}},
      {"dot-dot", {einstellungen, datei("../VYN Remote macOS/einstellungen.json", "[]")}},
      {"symbolic link", {einstellungen, test::verweis("vorschau", "/etc")}},
      {"hard link", {einstellungen, test::hart("h", "einstellungen.json")}, false},
      {"device", {einstellungen, test::eintrag("null", A::geraet)}, false},
      {"fifo", {einstellungen, test::eintrag("f", A::fifo)}, false},
      {"encrypted", {verschluesselt}},
      {"name twice", {einstellungen, datei("einstellungen.json", "{\"design\": \"x\"}")}},
      {"name over 1,024 bytes", {einstellungen, datei(std::string(1025, 'n'))}},
      {"no settings", {test::ordner("vorschau/"), datei("vorschau/1.jpg")}},
      {"settings inside a folder", {datei("sicherung/einstellungen.json", "{}")}},
      {"settings not an object", {datei("einstellungen.json", "[1, 2]")}},
      {"settings not JSON", {datei("einstellungen.json", "kein JSON")}},
      {"settings larger than any settings file", {grosseEinstellungen}},
      {"settings a folder", {test::ordner("einstellungen.json/"), datei("einstellungen.json/x", "{}")}},
  };
  const auto vorher = ordnerStand();
  const auto archiv = test::wurzel() / "fremd.zip";
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    ASSERT_TRUE(test::archivBauen(archiv, f.eintraege, f.zip));
    EXPECT_EQ(sicherung->importieren(archiv),
              (json{{"ok", false}, {"text", "Diese ZIP enthält keine Einstellungen von VYN Remote."}}));
    EXPECT_EQ(ordnerStand(), vorher);
    EXPECT_TRUE(nebenDemOrdner().empty());
  }
  std::ofstream(archiv, std::ios::trunc) << "keine ZIP";
  Sprache::setzen("en");
  EXPECT_EQ(sicherung->importieren(archiv),
            (json{{"ok", false}, {"text", "This ZIP does not contain VYN Remote settings."}}));
  Protokoll::leeren();
  EXPECT_NE(lesen(ordner / "sitzung.log").find("Import abgelehnt"), std::string::npos);
  zeit.vorstellen(5s);
  EXPECT_TRUE(neustart->schritte.empty());
}

TEST_F(SicherungTest, ABlockedSafetyCopyOrAMoveFailingHalfwayChangesNothing) {
  const auto archiv = test::wurzel() / "gut.zip";
  ASSERT_TRUE(test::archivBauen(archiv, {datei("einstellungen.json", R"({"design": "importiert"})"),
                                         test::ordner("vorschau/"),
                                         datei("vorschau/555555555.jpg", "neu"), datei("neu.txt", "neu")}));
  const auto vorher = ordnerStand();

  // A file where the safety folder belongs: the copy cannot be made, so nothing may be replaced.
  std::ofstream(heim / Sicherung::sicherungenOrdner) << "im Weg";
  EXPECT_EQ(sicherung->importieren(archiv), (json{{"ok", false}, {"text", "Import fehlgeschlagen."}}));
  EXPECT_EQ(ordnerStand(), vorher);
  fs::remove(heim / Sicherung::sicherungenOrdner);

  for (std::size_t bruch : {0u, 1u, 2u}) {
    SCOPED_TRACE(bruch);
    sicherung->vorVerschieben = [bruch](std::size_t schritt) { return schritt < bruch; };
    EXPECT_EQ(sicherung->importieren(archiv), (json{{"ok", false}, {"text", "Import fehlgeschlagen."}}));
    EXPECT_EQ(ordnerStand(), vorher);
    std::vector<std::string> neben = nebenDemOrdner();
    std::erase_if(neben, [](const std::string& n) { return n.rfind(Sicherung::sicherungenOrdner, 0) == 0; });
    EXPECT_TRUE(neben.empty());
  }
  zeit.vorstellen(5s);
  EXPECT_TRUE(neustart->schritte.empty());
  // The settings store still writes: a failed import leaves the program as it was.
  daten->setzen("design", "weiter");
  EXPECT_NE(lesen(ordner / "einstellungen.json").find("weiter"), std::string::npos);
}

}  // namespace
}  // namespace vyn
