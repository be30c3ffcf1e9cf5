// Connecting as helper, end to end on loopback: the real host service (on free ports) and the real
// relay program (TLS checked against a test CA named by "serverCA"), with the keychain of the test
// session's Secret Service. Each case checks the page's answer, the favourites and the keychain.
#include "helfer/verbindungsaufbau.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "basis/kennung.h"
#include "basis/protokoll.h"
#include "basis/schluesselbund.h"
#include "dienst/dienst.h"
#include "dienst/sitzungen.h"
#include "dienst_hilfe.h"
#include "plattform/datei.h"
#include "secret_eintraege.h"
#include "sitzungsattrappe.h"
#include "relais_klient.h"
#include "tls_pruefstelle.h"
#include "testordner.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

// A TCP port on loopback that nobody listens on.
std::uint16_t freierPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t laenge = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &laenge);
  ::close(fd);
  return ntohs(a.sin_port);
}

class Verbinden : public test::DienstUmgebung {
 protected:
  void SetUp() override {
    if (!test::wegwerfSchluesselbund()) GTEST_SKIP() << "only inside scripts/umgebung (throw-away keyring)";
    echteGeheimnisse_.emplace(secretServiceGeheimnisse());
    zert = test::testZertifikateErzeugen(test::wurzel() / "verbinden-tls");
    ASSERT_TRUE(zert);
    vorgaben->setzen("serverCA", zert->ca.string());
    relaisStarten();
    daten.emplace();
    // The settings file outlives a case when the cases share a process.
    daten->setzen("favoriten", json::array());
  }

  void TearDown() override {
    if (dienst) dienst->stoppen();
    if (relais) relais->beenden();
  }

  void relaisStarten() {
    relais = std::make_unique<test::RelaisProzess>();
    const auto datenbank = test::wurzel() / "verbinden.sqlite";
    ASSERT_TRUE(relais->starten(VYN_RELAIS_PROGRAMM,
                                {"--zertifikat", zert->zertifikat.string(), "--schluessel", zert->schluessel.string(),
                                 "--datenbank", datenbank.string(), "--adresse", "127.0.0.1", "--port", "0"}));
    relaisAdresse = "localhost:" + std::to_string(relais->port());
  }

  // The host: a service on free ports with a fixed password, registered at the relay when asked.
  Dienst& host(bool amRelais) {
    Dienst::Testwerte werte;
    werte.mitRelais = amRelais;
    werte.relaisAdresse = relaisAdresse;
    werte.rechnername = "Buero";
    werte.schluesselbundDienst = "test.verbinden." + std::to_string(::getpid());
    // Its own ID per process: the cases run side by side on one keyring and file passwords by ID.
    vorgaben->setzen("idVersuch", 1 + ::getpid() % 100000);
    auto& d = machen(werte);
    d.starten();
    d.festesPasswortSetzen("sonne42");
    if (amRelais) {
      EXPECT_TRUE(laufenBis([&] { return d.server() == "verbunden"; })) << d.server();
    }
    return d;
  }

  // Where the routes go: the host's ports; no LAN search unless asked for.
  Verbindungsaufbau::Wege wege(bool suche) const {
    Verbindungsaufbau::Wege w;
    w.port = dienst ? dienst->lanPort() : freierPort();
    w.suchPort = dienst ? dienst->suchPort() : freierPort();
    w.suchZiele = suche ? std::vector<std::uint32_t>{INADDR_LOOPBACK} : std::vector<std::uint32_t>{};
    return w;
  }

