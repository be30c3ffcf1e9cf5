// The relay server against real TLS clients on loopback: registration and its binding, calls and their
// pairing, the refusals, the online query, the limits and malformed clients. Every test also checks
// that no credential it used reached a log line.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "basis/json.h"
#include "basis/krypto.h"
#include "relais/relais.h"
#include "relais_klient.h"
#include "testordner.h"
#include "warten_bis.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using test::TestKlient;
using Art = TestKlient::Art;

bool okWahr(const json& antwort) {
  return antwort.is_object() && antwort.contains("ok") && antwort["ok"].is_boolean() && antwort["ok"].get<bool>();
}

bool okFalsch(const json& antwort) {
  return antwort.is_object() && antwort.contains("ok") && antwort["ok"].is_boolean() && !antwort["ok"].get<bool>();
}

std::string grund(const json& antwort) { return antwort.is_object() ? antwort.value("grund", "") : ""; }

using test::warteBis;

// Runs a relay in-process on its own thread with a fresh test CA, and gives the test blocking clients
// for the roles of host, helper and accepting call channel. The test's thread drives all clients.
class RelaisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto z = test::testZertifikateErzeugen(test::wurzel() / "tls");
    ASSERT_TRUE(z);
    zert = *z;
    kontext = test::klientKontext(zert.ca);
    ASSERT_TRUE(kontext);
    // Per test, so that tests run in one process do not share bindings.
    datenbank = test::wurzel() / (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".sqlite");
  }

  void TearDown() override {
    anhalten();
    for (const auto& zeile : logZeilen())
      for (const auto& g : geheimnisse) EXPECT_EQ(zeile.find(g), std::string::npos) << "Zugangsdaten im Log: " << zeile;
  }

  void starten(const std::function<void(RelaisEinstellungen&)>& anpassen = {}) {
    RelaisEinstellungen e;
    e.adresse = "127.0.0.1";
    e.port = 0;
    e.zertifikat = zert.zertifikat;
    e.schluessel = zert.schluessel;
    e.datenbank = datenbank;
    if (anpassen) anpassen(e);
    std::string fehler;
    relais = Relais::erstellen(
        e,
        [this](const std::string& zeile) {
          std::lock_guard halten(logSperre);
          log.push_back(zeile);
        },
        fehler);
    ASSERT_TRUE(relais) << fehler;
    faden = std::thread([r = relais.get()] { r->laufen(); });
  }

  void anhalten() {
    if (!relais) return;
    relais->stoppen();
    faden.join();
    relais.reset();
  }

  std::vector<std::string> logZeilen() {
    std::lock_guard halten(logSperre);
    return log;
  }

  bool logEnthaelt(const std::string& teil) {
    return warteBis([&] {
      for (const auto& zeile : logZeilen())
        if (zeile.find(teil) != std::string::npos) return true;
      return false;
    });
  }

  // A device credential as devices have them: 64 upper-case hex digits.
  std::string geheim(const std::string& name) {
    auto g = Krypto::hex(Krypto::sha256(alsBytes("geraet " + name)));
    geheimnisse.push_back(g);
    return g;
  }

  TestKlient klient(const std::string& quelle = "") {
    TestKlient k(kontext);
    EXPECT_TRUE(k.verbinden(relais->port(), "VYNR", quelle));
    return k;
  }

  static json da(const std::string& id, const std::string& g) {
    return {{"t", "da"}, {"id", id}, {"geheim", g}, {"programm", "VYN Remote macOS"}, {"version", "0.1.0"}};
  }

  // Sends "da" on a new connection; the connection and the relay's answer.
  std::pair<TestKlient, json> anmelden(const std::string& id, const std::string& g) {
    auto k = klient();
    EXPECT_TRUE(k.schreiben(da(id, g)));
    auto antwort = k.lesen();
    EXPECT_EQ(antwort.art, Art::rahmen);
    return {std::move(k), antwort.wert};
  }

  TestKlient host(const std::string& id, const std::string& g) {
    auto [k, antwort] = anmelden(id, g);
    EXPECT_TRUE(okWahr(antwort)) << antwort;
    return std::move(k);
  }

  // A helper's "zu"; the relay's answer is read later by the caller.
  TestKlient rufen(const std::string& id) {
    auto k = klient();
    EXPECT_TRUE(k.schreiben({{"t", "zu"}, {"id", id}}));
    return k;
  }

  static std::string rufLesen(TestKlient& host) {
    auto ruf = host.lesen();
    EXPECT_EQ(ruf.art, Art::rahmen);
    EXPECT_EQ(ruf.wert.value("t", ""), "ruf") << ruf.wert;
    EXPECT_TRUE(ruf.wert.contains("sitzung") && ruf.wert["sitzung"].is_string()) << ruf.wert;
    return ruf.wert.value("sitzung", "");
  }

  // Sends "annehmen" on a new connection and reads the answer.
  std::pair<TestKlient, json> annehmen(const std::string& token, const std::string& id, const std::string& g) {
    auto k = klient();
    EXPECT_TRUE(k.schreiben({{"t", "annehmen"}, {"sitzung", token}, {"id", id}, {"geheim", g}}));
    auto antwort = k.lesen();
    EXPECT_EQ(antwort.art, Art::rahmen);
    return {std::move(k), antwort.wert};
  }

  std::optional<std::set<std::string>> online(const json& ids) {
    auto k = klient();
    if (!k.schreiben({{"t", "online"}, {"ids", ids}})) return {};
    auto antwort = k.lesen();
    if (antwort.art != Art::rahmen || !okWahr(antwort.wert) || !antwort.wert["online"].is_array()) return {};
    std::set<std::string> ergebnis;
    for (const auto& id : antwort.wert["online"]) ergebnis.insert(id.get<std::string>());
    return ergebnis;
  }

  bool istOnline(const std::string& id) {
    auto liste = online(json::array({id}));
    return liste && liste->contains(id);
  }

  test::TestZertifikate zert;
  std::shared_ptr<SSL_CTX> kontext;
  std::filesystem::path datenbank;
  std::unique_ptr<Relais> relais;
  std::thread faden;
  std::mutex logSperre;
  std::vector<std::string> log;
  std::vector<std::string> geheimnisse;
};

