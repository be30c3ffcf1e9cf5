// Installing over a real install tree in a temporary folder whose path has a blank and a quote: the
// swap and relaunch, and the table of archives and downloads that must leave the tree as it was.
#include <gtest/gtest.h>

#include <fstream>

#include "archiv_bau.h"
#include "baum.h"
#include "plattform/test/test_neustart.h"
#include "update_umgebung.h"
#include "updates/updates.h"
#include "updates/vyn_server.h"
#include "vyn/bau.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using test::ArchivEintrag;
using test::HttpAntwort;

std::string manifest(const std::string& version, const std::string& kennung = std::string(bau::anwendungsId)) {
  nlohmann::json m = {{"kennung", kennung}};
  if (!version.empty()) m["version"] = version;
  return m.dump();
}

// The entries of an install tree under `oben`, with a program that writes `marke` when it runs.
std::vector<ArchivEintrag> baumEintraege(const std::string& oben, const std::string& version,
                                         const std::filesystem::path& marke = "/dev/null") {
  auto programm = test::datei(oben + "/bin/vyn-remote", "#!/bin/sh\necho " + version + " > '" + marke.string() + "'\n");
  programm.modus = 0755;
  return {test::ordner(oben + "/"), test::ordner(oben + "/bin/"), programm,
          test::datei(oben + "/share/vyn-remote/programm.json", manifest(version)),
          test::datei(oben + "/share/vyn-remote/ui/index.html", "<html>" + version + "</html>")};
}

class UpdatesInstallieren : public test::UpdateUmgebung {
 protected:
  UpdatesInstallieren() {
    std::filesystem::create_directories(wurzel_ / "bin");
    std::filesystem::create_directories(wurzel_ / "share" / "vyn-remote");
    std::ofstream(wurzel_ / "bin" / "vyn-remote") << "#!/bin/sh\necho A\n";
    std::filesystem::permissions(wurzel_ / "bin" / "vyn-remote", std::filesystem::perms::owner_all);
    std::ofstream(wurzel_ / "share" / "vyn-remote" / "programm.json") << manifest("1.4");
    vorher_ = test::baum(wurzel_);
  }
  ~UpdatesInstallieren() override {
    std::error_code fehler;
    std::filesystem::remove_all(eltern_, fehler);
  }

  Updates::Einstellungen einstellungen() {
    Updates::Einstellungen e;
    e.version = "1.4";
    e.programm = wurzel_ / "bin" / "vyn-remote";
    e.ladeOrdner = eltern_.parent_path() / ("laden-" + eltern_.filename().string());
    e.hoechstgroesse = 1 << 20;
    e.pause = 0ms;
    e.papierkorb = false;
    return e;
  }

  // Offers `archiv` (the file's bytes) as the signed version 2.0.
  void anbieten(const std::string& archiv, const std::string& pruefsumme = "") {
    hersteller_.antwortSetzen(test::Herstellerserver::antwortMit(
        paar_,
        {{"sha256", pruefsumme.empty() ? test::sha256Text(archiv) : pruefsumme},
         {"downloadUrl", "https://" + VYNServer::webHost() + "/download"},
         {"version", "2.0"}},
        "2.0"));
    hersteller_.dateiSetzen("/download", HttpAntwort::text(200, archiv));
  }
  std::string archiv(const std::vector<ArchivEintrag>& eintraege) {
    const auto datei = eltern_.parent_path() / "bau.tar";
    EXPECT_TRUE(test::archivBauen(datei, eintraege, false));
    return test::dateiLesen(datei);
  }
  std::optional<std::string> installieren(Updates& u) {
    return aufArbeiter([&] { return u.installieren(); });
  }
  std::vector<std::string> neben() const {
    std::vector<std::string> namen;
    for (const auto& e : std::filesystem::directory_iterator(eltern_)) namen.push_back(e.path().filename().string());
    std::sort(namen.begin(), namen.end());
    return namen;
  }

  std::filesystem::path eltern_ = test::wurzel() / ("Pro gramme \"" +
                                                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "\"");
  std::filesystem::path wurzel_ = eltern_ / "vyn-remote";
  std::string vorher_;
  std::shared_ptr<TestNeustart> neustart_ = std::make_shared<TestNeustart>();
  test::Ersetzt<Neustart> neustartDa_{neustart_};
};