  // Runs the main loop with the clock moving no faster than real time, until `fertig` holds. A faster
  // clock would let the time limits of a TLS start or a relay answer run out while a loaded machine
  // (a sanitizer build, many tests at once) is still doing the real work.
  bool laufenBis(const std::function<bool()>& fertig) {
    const auto ende = std::chrono::steady_clock::now() + 60s;
    while (!fertig()) {
      if (std::chrono::steady_clock::now() >= ende) return false;
      zeit.vorstellen(10ms);
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  // One request through all three stages; the page's answer. A success closes the connection at once,
  // as a viewer that ends would.
  json verbinden(const std::string& ziel, const std::string& passwort, const Verbindungsaufbau::Wege& w,
                 bool merken = true, std::string eigeneId = "111222333") {
    auto anfrage = Verbindungsaufbau::anfrage(*daten, ziel, passwort, merken, std::move(eigeneId), relaisAdresse);
    std::optional<json> antwort;
    Verbindungsaufbau::starten(
        *daten, anfrage, [&](const json& a) { antwort = a; },
        [&](HelferErgebnis e) {
          erfolg = e;
          e.v->schliessen();
          antwort = json{{"ok", true}, {"favoriten", daten->favoriten()}};
        },
        w);
    EXPECT_TRUE(laufenBis([&] { return antwort.has_value(); }));
    return antwort.value_or(json());
  }

  std::optional<std::string> gespeichert(const std::string& id) { return Schluesselbund::lesen("geraet-" + id); }

  void favorit(const std::string& id, json adresse) {
    daten->setzen("favoriten", json::array({{{"id", id}, {"name", "Alt"}, {"typ", "mac"}, {"adresse", adresse}}}));
  }

  std::optional<test::TestZertifikate> zert;
  std::unique_ptr<test::RelaisProzess> relais;
  std::string relaisAdresse;
  std::optional<Daten> daten;
  std::optional<HelferErgebnis> erfolg;
  test::Eingesetzt<Sitzungen> sitzungen{
      std::make_shared<test::Sitzungsattrappe>(Json::text({{"ok", true}, {"rechner", "Buero"}, {"benutzer", "anna"}}))};

 private:
  std::optional<test::Eingesetzt<Geheimnisse>> echteGeheimnisse_;
};

const json fehler(const char* wort) { return {{"ok", false}, {"fehler", wort}}; }
const json fehler(const char* wort, bool ausFavorit) {
  return {{"ok", false}, {"fehler", wort}, {"ausFavorit", ausFavorit}};
}

TEST_F(Verbinden, RefusalsBeforeAnyNetworkWork) {
  // Someone listens where an address target would go: nothing may arrive there.
  const int lauscher = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t laenge = sizeof a;
  ASSERT_EQ(::bind(lauscher, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(lauscher, 4), 0);
  ::getsockname(lauscher, reinterpret_cast<sockaddr*>(&a), &laenge);
  auto w = wege(true);
  w.port = ntohs(a.sin_port);

  struct Fall {
    const char* ziel;
    const char* passwort;
    json antwort;
  };
  const Fall faelle[] = {
      {" 127.0.0.1\t", "", fehler("keinPasswort")},
      {"127.0.0.1", " \t", fehler("keinPasswort")},
      {"111 222 333", "", fehler("eigene")},
      {"111-222-333", "sonne42", fehler("eigene")},
      {"\u0661\u0661\u0661 222 333", "", fehler("eigene")},  // Arabic-Indic digits count by value
      {"12345678", "sonne42", fehler("ungueltig")},
      {"1234567890", "sonne42", fehler("ungueltig")},
      {"123 456 78\u00bd", "sonne42", fehler("ungueltig")},  // a half is no digit of an ID
      {"987 654 321", "", fehler("keinPasswort")},
      {"127.0.0", "sonne42", fehler("ungueltig")},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.ziel);
    EXPECT_EQ(verbinden(fall.ziel, fall.passwort, w), fall.antwort);
  }
  pollfd p{lauscher, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "a refused request opened a connection";
  ::close(lauscher);
  EXPECT_EQ(daten->favoriten(), json::array());
}

TEST_F(Verbinden, ByAddressRecordsTheFavouriteTheKeychainAndTheLog) {
  auto& d = host(false);
  const auto antwort = verbinden("127.0.0.1", " Sonne42 ", wege(false));
  ASSERT_EQ(antwort.value("ok", false), true) << antwort;
  ASSERT_TRUE(erfolg);
  EXPECT_EQ(erfolg->id, d.id());
  EXPECT_EQ(erfolg->name, "Buero");
  EXPECT_EQ(erfolg->typ, "mac");
  EXPECT_EQ(erfolg->benutzer, "anna");
  const auto favoriten = daten->favoriten();
  ASSERT_EQ(favoriten.size(), 1u);
  EXPECT_EQ(favoriten[0]["id"], d.id());
  EXPECT_EQ(favoriten[0]["adresse"], "127.0.0.1");
  EXPECT_EQ(favoriten[0]["name"], "Buero");
  EXPECT_EQ(antwort["favoriten"], favoriten);
  // The trimmed password, under the ID the host announced.
  EXPECT_EQ(gespeichert(d.id()), "Sonne42");
  EXPECT_NE(protokoll().find("Helfer: verbunden mit Buero (" + d.id() + ", mac) über Heimnetz 127.0.0.1"),
            std::string::npos);
  static_cast<void>(Schluesselbund::schreiben("geraet-" + d.id(), std::nullopt));
}

TEST_F(Verbinden, ByIdThroughTheLanSearchInAnySpacingAndWithoutKeepingThePassword) {
  auto& d = host(false);
  const auto id = d.id();
  const std::string gruppen[] = {id.substr(0, 3) + " " + id.substr(3, 3) + " " + id.substr(6),
                                 id.substr(0, 3) + "-" + id.substr(3, 3) + "-" + id.substr(6)};
  for (const auto& ziel : gruppen) {
    SCOPED_TRACE(ziel);
    const auto antwort = verbinden(ziel, "sonne42", wege(true), false);
    EXPECT_EQ(antwort.value("ok", false), true) << antwort;
    EXPECT_EQ(daten->favoriten().at(0).value("adresse", ""), "127.0.0.1");
  }
  EXPECT_EQ(daten->favoriten().size(), 1u);
  EXPECT_EQ(gespeichert(id), std::nullopt);
}

TEST_F(Verbinden, OnlyAtTheRelayKeepsTheStoredAddress) {
  auto& d = host(true);
  favorit(d.id(), "10.1.2.3");
  const auto antwort = verbinden(d.id(), "sonne42", wege(false));
  ASSERT_EQ(antwort.value("ok", false), true) << antwort;
  EXPECT_TRUE(erfolg->v->ueberServer());
  EXPECT_EQ(daten->favoriten().at(0)["adresse"], "10.1.2.3");
  EXPECT_EQ(daten->favoriten().at(0)["geraetename"], "Buero");
  EXPECT_NE(protokoll().find("über VYN-Server"), std::string::npos);

  // Without a favourite the address stays empty, never "Internet".
  daten->setzen("favoriten", json::array());
  ASSERT_EQ(verbinden(d.id(), "sonne42", wege(false)).value("ok", false), true);
  EXPECT_EQ(daten->favoriten().at(0)["adresse"], "");
  static_cast<void>(Schluesselbund::schreiben("geraet-" + d.id(), std::nullopt));
}

TEST_F(Verbinden, TheStoredAddressWhenTheRelayDoesNotKnowTheDevice) {
  auto& d = host(false);
  favorit(d.id(), "127.0.0.1");
  auto antwort = verbinden(d.id(), "sonne42", wege(false));
  ASSERT_EQ(antwort.value("ok", false), true) << antwort;
  EXPECT_NE(protokoll().find("(" + d.id() + ", mac) über Heimnetz 127.0.0.1"), std::string::npos);
  EXPECT_EQ(daten->favoriten().at(0)["adresse"], "127.0.0.1");

  // Nobody at the stored address: the relay's answer stands.
  auto w = wege(false);
  w.port = freierPort();
  favorit(d.id(), "127.0.0.1");
  EXPECT_EQ(verbinden(d.id(), "sonne42", w), fehler("offline", false));
  static_cast<void>(Schluesselbund::schreiben("geraet-" + d.id(), std::nullopt));
}

TEST_F(Verbinden, TheStoredAddressOfAnotherDeviceNeverGetsTheLogin) {
  auto& d = host(false);
  favorit("987654321", "127.0.0.1");
  static_cast<void>(Schluesselbund::schreiben("geraet-987654321", "gespeichert"));
  EXPECT_EQ(verbinden("987654321", "", wege(false)), fehler("offline", true));
  EXPECT_EQ(gespeichert("987654321"), "gespeichert");
  EXPECT_EQ(gespeichert(d.id()), std::nullopt);
  EXPECT_FALSE(daten->favoriten().at(0).contains("zuletzt"));
  EXPECT_EQ(protokoll().find("Anfrage von"), std::string::npos);
  EXPECT_FALSE(d.fehler().gesperrt());
  static_cast<void>(Schluesselbund::schreiben("geraet-987654321", std::nullopt));
}

TEST_F(Verbinden, AStoredPasswordThatNoLongerFitsStaysAndIsReported) {
  auto& d = host(false);
  favorit(d.id(), "127.0.0.1");
  static_cast<void>(Schluesselbund::schreiben("geraet-" + d.id(), "veraltet"));
  EXPECT_EQ(verbinden(d.id(), " ", wege(false)), fehler("passwort", true));
  EXPECT_EQ(gespeichert(d.id()), "veraltet");
  EXPECT_FALSE(daten->favoriten().at(0).contains("zuletzt"));

  // The stored one that fits logs in and is not written again.
  static_cast<void>(Schluesselbund::schreiben("geraet-" + d.id(), "sonne42"));
  ASSERT_EQ(verbinden(d.id(), "", wege(false)).value("ok", false), true);
  EXPECT_EQ(test::secretEintraege(Schluesselbund::standardDienst, "geraet-" + d.id()).size(), 1u);
  EXPECT_EQ(gespeichert(d.id()), "sonne42");
  static_cast<void>(Schluesselbund::schreiben("geraet-" + d.id(), std::nullopt));
}

TEST_F(Verbinden, TheHostsRefusalsReachThePage) {
  auto& d = host(false);
  // Declined at the prompt: the device password, no fixed one.
  d.anfrageAnzeigen = [&](const std::string&, const std::string&) {
    Hauptschleife::gemeinsam().posten([&] { d.anfrageBeantworten(false); });
  };
  EXPECT_EQ(verbinden("127.0.0.1", d.passwort(), wege(false)), fehler("nein", false));

  // Busy: a session runs (this helper's first connection stays open).
  std::shared_ptr<Verbindung> erste;
  {
    auto anfrage = Verbindungsaufbau::anfrage(*daten, "127.0.0.1", "sonne42", true, "111222333", relaisAdresse);
    bool fertig = false;
    Verbindungsaufbau::starten(*daten, anfrage, [&](const json&) { fertig = true; },
                               [&](HelferErgebnis e) {
                                 erste = e.v;
                                 fertig = true;
                               }, wege(false));
    ASSERT_TRUE(laufenBis([&] { return fertig; }));
    ASSERT_TRUE(erste);
  }
  EXPECT_EQ(verbinden("127.0.0.1", "sonne42", wege(false)), fehler("belegt", false));
  erste->schliessen();
  ASSERT_TRUE(laufenBis([&] { return !d.sitzung(); }));

  // Remote access switched off.
  d.erlauben.setzen(false);
  EXPECT_EQ(verbinden("127.0.0.1", "sonne42", wege(false)), fehler("aus", false));
  static_cast<void>(Schluesselbund::schreiben("geraet-" + d.id(), std::nullopt));
}

TEST_F(Verbinden, UnreachableAddressAndRelay) {
  EXPECT_EQ(verbinden("127.0.0.1", "sonne42", wege(false)), fehler("nichtErreichbar", false));
  relais->beenden();
  // An ID no other case files a password for: the cases share one keyring while they run side by side.
  EXPECT_EQ(verbinden("987654320", "sonne42", wege(false)), fehler("server", false));
  EXPECT_EQ(daten->favoriten(), json::array());
  EXPECT_EQ(gespeichert("987654320"), std::nullopt);
}

// What the person waiting sees: every step of a request on the main thread as soon as it is known,
// all before the answer. One host and one relay serve the cases in their order; the relay stops for
// the last two.
TEST_F(Verbinden, EachStepReachesThePageAsSoonAsItIsKnown) {
  using S = Verbindungsaufbau::Schritt;
  struct Fall {
    const char* wie;
    std::function<void()> vorher;
    std::function<std::string()> ziel;
    bool suche;
    std::function<std::vector<S>()> schritte;
    std::function<json()> antwort;
    // Whether the relay may have been asked besides: the stored address's connection wins only when it
    // is up by the end of the search, which on a loaded machine it need not be; the relay is then asked
    // and the stored address stays the way that logs in.
    bool serverDarf = false;
  };
  Dienst* d = nullptr;
  // Whether the page had heard that the other side has the request when the host asked its user.
  std::optional<bool> wartenGemeldet;
  std::vector<S> schritte;
  const auto fragen = [&](const std::string&, const std::string&) {
    wartenGemeldet = std::find(schritte.begin(), schritte.end(), S{"anmeldung", "warten"}) != schritte.end();
    Hauptschleife::gemeinsam().posten([&] { d->anfrageBeantworten(true); });
  };
  const Fall faelle[] = {
      {"not on the home network, and the relay knows no such device", [] {}, [] { return std::string("987654321"); },
       true,
       [] {
         return std::vector<S>{{"heimnetz", "suche"}, {"heimnetz", "nichtGefunden"}, {"server", "frage"},
                               {"server", "unbekannt"}};
       },
       [] { return fehler("offline", false); }},
      {"found on the home network, then waiting for the other side's answer",
       [&] {
         d = &host(false);
         d->anfrageAnzeigen = fragen;
       },
       [&] { return d->id(); }, true,
       [] { return std::vector<S>{{"heimnetz", "suche"}, {"heimnetz", "gefunden", "127.0.0.1"}, {"anmeldung", "warten"}}; },
       [] { return json{{"ok", true}}; }},
      {"a favourite's stored address is tried at once: the unreachable relay is never waited for",
       [&] {
         relais->beenden();
         favorit(d->id(), "127.0.0.1");
       },
       [&] { return d->id(); }, false,
       [] {
         return std::vector<S>{{"adresse", "versuche", "127.0.0.1"}, {"heimnetz", "suche"}, {"heimnetz", "nichtGefunden"},
                               {"anmeldung", "warten"}};
       },
       [] { return json{{"ok", true}}; }, true},
      {"not on the home network, and no relay", [&] { daten->setzen("favoriten", json::array()); },
       [] { return std::string("987654321"); }, true,
       [] {
         return std::vector<S>{{"heimnetz", "suche"}, {"heimnetz", "nichtGefunden"}, {"server", "frage"},
                               {"server", "nichtErreichbar"}};
       },
       [] { return fehler("server", false); }},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.wie);
    fall.vorher();
    schritte.clear();
    wartenGemeldet.reset();
    std::optional<json> antwort;
    std::vector<S> vorDerAntwort;
    const auto ziel = fall.ziel();
    auto anfrage = Verbindungsaufbau::anfrage(*daten, ziel, d ? d->passwort() : "sonne42", false, "111222333",
                                              relaisAdresse);
    Verbindungsaufbau::starten(
        *daten, anfrage,
        [&](const json& a) {
          vorDerAntwort = schritte;
          antwort = a;
        },
        [&](HelferErgebnis e) {
          vorDerAntwort = schritte;
          e.v->schliessen();
          antwort = json{{"ok", true}};
        },
        wege(fall.suche), [&](const S& s) { schritte.push_back(s); });
    ASSERT_TRUE(laufenBis([&] { return antwort.has_value(); }));
    EXPECT_EQ(*antwort, fall.antwort());
    EXPECT_EQ(schritte, vorDerAntwort) << "a step came after the answer";
    if (fall.serverDarf) {
      std::erase_if(vorDerAntwort, [](const S& s) { return s.weg == "server"; });
    }
    EXPECT_EQ(vorDerAntwort, fall.schritte());
    if (d && fall.antwort().value("ok", false)) {
      EXPECT_EQ(wartenGemeldet, true) << "the host asked its user before the page heard that it waits";
      ASSERT_TRUE(laufenBis([&] { return !d->sitzung(); }));
    }
  }
}

}  // namespace
}  // namespace vyn
