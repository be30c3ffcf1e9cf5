// The verified download from a scripted HTTPS server: what is kept, what is refused and what it
// leaves behind.
#include <gtest/gtest.h>


#include "basis/sprache.h"
#include "update_umgebung.h"
#include "updates/updates.h"
#include "updates/vyn_server.h"
#include "vyn/bau.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using test::HttpAntwort;

class UpdatesLaden : public test::UpdateUmgebung {
 protected:
  UpdatesLaden() { angebieten(archiv_); }

  // The server offers `inhalt` as version `version` under "/download" and answers it as `antwort`.
  void angebieten(const std::string& inhalt, const std::string& version = "2.0",
                  const std::string& pruefsumme = "") {
    hersteller_.antwortSetzen(test::Herstellerserver::antwortMit(
        paar_,
        {{"produkt", std::string(bau::produkt)},
         {"sha256", pruefsumme.empty() ? test::sha256Text(inhalt) : pruefsumme},
         {"downloadUrl", "https://" + VYNServer::webHost() + "/download"},
         {"version", version}},
        version));
    hersteller_.dateiSetzen("/download", HttpAntwort::text(200, inhalt));
  }
  Updates::Einstellungen einstellungen() {
    Updates::Einstellungen e;
    e.version = "1.4";
    e.programm = test::wurzel() / "baum" / "bin" / "vyn-remote";
    e.ladeOrdner = ordner_;
    e.hoechstgroesse = 1 << 20;
    e.pause = 0ms;
    return e;
  }
  Updates::Geholt holen(Updates& u, Updates::Melden melden = {}) {
    return aufArbeiter([&] { return u.holen(melden); });
  }
  std::vector<std::filesystem::path> imOrdner() const {
    std::vector<std::filesystem::path> da;
    std::error_code fehler;
    for (const auto& eintrag : std::filesystem::directory_iterator(ordner_, fehler)) da.push_back(eintrag.path());
    return da;
  }
  std::filesystem::path ziel(const std::string& version = "2.0") const {
    return ordner_ / (std::string(bau::produkt) + "-" + version + ".tar.xz");
  }