TEST_F(UpdatesInstallieren, SwapsTheTreesAndRestartsTheNewProgram) {
  anbieten(archiv(baumEintraege("vyn-remote-2.0", "2.0")));
  Updates u(einstellungen());
  bool vorher = false;
  const auto fehler = aufArbeiter([&] { return u.installieren({}, [&] { vorher = true; }); });
  ASSERT_EQ(fehler, std::nullopt) << *fehler;
  EXPECT_TRUE(vorher);
  EXPECT_EQ(test::dateiLesen(wurzel_ / "share" / "vyn-remote" / "ui" / "index.html"), "<html>2.0</html>");
  EXPECT_EQ(test::baum(eltern_ / ".vyn-remote.alt"), vorher_);
  EXPECT_EQ(neben(), (std::vector<std::string>{".vyn-remote.alt", "vyn-remote"}));
  EXPECT_FALSE(u.geprueftesDMG());
  EXPECT_TRUE(std::filesystem::is_empty(einstellungen().ladeOrdner));
  EXPECT_EQ(neustart_->gestartet, (std::vector<std::filesystem::path>{wurzel_ / "bin" / "vyn-remote"}));
  EXPECT_EQ(neustart_->wartezeiten, (std::vector<std::chrono::milliseconds>{1500ms}));
  zeit_.schleife().abarbeiten();
  EXPECT_EQ(neustart_->schritte, (std::vector<std::string>{"starten", "beenden"}));

  // The new program's start puts the waiting old tree away.
  Updates neu(einstellungen());
  neu.starten();
  ASSERT_TRUE(zeit_.schleife().abarbeitenBis([&] { return !std::filesystem::exists(eltern_ / ".vyn-remote.alt"); }));
  EXPECT_EQ(neben(), (std::vector<std::string>{"vyn-remote"}));
}

TEST_F(UpdatesInstallieren, PicksTheFirstTreeInNameOrderThatIsOurs) {
  auto eintraege = baumEintraege("b-unser", "2.0");
  auto fremd = baumEintraege("a-fremd", "3.0");
  fremd[3] = test::datei("a-fremd/share/vyn-remote/programm.json", manifest("3.0", "org.andere.app"));
  auto spaeter = baumEintraege("c-unser", "4.0");
  eintraege.insert(eintraege.end(), fremd.begin(), fremd.end());
  eintraege.insert(eintraege.end(), spaeter.begin(), spaeter.end());
  anbieten(archiv(eintraege));
  Updates u(einstellungen());
  ASSERT_EQ(installieren(u), std::nullopt);
  EXPECT_EQ(test::dateiLesen(wurzel_ / "share" / "vyn-remote" / "ui" / "index.html"), "<html>2.0</html>");
}

