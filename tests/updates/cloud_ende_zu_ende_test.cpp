// A cloud user's login end to end: the real host service in this process with its real session on a
// private Xvfb display, the real relay program on loopback, and the cloud played by an HTTPS server on
// loopback. The host is linked to that cloud through the cloud link's own pairing; a helper of this
// program then logs in through the relay with an access token instead of a password. One test CA signs
// the relay's and the cloud's certificates, and "serverCA" names it, as a self-hosted setup does.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "basis/ausweis.h"
#include "basis/kanal.h"
#include "basis/protokoll.h"
#include "dienst/dienst.h"
#include "ende_zu_ende.h"
#include "helfer/helfer.h"
#include "helfer/helfer_relais.h"
#include "https_testserver.h"
#include "plattform/datei.h"
#include "plattform/hauptschleife.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/webzugang.h"
#include "test_betrachter.h"
#include "testordner.h"
#include "updates/cloud_modul.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::laufenBis;

constexpr int breite = 800;
constexpr int hoehe = 600;
constexpr auto grenze = test::EndeZuEnde::grenze;
constexpr const char* cloudHost = "cloud.vyn.test";
constexpr const char* modulSchluessel = "mk-ende-zu-ende-5517";
constexpr const char* gueltigerAusweis = "ausweis-anna-0c41f2";

// The cloud instance: it pairs with any code, takes every report, and knows one token, Anna's, which
// it vouches for whenever it is asked (using it once is the host's rule, not the cloud's).
class Cloud final {
 public:
  explicit Cloud(const test::TestCA& ca)
      : server_(ca, {cloudHost}, [this](const test::HttpAnfrage& a) { return beantworten(a); }) {}

  void modulSetzen(std::string modul) {
    std::scoped_lock lock(sperre_);
    modul_ = std::move(modul);
  }
  std::vector<std::string> verbindenZu() const { return server_.verbindenZu(); }
  // The token checks asked so far.
  std::vector<test::HttpAnfrage> ausweisAnfragen() const {
    std::vector<test::HttpAnfrage> aus;
    for (auto& a : server_.anfragen()) {
      if (a.ziel == "/api/kern/ausweis") aus.push_back(std::move(a));
    }
    return aus;
  }

 private:
  test::HttpAntwort beantworten(const test::HttpAnfrage& a) {
    if (a.ziel == "/api/kern/verknuepfen") {
      return test::HttpAntwort::text(
          200, json{{"modul_schluessel", modulSchluessel},
                    {"kern", {{"basis", std::string("https://") + cloudHost}, {"instanz", "inst-ende"}}}}
                   .dump());
    }
    if (a.ziel == "/api/kern/melden") return test::HttpAntwort::text(204, "");
    if (a.ziel != "/api/kern/ausweis") return test::HttpAntwort::text(404, "");
    const auto anfrage = json::parse(a.koerper, nullptr, false);
    if (a.kopfWert("X-VYN-Modul-Schluessel") != modulSchluessel || !anfrage.is_object() ||
        anfrage.find("ausweis") == anfrage.end() || *anfrage.find("ausweis") != gueltigerAusweis) {
      return test::HttpAntwort::text(401, R"({"fehler":"ausweis"})");
    }
    std::scoped_lock lock(sperre_);
    const auto jetzt = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return test::HttpAntwort::text(200, json{{"ausweis",
                                              {{"modul", modul_},
                                               {"instanz", "inst-ende"},
                                               {"exp", jetzt.count() + 3600},
                                               {"rolle", "verwalter"},
                                               {"name", "Anna"}}}}
                                             .dump());
  }

  std::mutex sperre_;
  std::string modul_;
  test::HttpsTestServer server_;
};

class CloudEndeZuEnde : public testing::Test {
 protected:
  static inline test::EndeZuEnde umgebung;
  static inline std::unique_ptr<test::TestCA> ca;
  static inline std::unique_ptr<Cloud> cloud;

  static void SetUpTestSuite() {
    ca = std::make_unique<test::TestCA>("VYN Cloud-Test-CA");
    const auto relais = ca->dateienAusstellen({"localhost", "127.0.0.1"}, test::wurzel(), "relais");
    ASSERT_TRUE(umgebung.starten(breite, hoehe, relais, VYN_RELAIS_PROGRAMM));
    cloud = std::make_unique<Cloud>(*ca);
    Webzugang::einsetzen(curlWebzugang(cloud->verbindenZu()));
    // What the program entry installs: the login asks the shared cloud link about tokens.
    Ausweispruefung::einsetzen(cloudAusweispruefung());
  }

  static void TearDownTestSuite() {
    // The cloud link's queued work posts to the main loop: it runs dry while the loop still runs.
    test::neben([] {
      CloudModul::gemeinsam().leeren();
      return true;
    });
    laufenBis([] { return false; }, 100ms);
    Ausweispruefung::einsetzen(nullptr);
    cloud.reset();
    umgebung.beenden();
  }