TEST_F(RelaisTest, AnmeldungPingUndOnline) {
  starten();
  auto h = host("123456789", geheim("a"));
  EXPECT_TRUE(istOnline("123456789"));
  // The host's keep-alive, byte for byte: length 12, then {"t":"ping"}; the relay answers with a frame.
  ASSERT_TRUE(h.roh(std::string("\x0c\x00\x00\x00", 4) + R"({"t":"ping"})"));
  auto antwort = h.lesen();
  ASSERT_EQ(antwort.art, Art::rahmen);
  EXPECT_EQ(antwort.wert.value("t", ""), "pong");
  // Frames the relay does not know are ignored without ending the registration.
  ASSERT_TRUE(h.schreiben({{"t", "etwas"}}));
  ASSERT_TRUE(h.schreiben({{"t", "ping"}}));
  EXPECT_EQ(h.lesen().wert.value("t", ""), "pong");
  EXPECT_TRUE(logEnthaelt("Anmeldung 123456789 von 127.0.0.1"));

  h.schliessen();
  EXPECT_TRUE(warteBis([&] { return !istOnline("123456789"); }));
  EXPECT_TRUE(logEnthaelt("Abmeldung 123456789"));
}

TEST_F(RelaisTest, GleichesGeheimnisUebernimmt) {
  starten();
  const auto g = geheim("a");
  auto alt = host("123456789", g);
  auto neu = host("123456789", g);
  EXPECT_TRUE(alt.endet());
  EXPECT_TRUE(istOnline("123456789"));
  // Calls now reach the new registration.
  auto helfer = rufen("123456789");
  EXPECT_FALSE(rufLesen(neu).empty());
}