  std::string archiv_ = std::string(200'000, 'a') + "ende";
  std::filesystem::path ordner_ = test::wurzel() / ("laden-" + std::to_string(::getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(UpdatesLaden, KeepsTheArchiveWhoseChecksumIsSigned) {
  Updates u(einstellungen());
  const auto geholt = holen(u);
  ASSERT_EQ(geholt.fehler, "");
  EXPECT_EQ(geholt.datei, ziel());
  EXPECT_EQ(test::dateiLesen(ziel()), archiv_);
  EXPECT_EQ(u.geprueftesDMG(), ziel());
  EXPECT_FALSE(u.laeuft());
  EXPECT_EQ(u.fortschritt(), -1.0);
  EXPECT_EQ(std::filesystem::status(ordner_).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_EQ(hersteller_.server().anfragen().back().kopfWert("User-Agent"), VYNServer::nutzerAgent());
}

TEST_F(UpdatesLaden, ReportsChunksOnTheClockWithAndWithoutALength) {
  const std::string inhalt(131'072, 'x');
  for (const auto laenge : {HttpAntwort::Laenge::echt, HttpAntwort::Laenge::keine}) {
    angebieten(inhalt);
    auto antwort = HttpAntwort::text(200, inhalt);
    antwort.laenge = laenge;
    hersteller_.dateiSetzen("/download", antwort);
    std::vector<std::pair<std::int64_t, std::int64_t>> meldungen;
    Updates u(einstellungen());
    const auto geholt = holen(u, [&](std::int64_t a, std::int64_t b) { meldungen.emplace_back(a, b); });
    ASSERT_TRUE(geholt.datei) << geholt.fehler;
    const std::int64_t erwartet = laenge == HttpAntwort::Laenge::echt ? 131'072 : -1;
    // The test clock stands still: the second chunk comes within 0.1 s of the first and is not reported.
    EXPECT_EQ(meldungen, (std::vector<std::pair<std::int64_t, std::int64_t>>{{65'536, erwartet}, {131'072, 131'072}}));
  }
}

TEST_F(UpdatesLaden, FollowsARedirectToTheWwwFormOnly) {
  hersteller_.dateiSetzen("/download", HttpAntwort::umleitung("https://www." + VYNServer::webHost() + "/echt"));
  hersteller_.dateiSetzen("www." + VYNServer::webHost() + "/echt", HttpAntwort::text(200, archiv_));
  Updates u(einstellungen());
  EXPECT_EQ(holen(u).datei, ziel());

  Sprache::setzen("en");
  hersteller_.dateiSetzen("/download", HttpAntwort::umleitung("https://evil.example/echt"));
  const auto weg = holen(u);
  EXPECT_EQ(weg.fehler, "The redirect leads away from vynwerk.de. Cancelled.");
  EXPECT_TRUE(imOrdner().empty());
  EXPECT_EQ(u.geprueftesDMG(), std::nullopt);  // its file was deleted at the start
  for (const auto& anfrage : hersteller_.server().anfragen()) EXPECT_NE(anfrage.kopfWert("Host"), "evil.example");
  EXPECT_NE(protokoll().find("Update abgelehnt: Die Umleitung führt von vynwerk.de weg. Abgebrochen."), std::string::npos);
}

TEST_F(UpdatesLaden, RefusesWhatTheSignedRecordDoesNotCover) {
  struct Fall {
    const char* was;
    std::function<void()> vorbereiten;
    const char* text;
  };
  const auto datei = [&](HttpAntwort a) { hersteller_.dateiSetzen("/download", std::move(a)); };
  const Fall faelle[] = {
      {"404", [&] { datei(HttpAntwort::text(404, "<html/>")); }, "Der Server hat die Datei nicht geliefert."},
      {"a flipped byte", [&] { datei(HttpAntwort::text(200, "b" + archiv_.substr(1))); },
       "Die geladene Datei stimmt nicht mit der beglaubigten Prüfsumme überein und wurde gelöscht."},
      {"a length above the cap",
       [&] {
         auto a = HttpAntwort::text(200, archiv_);
         a.laenge = HttpAntwort::Laenge::angegeben;
         a.angegebeneLaenge = (1 << 20) + 1;
         datei(a);
       },
       "Der Download ist fehlgeschlagen: die Datei ist zu groß"},
      {"a body past the cap",
       [&] {
         auto a = HttpAntwort::text(200, std::string((1 << 20) + 1, 'x'));
         a.laenge = HttpAntwort::Laenge::keine;
         datei(a);
       },
       "Der Download ist fehlgeschlagen: die Datei ist zu groß"},
      {"a cut body",
       [&] {
         auto a = HttpAntwort::text(200, archiv_);
         a.abbrechenNach = 70'000;
         datei(a);
       },
       "Der Download ist fehlgeschlagen: "},
      {"a bad signature",
       [&] {
         auto antwort = test::Herstellerserver::antwortMit(paar_, {{"sha256", test::sha256Text(archiv_)}});
         antwort["versionSignatur"] = paar_.signieren("anders");
         hersteller_.antwortSetzen(antwort);
       },
       "Die Angabe zur neuen Version trägt keine gültige Unterschrift."},
  };
  for (const auto& fall : faelle) {
    angebieten(archiv_);
    fall.vorbereiten();
    Updates u(einstellungen());
    const auto geholt = holen(u);
    EXPECT_FALSE(geholt.datei) << fall.was;
    EXPECT_TRUE(geholt.fehler.starts_with(fall.text)) << fall.was << ": " << geholt.fehler;
    EXPECT_TRUE(imOrdner().empty()) << fall.was;
    EXPECT_FALSE(u.laeuft());
    EXPECT_NE(protokoll().find("Update abgelehnt: " + geholt.fehler), std::string::npos) << fall.was;
  }
}

TEST_F(UpdatesLaden, AFailedRunKeepsTheEarlierVerifiedFileOfAnotherVersion) {
  Updates u(einstellungen());
  ASSERT_TRUE(holen(u).datei);
  angebieten("anders", "2.1", test::sha256Text("nicht anders"));
  EXPECT_FALSE(holen(u).datei);
  EXPECT_EQ(u.geprueftesDMG(), ziel());
  EXPECT_TRUE(std::filesystem::exists(ziel()));
  EXPECT_FALSE(std::filesystem::exists(ziel("2.1")));
}

TEST_F(UpdatesLaden, AVersionUnfitForAFileNameBecomesNeu) {
  for (const char* version : {"", "../../x", "2.0 beta"}) {
    angebieten(archiv_, version);
    Updates u(einstellungen());
    EXPECT_EQ(holen(u).datei, ziel("neu")) << version;
  }
}

TEST_F(UpdatesLaden, ASecondDownloadWhileOneRunsIsRefusedAtOnce) {
  auto langsam = HttpAntwort::text(200, archiv_);
  langsam.verzoegerung = 1500ms;
  hersteller_.dateiSetzen("/download", langsam);
  Updates u(einstellungen());
  auto erster = nebenher([&] { return u.holen(); });
  ASSERT_TRUE(zeit_.schleife().abarbeitenBis([&] { return u.laeuft(); }));
  const auto zweiter = holen(u);
  EXPECT_EQ(zweiter.fehler, "Der Download läuft schon.");
  EXPECT_TRUE(u.laeuft());
  EXPECT_EQ(u.fortschritt(), 0.0);
  warteAuf(erster);
  EXPECT_TRUE(erster.get().datei);
}

TEST_F(UpdatesLaden, ADownloadFolderOfAnotherKindIsNeverUsed) {
  std::filesystem::create_directories(ordner_.parent_path());
  std::filesystem::create_directory_symlink("/tmp", ordner_);
  Updates u(einstellungen());
  const auto geholt = holen(u);
  EXPECT_FALSE(geholt.datei);
  EXPECT_TRUE(geholt.fehler.starts_with("Der Download ist fehlgeschlagen: ")) << geholt.fehler;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path("/tmp") / ziel().filename()));
}

}  // namespace
}  // namespace vyn