  void SetUp() override {
    dienst = umgebung.dienst();
    // A token login needs nobody's consent here; a prompt would be a fault, and is declined at once.
    dienst->anfrageAnzeigen = [this](const std::string& name, const std::string&) {
      gefragt.push_back(name);
      Hauptschleife::gemeinsam().posten([d = dienst] { d->anfrageBeantworten(false); });
    };
    test::EndeZuEnde::starten(*dienst);
    cloud->modulSetzen("vyn-remote-" + dienst->id());
  }

  void TearDown() override { test::EndeZuEnde::beenden(dienst); }

  // Logs in on `v` with a token and no password.
  static HelferErgebnis mitAusweis(std::shared_ptr<Verbindung> v, std::string ausweis, std::string id) {
    return Helfer::anmelden(v,
                            Helfer::Angaben{.passwort = "", .anzeigename = "Hans", .eigeneId = "111222333",
                                            .design = "vyn", .adresse = "Internet", .ausweis = std::move(ausweis)},
                            id);
  }
  HelferErgebnis ueberRelais(std::string ausweis) {
    return test::neben([adresse = umgebung.relaisAdresse(), id = dienst->id(), ausweis = std::move(ausweis)] {
      auto zugang = Helfer::zu(adresse, id);
      if (!zugang.kanal) {
        HelferErgebnis e;
        e.fehler = "zu: " + zugang.grund.value_or("?");
        return e;
      }
      return mitAusweis(Verbindung::erstellen(std::move(zugang.kanal), true), ausweis, id);
    });
  }

  std::string protokoll() {
    Protokoll::leeren();
    return ganzLesen(Protokoll::datei()).value_or("");
  }

  std::shared_ptr<Dienst> dienst;
  std::vector<std::string> gefragt;
};

TEST_F(CloudEndeZuEnde, ALinkedHostTakesACloudUserThroughTheRelayOnceAndNeverOnTheLan) {
  auto& modul = CloudModul::gemeinsam();
  const auto link = test::neben([&] { return modul.verknuepfen(cloudHost, "KOPPL-5566"); });
  ASSERT_EQ(link, std::make_pair(true, std::string())) << protokoll();
  ASSERT_TRUE(laufenBis([&] { return modul.zustand()["verknuepft"] == true; }, grenze));

  // Anna's token: the session's hello comes without anyone asked at the host.
  auto e = ueberRelais(gueltigerAusweis);
  ASSERT_EQ(e.fehler, std::nullopt) << protokoll();
  ASSERT_TRUE(e.v);
  ASSERT_EQ(e.monitore.size(), 1u);
  EXPECT_EQ(e.monitore[0].value("breite", 0), breite);
  EXPECT_EQ(e.monitore[0].value("hoehe", 0), hoehe);
  EXPECT_TRUE(laufenBis([&] { return dienst->sitzungName() == std::optional<std::string>("Anna (VYN Cloud)"); },
                        grenze))
      << dienst->sitzungName().value_or("(keine Sitzung)");
  EXPECT_TRUE(gefragt.empty()) << gefragt.front();
  EXPECT_NE(protokoll().find("VYN Cloud: Ausweis von Anna angenommen"), std::string::npos) << protokoll();
  auto pruefungen = cloud->ausweisAnfragen();
  ASSERT_EQ(pruefungen.size(), 1u);
  EXPECT_EQ(json::parse(pruefungen[0].koerper), (json{{"ausweis", gueltigerAusweis}}));
  EXPECT_EQ(pruefungen[0].kopfWert("X-VYN-Modul-Schluessel"), modulSchluessel);

  // The session is a real one: pictures come once the helper asks, and it ends when the helper leaves.
  test::TestBetrachter betrachter(e.v);
  ASSERT_TRUE(betrachter.einstellen({}));
  EXPECT_TRUE(laufenBis([&] { return !betrachter.bilder().empty(); }, grenze));
  ASSERT_TRUE(betrachter.ende());
  EXPECT_TRUE(betrachter.warteAufEnde(grenze));
  ASSERT_TRUE(laufenBis([&] { return !dienst->sitzung(); }, grenze));

  // The same token again is used up: refused without asking the cloud.
  const auto wieder = ueberRelais(gueltigerAusweis);
  EXPECT_EQ(wieder.fehler, std::optional<std::string>("ausweis"));
  EXPECT_EQ(cloud->ausweisAnfragen().size(), 1u);

  // On the LAN a token is never taken, and the cloud is not asked.
  const auto lan = test::neben([id = dienst->id(), port = dienst->lanPort()] {
    auto kanal = Kanal::tcp("127.0.0.1", port);
    if (!kanal->starten(5s)) {
      HelferErgebnis e;
      e.fehler = "nicht gestartet";
      return e;
    }
    return mitAusweis(Verbindung::erstellen(std::move(kanal), false), "ausweis-lan-77", id);
  });
  EXPECT_EQ(lan.fehler, std::optional<std::string>("ausweis"));
  EXPECT_EQ(cloud->ausweisAnfragen().size(), 1u);
  EXPECT_TRUE(gefragt.empty());
  // Neither refusal let anyone in.
  EXPECT_FALSE(dienst->sitzung());
}

}  // namespace
}  // namespace vyn