TEST_F(RelaisTest, FremdesGeheimnisBekommtId) {
  starten();
  const auto besitzer = geheim("besitzer");
  const auto fremd = geheim("fremd");
  auto h = host("111222333", besitzer);

  auto [k1, antwort1] = anmelden("111222333", fremd);
  EXPECT_TRUE(okFalsch(antwort1)) << antwort1;
  EXPECT_EQ(grund(antwort1), "id");
  EXPECT_TRUE(k1.endet());
  EXPECT_TRUE(istOnline("111222333"));  // the owner stays registered

  // The binding holds while its owner is offline too.
  h.schliessen();
  ASSERT_TRUE(warteBis([&] { return !istOnline("111222333"); }));
  auto [k2, antwort2] = anmelden("111222333", fremd);
  EXPECT_EQ(grund(antwort2), "id");
  EXPECT_FALSE(istOnline("111222333"));

  auto wieder = host("111222333", besitzer);
  EXPECT_TRUE(logEnthaelt("Anmeldung 111222333 von 127.0.0.1 abgelehnt"));
}

TEST_F(RelaisTest, UngueltigeAnmeldung) {
  starten();
  const std::vector<json> faelle = {
      da("12345678a", geheim("x")),
      da("", geheim("x")),
      da("123456789", ""),
      {{"t", "da"}, {"id", 123456789}, {"geheim", geheim("y")}},
      {{"t", "da"}, {"id", "123456789"}},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.dump());
    auto k = klient();
    ASSERT_TRUE(k.schreiben(fall));
    auto antwort = k.lesen();
    EXPECT_TRUE(okFalsch(antwort.wert)) << antwort.wert;
    EXPECT_TRUE(k.endet());
  }
  // None of them bound the ID.
  auto h = host("123456789", geheim("echt"));
}

TEST_F(RelaisTest, Offline) {
  starten();
  auto helfer = rufen("987654321");
  auto antwort = helfer.lesen();
  EXPECT_TRUE(okFalsch(antwort.wert)) << antwort.wert;
  EXPECT_EQ(grund(antwort.wert), "offline");
  EXPECT_TRUE(helfer.endet());
  EXPECT_TRUE(logEnthaelt("Ruf an 987654321 von 127.0.0.1: offline"));
}

TEST_F(RelaisTest, KeineAntwortUndSpaeteAnnahme) {
  starten([](RelaisEinstellungen& e) { e.annahme = 300ms; });
  const auto g = geheim("a");
  auto h = host("123456789", g);
  auto helfer = rufen("123456789");
  const auto token = rufLesen(h);

  auto antwort = helfer.lesen();
  EXPECT_TRUE(okFalsch(antwort.wert)) << antwort.wert;
  EXPECT_EQ(grund(antwort.wert), "keineAntwort");
  EXPECT_TRUE(helfer.endet());

  auto [spaet, spaetAntwort] = annehmen(token, "123456789", g);
  EXPECT_TRUE(okFalsch(spaetAntwort)) << spaetAntwort;
  EXPECT_TRUE(spaet.endet());

  // The registration itself is untouched.
  ASSERT_TRUE(h.schreiben({{"t", "ping"}}));
  EXPECT_EQ(h.lesen().wert.value("t", ""), "pong");
  EXPECT_TRUE(logEnthaelt("Ruf an 123456789 von 127.0.0.1: keine Antwort"));
}

TEST_F(RelaisTest, Voll) {
  struct Fall {
    const char* name;
    std::size_t maxRufe;
    std::size_t maxProId;
    bool zweiterAnAndereId;
    bool voll;
  };
  const Fall faelle[] = {
      {"insgesamt", 1, 8, true, true},
      {"proId", 100, 1, false, true},
      {"proIdAndereIdFrei", 100, 1, true, false},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    starten([&](RelaisEinstellungen& e) {
      e.maxRufe = fall.maxRufe;
      e.maxRufeProId = fall.maxProId;
    });
    auto h1 = host("100000001", geheim("1"));
    auto h2 = host("100000002", geheim("2"));
    auto erster = rufen("100000001");
    rufLesen(h1);  // the first call is waiting now
    const std::string ziel = fall.zweiterAnAndereId ? "100000002" : "100000001";
    auto zweiter = rufen(ziel);
    if (fall.voll) {
      auto antwort = zweiter.lesen();
      EXPECT_TRUE(okFalsch(antwort.wert)) << antwort.wert;
      EXPECT_EQ(grund(antwort.wert), "voll");
      EXPECT_TRUE(zweiter.endet());
    } else {
      EXPECT_FALSE(rufLesen(h2).empty());
    }
    anhalten();
  }
}