TEST_F(UpdatesInstallieren, RefusedArchivesAndDownloadsLeaveTheTreeAsItWas) {
  const std::string offen = "Das Update (Archiv) ließ sich nicht öffnen.";
  const std::string keinProgramm = "Im Update steckt kein passendes Programm.";
  const auto mit = [&](std::vector<ArchivEintrag> dazu) {
    auto e = baumEintraege("neu", "2.0");
    e.insert(e.end(), dazu.begin(), dazu.end());
    return e;
  };
  const auto version = [&](const std::string& v) {
    auto e = baumEintraege("neu", "2.0");
    e[3] = test::datei("neu/share/vyn-remote/programm.json", manifest(v));
    return e;
  };
  const test::Schluesselpaar fremd;
  struct Fall {
    const char* was;
    std::function<void()> anbieten;
    std::string text;
  };
  const auto gut = [&] { return archiv(baumEintraege("neu", "2.0")); };
  const auto datei = [&](HttpAntwort a) { hersteller_.dateiSetzen("/download", std::move(a)); };
  const Fall faelle[] = {
      {"a flipped byte", [&] { anbieten(gut(), test::sha256Text(gut() + "x")); },
       "Die geladene Datei stimmt nicht mit der beglaubigten Prüfsumme überein und wurde gelöscht."},
      {"a bad signature",
       [&] {
         anbieten(gut());
         auto a = test::Herstellerserver::antwortMit(paar_, {{"sha256", test::sha256Text(gut())}});
         a["versionSignatur"] = paar_.signieren("etwas anderes");
         hersteller_.antwortSetzen(a);
       },
       "Die Angabe zur neuen Version trägt keine gültige Unterschrift."},
      {"another key's signature",
       [&] {
         anbieten(gut());
         hersteller_.antwortSetzen(test::Herstellerserver::antwortMit(
             fremd, {{"sha256", test::sha256Text(gut())}, {"downloadUrl", "https://" + VYNServer::webHost() + "/download"}}));
       },
       "Die Angabe zur neuen Version trägt keine gültige Unterschrift."},
      {"a length above the cap",
       [&] {
         anbieten(gut());
         auto a = HttpAntwort::text(200, gut());
         a.laenge = HttpAntwort::Laenge::angegeben;
         a.angegebeneLaenge = (1 << 20) + 1;
         datei(a);
       },
       "Der Download ist fehlgeschlagen: die Datei ist zu groß"},
      {"a body past the cap",
       [&] {
         anbieten(gut());
         auto a = HttpAntwort::text(200, gut() + std::string(1 << 20, '\0'));
         a.laenge = HttpAntwort::Laenge::keine;
         datei(a);
       },
       "Der Download ist fehlgeschlagen: die Datei ist zu groß"},
      {"a cut body",
       [&] {
         anbieten(gut());
         auto a = HttpAntwort::text(200, gut());
         a.abbrechenNach = 1000;
         datei(a);
       },
       "Der Download ist fehlgeschlagen: "},
      {"an equal version", [&] { anbieten(archiv(version("1.4"))); },
       "Auf dem Server liegt noch Version 1.4. Sie ist nicht neuer als diese Version 1.4, deshalb wird nichts installiert."},
      {"a lower version", [&] { anbieten(archiv(version("1.3.9"))); },
       "Auf dem Server liegt noch Version 1.3.9. Sie ist nicht neuer als diese Version 1.4, deshalb wird nichts installiert."},
      {"another kennung",
       [&] {
         auto e = baumEintraege("neu", "2.0");
         e[3] = test::datei("neu/share/vyn-remote/programm.json", manifest("2.0", "org.andere.app"));
         anbieten(archiv(e));
       },
       keinProgramm},
      {"no version", [&] { anbieten(archiv(version(""))); }, keinProgramm},
      // A manifest is a few lines: one padded past the limit is not read into memory (a deflated
      // one of a few hundred bytes could unpack to hundreds of megabytes).
      {"a manifest too large to be one",
       [&] {
         auto e = baumEintraege("neu", "2.0");
         e[3] = test::datei("neu/share/vyn-remote/programm.json", manifest("2.0") + std::string(65 * 1024, ' '));
         anbieten(archiv(e));
       },
       keinProgramm},
      {"../x", [&] { anbieten(archiv(mit({test::datei("../x")}))); }, offen},
      {"/etc/x", [&] { anbieten(archiv(mit({test::datei("/etc/x")}))); }, offen},
      {"a link to /", [&] { anbieten(archiv(mit({test::verweis("neu/share/wurzel", "/")}))); }, offen},
      {"a link to ../..", [&] { anbieten(archiv(mit({test::verweis("neu/share/oben", "../..")}))); }, offen},
      {"a link out of its tree into a sibling",
       [&] { anbieten(archiv(mit({test::ordner("anderes/"), test::verweis("neu/share/x", "../../anderes")}))); }, offen},
      {"a hard link out", [&] { anbieten(archiv(mit({test::hart("neu/share/passwd", "/etc/passwd")}))); }, offen},
      {"a FIFO", [&] { anbieten(archiv(mit({test::eintrag("neu/share/rohr", ArchivEintrag::Art::fifo)}))); }, offen},
      {"a setuid file",
       [&] {
         auto e = test::datei("neu/bin/hilfe", "#!/bin/sh\n");
         e.modus = 04755;
         anbieten(archiv(mit({e})));
       },
       offen},
      {"broken xz", [&] { anbieten(std::string("\xFD" "7zXZ\0\0", 6) + std::string(500, 'k')); }, offen},
  };
  for (const auto& fall : faelle) {
    fall.anbieten();
    Updates u(einstellungen());
    const auto fehler = installieren(u);
    EXPECT_EQ(fehler.value_or("").substr(0, fall.text.size()), fall.text) << fall.was;
    EXPECT_EQ(test::baum(wurzel_), vorher_) << fall.was;
    EXPECT_EQ(neben(), (std::vector<std::string>{"vyn-remote"})) << fall.was;
    EXPECT_TRUE(neustart_->schritte.empty()) << fall.was;
    EXPECT_NE(protokoll().find("Update abgelehnt: " + fehler.value_or("-")), std::string::npos) << fall.was;
  }
}

