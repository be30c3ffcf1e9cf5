// The packing script end to end: it packs this build's install tree and signs the record with a key
// made here, and the updater downloads, verifies and installs exactly that over an older tree.
#include <gtest/gtest.h>

#include <fstream>

#include "baum.h"
#include "plattform/test/test_neustart.h"
#include "update_umgebung.h"
#include "updates/updates.h"
#include "updates/vyn_server.h"
#include "vyn/bau.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

class UpdatePaket : public test::UpdateUmgebung {};

TEST_F(UpdatePaket, AnArchiveMadeByTheScriptInstallsOverAnOlderTree) {
  const auto ordner = test::wurzel() / "paket";
  std::filesystem::create_directories(ordner);
  std::ofstream(ordner / "privat.pem") << paar_.privatPem();
  const std::string name = std::string(bau::produkt) + "-" + std::string(bau::version) + ".tar.xz";
  const std::string adresse = "https://" + VYNServer::webHost() + "/dl/" + name;
  const std::string befehl = "'" VYN_QUELLE "/scripts/update-paket' '" VYN_BAU "' '" + (ordner / "privat.pem").string() +
                             "' '" + adresse + "' '" + ordner.string() + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(befehl.c_str()), 0);
  hersteller_.antwortSetzen(nlohmann::json::parse(test::dateiLesen(ordner / "antwort.json")));
  hersteller_.dateiSetzen("/dl/" + name, test::HttpAntwort::text(200, test::dateiLesen(ordner / name)));

  const auto wurzel = test::wurzel() / "installiert \"alt\"" / "vyn-remote";
  std::filesystem::create_directories(wurzel / "bin");
  std::filesystem::create_directories(wurzel / "share" / "vyn-remote");
  std::ofstream(wurzel / "bin" / "vyn-remote") << "#!/bin/sh\n";
  std::ofstream(wurzel / "share" / "vyn-remote" / "programm.json")
      << nlohmann::json{{"kennung", std::string(bau::anwendungsId)}, {"version", "0.0.1"}}.dump();
  const auto neustart = std::make_shared<TestNeustart>();
  test::Ersetzt<Neustart> neustartDa(neustart);

  Updates::Einstellungen e;
  e.version = "0.0.1";
  e.programm = wurzel / "bin" / "vyn-remote";
  e.ladeOrdner = test::wurzel() / "paket-laden";
  e.hoechstgroesse = bau::updateHoechstgroesse;
  e.pause = 0ms;
  e.papierkorb = false;
  Updates u(e);
  ASSERT_EQ(aufArbeiter([&] { return u.installieren(); }), std::nullopt);
  EXPECT_EQ(test::dateiLesen(wurzel / "bin" / "vyn-remote"), test::dateiLesen(VYN_BAU "/src/fenster/vyn-remote"));
  EXPECT_EQ(::access((wurzel / "bin" / "vyn-remote").c_str(), X_OK), 0);
  EXPECT_EQ(nlohmann::json::parse(test::dateiLesen(wurzel / "share" / "vyn-remote" / "programm.json")),
            (nlohmann::json{{"kennung", std::string(bau::anwendungsId)}, {"version", std::string(bau::version)}}));
  EXPECT_TRUE(std::filesystem::exists(wurzel / "share" / "vyn-remote" / "ui"));
  EXPECT_EQ(neustart->gestartet, (std::vector<std::filesystem::path>{wurzel / "bin" / "vyn-remote"}));
}

}  // namespace
}  // namespace vyn