TEST_F(RelaisTest, FremdeBenutzteUndFalscheMarken) {
  starten();
  const auto ga = geheim("a");
  const auto gb = geheim("b");
  auto ha = host("100000001", ga);
  auto hb = host("100000002", gb);
  auto helfer = rufen("100000001");
  const auto token = rufLesen(ha);

  struct Fall {
    const char* name;
    std::string token, id, geheim;
  };
  const Fall faelle[] = {
      {"unbekannt", std::string(32, '0'), "100000001", ga},
      {"fremdeId", token, "100000002", gb},
      {"falschesGeheimnis", token, "100000001", gb},
      {"ohneGeheimnis", token, "100000001", ""},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    auto [k, antwort] = annehmen(fall.token, fall.id, fall.geheim);
    EXPECT_TRUE(okFalsch(antwort)) << antwort;
    EXPECT_TRUE(k.endet());
  }

  // None of them used the call up: its real host still gets it.
  auto [hostSeite, ok] = annehmen(token, "100000001", ga);
  EXPECT_TRUE(okWahr(ok)) << ok;
  EXPECT_TRUE(okWahr(helfer.lesen().wert));

  auto [nochmal, antwort] = annehmen(token, "100000001", ga);
  EXPECT_TRUE(okFalsch(antwort)) << antwort;
  EXPECT_TRUE(nochmal.endet());
}

// Both sides get their whole {"ok": true} before any peer byte, and the first peer bytes of each side
// arrive unchanged even when they were sent right behind the request, before any answer.
TEST_F(RelaisTest, PaarungKopiertErstNachBeidenOk) {
  struct Fall {
    const char* name;
    bool vorAntwort;
  };
  for (const Fall fall : {Fall{"nachOk", false}, Fall{"direktHinterDerAnfrage", true}}) {
    SCOPED_TRACE(fall.name);
    starten();
    const auto g = geheim("a");
    auto h = host("123456789", g);
    const std::string ersterHelfer = std::string("\x08\x00\x00\x00", 4) + "HELFER-1";
    const std::string ersterHost = std::string("\x05\x00\x00\x00", 4) + "HOST!";

    auto helfer = klient();
    const auto zu = test::relaisRahmen({{"t", "zu"}, {"id", "123456789"}});
    ASSERT_TRUE(helfer.roh(fall.vorAntwort ? zu + ersterHelfer : zu));
    const auto token = rufLesen(h);

    auto hostSeite = klient();
    const auto annahme = test::relaisRahmen({{"t", "annehmen"}, {"sitzung", token}, {"id", "123456789"}, {"geheim", g}});
    ASSERT_TRUE(hostSeite.roh(fall.vorAntwort ? annahme + ersterHost : annahme));

    auto okHost = hostSeite.lesen();
    ASSERT_EQ(okHost.art, Art::rahmen);
    EXPECT_TRUE(okWahr(okHost.wert)) << okHost.wert;
    auto okHelfer = helfer.lesen();
    ASSERT_EQ(okHelfer.art, Art::rahmen);
    EXPECT_TRUE(okWahr(okHelfer.wert)) << okHelfer.wert;
    if (!fall.vorAntwort) {
      ASSERT_TRUE(helfer.roh(ersterHelfer));
      ASSERT_TRUE(hostSeite.roh(ersterHost));
    }
    EXPECT_EQ(hostSeite.bytes(ersterHelfer.size()), ersterHelfer);
    EXPECT_EQ(helfer.bytes(ersterHost.size()), ersterHost);

    // A megabyte each way, the reader on its own thread so that neither side's buffers fill up.
    std::mt19937 zufall(7);
    std::string block(1 << 20, '\0');
    for (auto& b : block) b = static_cast<char>(zufall());
    for (auto [sender, empfaenger] : {std::pair{&helfer, &hostSeite}, std::pair{&hostSeite, &helfer}}) {
      std::optional<std::string> angekommen;
      std::thread leser([&, e = empfaenger] { angekommen = e->bytes(block.size(), 30s); });
      EXPECT_TRUE(sender->roh(block));
      leser.join();
      EXPECT_TRUE(angekommen && *angekommen == block);
    }

    // One side closing ends the other.
    helfer.schliessen();
    EXPECT_TRUE(hostSeite.endet());
    EXPECT_TRUE(logEnthaelt("Ruf an 123456789 verbunden"));
    anhalten();
  }
}