TEST_F(UpdatesInstallieren, AFailedSwapOrRestartLeavesTheOldTreeWhole) {
  anbieten(archiv(baumEintraege("neu", "2.0")));
  auto e = einstellungen();
  e.tauschen = [](const std::filesystem::path&, const std::filesystem::path&, std::error_code& fehler) {
    fehler = std::make_error_code(std::errc::cross_device_link);
    return false;
  };
  Updates u(e);
  EXPECT_EQ(installieren(u).value_or("").rfind("Das Programm ließ sich nicht ersetzen: ", 0), 0u);
  EXPECT_EQ(test::baum(wurzel_), vorher_);
  EXPECT_EQ(neben(), (std::vector<std::string>{"vyn-remote"}));
  EXPECT_TRUE(neustart_->schritte.empty());

  neustart_->startGelingt = false;
  Updates v(einstellungen());
  EXPECT_EQ(installieren(v).value_or("").rfind("Das Programm ließ sich nicht ersetzen: ", 0), 0u);
  EXPECT_EQ(test::baum(wurzel_), vorher_);
  EXPECT_EQ(neben(), (std::vector<std::string>{"vyn-remote"}));
  zeit_.schleife().abarbeiten();
  EXPECT_EQ(neustart_->schritte, (std::vector<std::string>{"starten"}));  // tried, never ended
}

TEST_F(UpdatesInstallieren, OnlyATreeTheProgramOwnsAloneIsReplaced) {
  std::filesystem::create_directories(wurzel_ / "lib");
  const auto vorher = test::baum(wurzel_);
  anbieten(archiv(baumEintraege("neu", "2.0")));
  Updates u(einstellungen());
  EXPECT_EQ(installieren(u),
            "Keine Schreibrechte im Programmordner. Bitte das Update von vynwerk.de von Hand installieren.");
  EXPECT_EQ(test::baum(wurzel_), vorher);
}

TEST_F(UpdatesInstallieren, ASecondInstallDuringOneIsRefused) {
  anbieten(archiv(baumEintraege("neu", "2.0")));
  auto e = einstellungen();
  std::atomic<bool> imTausch{false};
  std::promise<void> weiter;
  auto weiterZukunft = weiter.get_future().share();
  e.tauschen = [&](const std::filesystem::path& a, const std::filesystem::path& b, std::error_code& f) {
    imTausch = true;
    zeit_.schleife().posten([] {});
    weiterZukunft.wait();
    return Updates::tauschen(a, b, f);
  };
  Updates u(e);
  auto erster = nebenher([&] { return u.installieren(); });
  ASSERT_TRUE(zeit_.schleife().abarbeitenBis([&] { return imTausch.load(); }, 60s));
  EXPECT_EQ(aufArbeiter([&] { return u.ersetzen(wurzel_ / "egal.tar.xz"); }), "Die Installation läuft schon.");
  weiter.set_value();
  warteAuf(erster);
  EXPECT_EQ(erster.get(), std::nullopt);
}

TEST_F(UpdatesInstallieren, TheRealRelaunchStartsTheNewTreesProgram) {
  const auto marke = eltern_.parent_path() / ("marke-" + std::to_string(::getpid()));
  anbieten(archiv(baumEintraege("neu", "2.0", marke)));
  bool beendet = false;
  test::Ersetzt<Neustart> echt(prozessNeustart([&] { beendet = true; }));
  Updates u(einstellungen());
  ASSERT_EQ(installieren(u), std::nullopt);
  zeit_.schleife().abarbeiten();
  EXPECT_TRUE(beendet);
  for (int i = 0; i < 100 && !std::filesystem::exists(marke); ++i) std::this_thread::sleep_for(100ms);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(test::dateiLesen(marke), "2.0\n");
}

}  // namespace
}  // namespace vyn
