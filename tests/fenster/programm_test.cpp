// The real program: vyn-remote started on a private Xvfb display, with the real relay on loopback, a
// logind stand-in on a private system bus and a session bus of its own whose throw-away keyring holds
// a fixed password. A helper of this program finds it by LAN search and through the relay, logs in
// with the fixed password, gets the session's hello and ends the session again.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "basis/anmeldung.h"
#include "basis/loslassen.h"
#include "basis/json.h"
#include "basis/heimnetz.h"
#include "basis/kanal.h"
#include "basis/rechner.h"
#include "basis/schluesselbund.h"
#include "helfer/helfer.h"
#include "helfer/helfer_relais.h"
#include "logind_attrappe.h"
#include "programm_prozess.h"
#include "plattform/datei.h"
#include "plattform/geheimnisse.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/vorgaben.h"
#include "relais_klient.h"
#include "statusbereich.h"
#include "testordner.h"
#include "xvfb.h"
#include "warten_bis.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

using test::warteBis;

// Whether this machine's host ports are free, so the program can take them.
bool portFrei(int art, std::uint16_t port) {
  const int fd = ::socket(AF_INET, art | SOCK_CLOEXEC, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(port);
  adresse.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool frei = ::bind(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) == 0;
  ::close(fd);
  return frei;
}

TEST(Programm, AHelperFindsTheHostOnTheLanAndThroughTheRelayAndEndsItsSessions) {
  // Before anything in this process uses the session bus: the keyring is this test's own.
  const auto heim = test::wurzel() / "programm-heim";
  std::filesystem::create_directories(heim / "schluesselbund");
  test::Statusbereich bus((heim / "schluesselbund").string());
  ASSERT_TRUE(bus.bereit());
  if (!portFrei(SOCK_STREAM, Heimnetz::verbindungsPort) || !portFrei(SOCK_DGRAM, Heimnetz::suchPort)) {
    GTEST_SKIP() << "TCP 47810 or UDP 47811 is taken on this machine";
  }
  const auto alteGeheimnisse = Geheimnisse::einsetzen(secretServiceGeheimnisse());
  const auto alterNetzzugang = Netzzugang::einsetzen(linuxNetzzugang());
  const std::string fest = "Unbeaufsichtigt-7";
  ASSERT_TRUE(Schluesselbund::schreiben("festesPasswort", fest));

  auto zert = test::testZertifikateErzeugen(test::wurzel() / "programm-tls");
  ASSERT_TRUE(zert);
  test::RelaisProzess relais;
  ASSERT_TRUE(relais.starten(VYN_RELAIS_PROGRAMM,
                             {"--zertifikat", zert->zertifikat.string(), "--schluessel", zert->schluessel.string(),
                              "--datenbank", (test::wurzel() / "programm.sqlite").string(), "--adresse", "127.0.0.1",
                              "--port", "0"}));
  const std::string relaisAdresse = "localhost:" + std::to_string(relais.port());
  Vorgaben::gemeinsam().setzen("serverCA", zert->ca.string());

  test::PrivatesXvfb xvfb(800, 600);
  ASSERT_TRUE(xvfb.laeuft());
  test::LogindAttrappe logind;
  ASSERT_TRUE(logind.bereit());

  const auto konfiguration = heim / "konfiguration";
  const auto daten = heim / "daten";
  std::filesystem::create_directories(konfiguration / "VYN Remote macOS");
  std::ofstream(konfiguration / "VYN Remote macOS" / "vorgaben.json")
      << Json::text(json{{"server", relaisAdresse}, {"serverCA", zert->ca.string()}});

  test::ProgrammProzess programm;
  // Nobody looks at the private display: the program shows ID and password on its output.
  ASSERT_TRUE(programm.starten(VYN_REMOTE_PROGRAMM, {"--im-terminal"},
                               {"DISPLAY=" + xvfb.name(), "HOME=" + heim.string(),
                                "XDG_CONFIG_HOME=" + konfiguration.string(), "XDG_DATA_HOME=" + daten.string(),
                                "DBUS_SYSTEM_BUS_ADDRESS=" + logind.adresse(),
                                "DBUS_SESSION_BUS_ADDRESS=" + bus.adresse(), "NO_AT_BRIDGE=1"}));
  // In the program's language, which follows the environment's here.
  const std::regex zeile("VYN Remote: ID (\\d{3}) (\\d{3}) (\\d{3}), (?:Passwort|password) [a-z2-9]{6}\n");
  std::string id;
  ASSERT_TRUE(warteBis([&] {
    const auto text = programm.ausgabe();
    std::smatch treffer;
    if (!std::regex_search(text, treffer, zeile)) return false;
    id = std::string(treffer[1]) + std::string(treffer[2]) + std::string(treffer[3]);
    return true;
  })) << programm.ausgabe();
  const auto log = daten / "VYN Remote macOS" / "sitzung.log";
  const auto logEnthaelt = [&](const std::string& text) {
    return warteBis([&] { return ganzLesen(log).value_or("").find(text) != std::string::npos; });
  };

  // Unattended access is set up, so the machine is kept awake.
  EXPECT_TRUE(logEnthaelt("Mac bleibt wach (Fernzugriff an)"));
  EXPECT_EQ(logind.anfrage(), "idle|VYN Remote|VYN Remote: Fernzugriff an|block");

  const Helfer::Angaben angaben{fest, "Hans", "111222333", "vyn", "127.0.0.1"};
  const auto anzeige = Anmeldung{"Hans", Rechner::name(), false}.anzeige();

  // On the LAN: the search finds it, the login passes, the session says hello and ends on message 40.
  auto fund = Helfer::suchen(id, 5000, std::vector<std::uint32_t>{INADDR_LOOPBACK});
  ASSERT_TRUE(fund) << ganzLesen(log).value_or("");
  EXPECT_EQ(fund->adresse, "127.0.0.1");
  EXPECT_EQ(fund->typ, "mac");
  EXPECT_EQ(fund->name, Rechner::name());
  {
    auto kanal = Kanal::tcp(fund->adresse, Heimnetz::verbindungsPort);
    ASSERT_TRUE(kanal->starten(10s));
    auto e = Helfer::anmelden(Verbindung::erstellen(std::move(kanal), false), angaben);
    ASSERT_EQ(e.fehler, std::nullopt);
    EXPECT_EQ(e.id, id);
    ASSERT_EQ(e.monitore.size(), 1u);
    EXPECT_EQ(e.monitore[0].value("breite", 0), 800);
    e.v->senden(NachrichtenArt::sitzungEnde, {});
    e.v->schliessen();
  }
  EXPECT_TRUE(logEnthaelt("Anfrage von " + anzeige + " über Heimnetz (festes Passwort)"));
  EXPECT_TRUE(logEnthaelt("Getrennt von " + anzeige));

  // Through the relay, once the program is registered there.
  ASSERT_TRUE(logEnthaelt("VYN-Server: angemeldet")) << ganzLesen(log).value_or("");
  auto e = Helfer::ueberServer(relaisAdresse, id, fest, "Hans", "111222333", "vyn");
  ASSERT_EQ(e.fehler, std::nullopt);
  EXPECT_EQ(e.adresse, "Internet");
  e.v->senden(NachrichtenArt::sitzungEnde, {});
  e.v->schliessen();
  EXPECT_TRUE(logEnthaelt("Anfrage von " + anzeige + " über VYN-Server (festes Passwort)"));
  EXPECT_TRUE(warteBis([&] {
    const auto text = ganzLesen(log).value_or("");
    std::size_t n = 0;
    for (auto p = text.find("Getrennt von " + anzeige); p != std::string::npos; p = text.find("Getrennt von", p + 1)) ++n;
    return n >= 2;
  }));
  EXPECT_TRUE(programm.laeuft());

  // No sender thread of the helper's connections may outlive the test.
  EXPECT_TRUE(warteBis([] { return !test::senderFadenDa(); }));
  EXPECT_TRUE(Schluesselbund::schreiben("festesPasswort", std::nullopt));
  Vorgaben::gemeinsam().entfernen("serverCA");
  Netzzugang::einsetzen(alterNetzzugang);
  Geheimnisse::einsetzen(alteGeheimnisse);
}

}  // namespace
}  // namespace vyn