TEST_F(RelaisTest, StillesPaarEndetBeidseitig) {
  starten([](RelaisEinstellungen& e) { e.leerlauf = 300ms; });
  const auto g = geheim("a");
  auto h = host("123456789", g);
  auto helfer = rufen("123456789");
  auto [hostSeite, ok] = annehmen(rufLesen(h), "123456789", g);
  ASSERT_TRUE(okWahr(ok)) << ok;
  ASSERT_TRUE(okWahr(helfer.lesen().wert));
  EXPECT_TRUE(helfer.endet());
  EXPECT_TRUE(hostSeite.endet());
  // The registration is a connection of its own and stays.
  ASSERT_TRUE(h.schreiben({{"t", "ping"}}));
  EXPECT_EQ(h.lesen().wert.value("t", ""), "pong");
}

TEST_F(RelaisTest, OnlineNurAngemeldeteUndHoechstens500) {
  starten();
  auto h1 = host("100000001", geheim("1"));
  auto h2 = host("100000002", geheim("2"));
  auto h3 = host("100000003", geheim("3"));

  const json gemischt = {"100000001", "999999999", "100000002", "abc", 100000003, "100000001", nullptr, "10000000x"};
  EXPECT_EQ(online(gemischt), (std::set<std::string>{"100000001", "100000002"}));
  EXPECT_EQ(online(json::array()), std::set<std::string>{});

  // Only the first 500 entries are looked at.
  json viele = json::array();
  for (int i = 0; i < 600; ++i) viele.push_back(std::to_string(200000000 + i));
  viele[10] = "100000001";
  viele[499] = "100000002";
  viele[500] = "100000003";
  EXPECT_EQ(online(viele), (std::set<std::string>{"100000001", "100000002"}));

  // One connection may ask more than once.
  auto k = klient();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(k.schreiben({{"t", "online"}, {"ids", {"100000003"}}}));
    auto antwort = k.lesen();
    EXPECT_TRUE(okWahr(antwort.wert));
    EXPECT_EQ(antwort.wert["online"], json::array({"100000003"}));
  }
}

TEST_F(RelaisTest, VerbindungenProAdresse) {
  starten([](RelaisEinstellungen& e) { e.maxProAdresse = 3; });
  std::vector<TestKlient> drei;
  for (int i = 0; i < 3; ++i) {
    drei.push_back(klient());
    ASSERT_TRUE(drei.back().schreiben({{"t", "online"}, {"ids", json::array()}}));
    ASSERT_EQ(drei.back().lesen().art, Art::rahmen);  // counted by the relay now
  }
  TestKlient vierter(kontext);
  EXPECT_TRUE(!vierter.verbinden(relais->port()) || vierter.endet());
  EXPECT_TRUE(logEnthaelt("Verbindung von 127.0.0.1 abgewiesen"));

  // Another address has its own allowance.
  auto anders = klient("127.0.0.2");
  ASSERT_TRUE(anders.schreiben({{"t", "online"}, {"ids", json::array()}}));
  EXPECT_EQ(anders.lesen().art, Art::rahmen);

  // A closed connection frees its place.
  drei.pop_back();
  EXPECT_TRUE(warteBis([&] {
    TestKlient k(kontext);
    if (!k.verbinden(relais->port()) || !k.schreiben({{"t", "online"}, {"ids", json::array()}})) return false;
    return k.lesen(2s).art == Art::rahmen;
  }));
}

TEST_F(RelaisTest, FehlerhafteKlientenFliegenAndereBleiben) {
  starten();
  const auto g = geheim("a");
  auto h = host("123456789", g);

  auto laenge = [](std::uint32_t n) {
    return std::string{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                       static_cast<char>((n >> 16) & 0xFF), static_cast<char>(n >> 24)};
  };
  struct Fall {
    const char* name;
    std::string oeffnung;  // empty: TCP without TLS
    std::string danach;
  };
  const Fall faelle[] = {
      {"falscheOeffnung", "XXXX", ""},
      {"kleineOeffnung", "vynr", ""},
      {"laengeNull", "VYNR", laenge(0)},
      {"laenge16385", "VYNR", laenge(16'385)},
      {"laengeRiesig", "VYNR", laenge(0xFFFFFFFF)},
      {"keinJson", "VYNR", laenge(9) + "kein json"},
      {"jsonListe", "VYNR", laenge(5) + "[1,2]"},
      {"ohneT", "VYNR", test::relaisRahmen({{"id", "123456789"}})},
      {"unbekanntesT", "VYNR", test::relaisRahmen({{"t", "hallo"}})},
      {"zuMitBuchstaben", "VYNR", test::relaisRahmen({{"t", "zu"}, {"id", "12345678x"}})},
      {"onlineOhneListe", "VYNR", test::relaisRahmen({{"t", "online"}, {"ids", "123456789"}})},
      {"tiefVerschachtelt", "VYNR",
       laenge(16'021) + R"({"t":"online","ids":)" + std::string(8'000, '[') + std::string(8'000, ']') + "}"},
      {"keinTls", "", "GET / HTTP/1.0\r\n\r\n"},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    TestKlient k(kontext);
    if (fall.oeffnung.empty()) {
      ASSERT_TRUE(k.tcpVerbinden(relais->port()));
      ASSERT_TRUE(k.tcpSchreiben(fall.danach));
    } else {
      ASSERT_TRUE(k.verbinden(relais->port(), fall.oeffnung));
      if (!fall.danach.empty()) {
        ASSERT_TRUE(k.roh(fall.danach));
      }
    }
    EXPECT_TRUE(k.endet());
    // The registered host is served as before.
    ASSERT_TRUE(h.schreiben({{"t", "ping"}}));
    EXPECT_EQ(h.lesen().wert.value("t", ""), "pong");
  }
  EXPECT_TRUE(istOnline("123456789"));

  // A registered host that sends a bad frame loses its registration, and only it.
  auto h2 = host("100000002", geheim("b"));
  ASSERT_TRUE(h2.roh(laenge(0)));
  EXPECT_TRUE(h2.endet());
  EXPECT_TRUE(warteBis([&] { return !istOnline("100000002"); }));
  EXPECT_TRUE(istOnline("123456789"));
}

TEST_F(RelaisTest, StilleUndZoegerndeKlientenEnden) {
  starten([](RelaisEinstellungen& e) {
    e.stille = 300ms;
    e.anfang = 300ms;
  });
  auto stummerHost = host("123456789", geheim("a"));
  EXPECT_TRUE(stummerHost.endet());
  EXPECT_TRUE(warteBis([&] { return !istOnline("123456789"); }));

  TestKlient ohneRahmen(kontext);
  ASSERT_TRUE(ohneRahmen.verbinden(relais->port()));
  EXPECT_TRUE(ohneRahmen.endet());

  TestKlient ohneTls(kontext);
  ASSERT_TRUE(ohneTls.tcpVerbinden(relais->port()));
  EXPECT_TRUE(ohneTls.endet());
}

TEST_F(RelaisTest, ProtokollNenntVorgaengeOhneZugangsdaten) {
  starten();
  const auto g = geheim("a");
  auto h = host("123456789", g);
  auto [fremd, antwort] = anmelden("123456789", geheim("b"));
  auto helfer = rufen("123456789");
  const auto token = rufLesen(h);
  auto [hostSeite, ok] = annehmen(token, "123456789", g);
  EXPECT_TRUE(okWahr(ok));
  auto offline = rufen("555555555");
  EXPECT_EQ(grund(offline.lesen().wert), "offline");

  for (const auto* teil : {"Anmeldung 123456789 von 127.0.0.1", "Anmeldung 123456789 von 127.0.0.1 abgelehnt",
                           "Ruf an 123456789 von 127.0.0.1", "Ruf an 123456789 verbunden",
                           "Ruf an 555555555 von 127.0.0.1: offline"})
    EXPECT_TRUE(logEnthaelt(teil)) << teil;
  // The call token is no credential, but it is not logged either.
  for (const auto& zeile : logZeilen()) EXPECT_EQ(zeile.find(token), std::string::npos) << zeile;
}

// The real program: the binding outlives a restart, and the database holds only the credential's hash.
TEST_F(RelaisTest, ProgrammBindungUeberlebtNeustart) {
  const auto besitzer = geheim("besitzer");
  const auto fremd = geheim("fremd");
  const std::vector<std::string> argumente = {
      "--zertifikat", zert.zertifikat.string(), "--schluessel", zert.schluessel.string(),
      "--datenbank", datenbank.string(), "--adresse", "127.0.0.1", "--port", "0"};

  std::vector<std::string> programmLog;
  auto laufen = [&](const std::function<void(std::uint16_t)>& schritte) {
    test::RelaisProzess prozess;
    ASSERT_TRUE(prozess.starten(VYN_RELAIS_PROGRAMM, argumente));
    schritte(prozess.port());
    EXPECT_EQ(prozess.beenden(), 0);
    auto zeilen = prozess.zeilen();
    programmLog.insert(programmLog.end(), zeilen.begin(), zeilen.end());
  };
  auto antwortAufDa = [&](std::uint16_t port, const std::string& g) {
    TestKlient k(kontext);
    EXPECT_TRUE(k.verbinden(port));
    EXPECT_TRUE(k.schreiben(da("123456789", g)));
    return k.lesen().wert;
  };

  laufen([&](std::uint16_t port) {
    TestKlient k(kontext);
    ASSERT_TRUE(k.verbinden(port));
    ASSERT_TRUE(k.schreiben(da("123456789", besitzer)));
    EXPECT_TRUE(okWahr(k.lesen().wert));
    EXPECT_EQ(grund(antwortAufDa(port, fremd)), "id");
  });

  std::string inhalt;
  for (const auto* endung : {"", "-wal"}) {
    std::ifstream datei(datenbank.string() + endung, std::ios::binary);
    inhalt.append(std::istreambuf_iterator<char>(datei), {});
  }
  EXPECT_EQ(inhalt.find(besitzer), std::string::npos);
  EXPECT_NE(inhalt.find(alsText(Krypto::sha256(alsBytes(besitzer)))), std::string::npos);

  laufen([&](std::uint16_t port) {
    EXPECT_EQ(grund(antwortAufDa(port, fremd)), "id");
    EXPECT_TRUE(okWahr(antwortAufDa(port, besitzer)));
  });

  ASSERT_FALSE(programmLog.empty());
  for (const auto& zeile : programmLog)
    for (const auto& g : geheimnisse) EXPECT_EQ(zeile.find(g), std::string::npos) << zeile;
}

TEST_F(RelaisTest, StartScheitertSauber) {
  RelaisEinstellungen e;
  e.adresse = "127.0.0.1";
  e.port = 0;
  e.zertifikat = zert.zertifikat;
  e.schluessel = zert.ca;  // a certificate is no key
  e.datenbank = datenbank;
  std::string fehler;
  EXPECT_FALSE(Relais::erstellen(e, {}, fehler));
  EXPECT_FALSE(fehler.empty());

  e.schluessel = zert.schluessel;
  e.datenbank = test::wurzel() / "fehlt" / "relais.sqlite";
  fehler.clear();
  EXPECT_FALSE(Relais::erstellen(e, {}, fehler));
  EXPECT_FALSE(fehler.empty());
}

}  // namespace
}  // namespace vyn
