// Host and helper through the real relay program on loopback, over TLS checked against a test CA: a
// host registers with `Fernzugang`, a helper reaches it by ID and logs in with the real handshake, and
// the two talk encrypted through `Verbindung`; the relay's refusals reach the helper; a taken ID, a host taking
// over its own registration, the online query, and a malformed client that is dropped while the
// others carry on.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "basis/fehlversuche.h"
#include "basis/fernzugang.h"
#include "basis/handschlag.h"
#include "basis/krypto.h"
#include "basis/verbindung.h"
#include "helfer/helfer_relais.h"
#include "loslassen.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/vorgaben.h"
#include "skript_relais.h"
#include "relais_klient.h"
#include "testordner.h"
#include "basis/fernzugang_beobachtung.h"
#include "warten_bis.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using Art = NachrichtenArt;
using Zustand = Fernzugang::Zustand;

Bytes nutzlast(std::string_view text) {
  const auto bytes = alsBytes(text);
  return Bytes(bytes.begin(), bytes.end());
}

using test::warteBis;

using test::Beobachtung;

struct Host {
  std::shared_ptr<Fernzugang> fern;
  std::shared_ptr<Beobachtung> beobachtung;

  bool meldet(const std::vector<Zustand>& erwartet) const {
    return warteBis([&] { return beobachtung->alleBerichte() == erwartet; });
  }
};

class RelaisEndeZuEnde : public ::testing::Test {
 protected:
  void SetUp() override {
    alt_ = Netzzugang::einsetzen(linuxNetzzugang());
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    auto z = test::testZertifikateErzeugen(test::wurzel() / ("tls-" + name));
    ASSERT_TRUE(z);
    zert = *z;
    datenbank = test::wurzel() / (name + ".sqlite");
    Vorgaben::gemeinsam().setzen("serverCA", zert.ca.string());
  }

  void TearDown() override {
    for (auto& host : hosts) host.fern->beenden();
    if (relais) relais->beenden();
    Vorgaben::gemeinsam().entfernen("serverCA");
    Netzzugang::einsetzen(alt_);
  }

  // A relay program on a free port (a fresh process each time, on the test's database).
  void relaisStarten(const std::vector<std::string>& zusatz = {}) {
    std::vector<std::string> argumente = {"--zertifikat", zert.zertifikat.string(), "--schluessel",
                                          zert.schluessel.string(), "--datenbank", datenbank.string(),
                                          "--adresse", "127.0.0.1", "--port", "0"};
    argumente.insert(argumente.end(), zusatz.begin(), zusatz.end());
    relais = std::make_unique<test::RelaisProzess>();
    ASSERT_TRUE(relais->starten(VYN_RELAIS_PROGRAMM, argumente));
    adresse = "127.0.0.1:" + std::to_string(relais->port());
  }

  // A device credential as devices have them.
  static std::string geheim(const std::string& name) {
    return Krypto::hex(Krypto::sha256(alsBytes("geraet " + name)));
  }

  // A registering host. Without `eingehend`, the channels of accepted calls are kept in its
  // observation; on `idBelegt` it moves to `neueId`, as the host service does.
  Host host(const std::string& id, const std::string& g, Fernzugang::Eingehend eingehend = {},
            const std::string& neueId = "") {
    Host h;
    h.beobachtung = std::make_shared<Beobachtung>();
    if (!eingehend) {
      eingehend = [b = h.beobachtung](std::unique_ptr<Kanal> kanal) {
        std::scoped_lock lock(b->sperre);
        b->eingaenge.push_back(std::move(kanal));
      };
    }
    auto selbst = std::make_shared<std::weak_ptr<Fernzugang>>();
    h.fern = Fernzugang::erstellen(adresse, id, g, "VYN Remote macOS", "0.1.0", std::move(eingehend),
                                   [b = h.beobachtung, selbst, neueId](Zustand zustand) {
                                     if (zustand == Zustand::idBelegt) {
                                       if (auto f = selbst->lock()) f->idSetzen(neueId);
                                     }
                                     std::scoped_lock lock(b->sperre);
                                     b->berichte.push_back(zustand);
                                   });
    *selbst = h.fern;
    h.fern->starten();
    hosts.push_back(h);
    return h;
  }

  // A registered host of the relay's own test tools that never accepts a call.
  test::TestKlient stummerHost(const std::string& id) {
    test::TestKlient k(test::klientKontext(zert.ca));
    EXPECT_TRUE(k.verbinden(relais->port()));
    EXPECT_TRUE(k.schreiben({{"t", "da"}, {"id", id}, {"geheim", geheim(id)}, {"programm", "x"}, {"version", "1"}}));
    const auto antwort = k.lesen();
    EXPECT_EQ(antwort.wert.value("ok", json(false)), json(true)) << antwort.wert;
    return k;
  }

  // Whether a call from a helper reaches the host: its channel arrives there.
  bool erreicht(const Host& h, const std::string& id) {
    const auto vorher = h.beobachtung->anzahlEingaenge();
    auto zugang = Helfer::zu(adresse, id);
    return zugang.kanal && warteBis([&] { return h.beobachtung->anzahlEingaenge() > vorher; });
  }

  test::TestZertifikate zert;
  std::filesystem::path datenbank;
  std::unique_ptr<test::RelaisProzess> relais;
  std::string adresse;
  std::vector<Host> hosts;

 private:
  std::shared_ptr<Netzzugang> alt_;
};

TEST_F(RelaisEndeZuEnde, HelperLogsInToTheHostByIdAndTheyTalkEncrypted) {
  relaisStarten();
  // The host's side runs on the call's own thread, as the host service runs the login there: the
  // check, its hello, then the session. The host speaks first, so its greeting may travel right
  // behind the relay's "ok" to the helper.
  struct HostSeite {
    std::mutex sperre;
    std::shared_ptr<Verbindung> verbindung;
    Fehlversuche fehlversuche;
    std::promise<std::string> gehoert;
  };
  auto seite = std::make_shared<HostSeite>();
  auto hostErgebnis = seite->gehoert.get_future();
  auto eingehend = [seite](std::unique_ptr<Kanal> kanal) {
    auto v = Verbindung::erstellen(std::move(kanal), true);
    {
      std::scoped_lock lock(seite->sperre);
      seite->verbindung = v;
    }
    const Handschlag::Angaben angaben{.id = "123456789", .name = "Host-PC", .typ = "mac",
                                      .programm = "VYN Remote macOS", .version = "0.1.0", .passwort = "abc123",
                                      .erlaubt = true, .belegt = false, .fest = ""};
    const auto anmeldung = Handschlag::pruefen(v, angaben, seite->fehlversuche);
    if (!anmeldung) {
      seite->gehoert.set_value("abgelehnt");
      return;
    }
    v->senden(Art::anmeldeAntwort, nutzlast(R"({"ok":true,"rechner":"Host-Rechner","benutzer":"hanna"})"));
    const auto chat = v->lesen(10s);
    const auto text = chat && chat->art == Art::chatText ? alsText(chat->inhalt) : std::string("?");
    v->senden(Art::chatText, nutzlast("Antwort auf " + text));
    seite->gehoert.set_value(anmeldung->name + ": " + text);
  };
  auto h = host("123456789", geheim("host"), eingehend);
  ASSERT_TRUE(h.meldet({Zustand::verbunden}));

  auto ergebnis = Helfer::ueberServer(adresse, "123456789", " ABC123", "Helga", "987654321", "hell");
  ASSERT_FALSE(ergebnis.fehler) << *ergebnis.fehler;
  ASSERT_TRUE(ergebnis.v);
  EXPECT_TRUE(ergebnis.v->ueberServer());
  EXPECT_EQ(ergebnis.adresse, "Internet");
  EXPECT_EQ(ergebnis.id, "123456789");
  EXPECT_EQ(ergebnis.typ, "mac");
  EXPECT_EQ(ergebnis.name, "Host-Rechner");
  auto helfer = std::move(ergebnis.v);

  const std::string frage = "Hallo über das Relais";
  ASSERT_TRUE(helfer->senden(Art::chatText, nutzlast(frage)));
  const auto antwort = helfer->lesen(10s);
  ASSERT_TRUE(antwort);
  EXPECT_EQ(antwort->art, Art::chatText);
  EXPECT_EQ(alsText(antwort->inhalt), "Antwort auf " + frage);
  ASSERT_EQ(hostErgebnis.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(hostErgebnis.get(), "Helga: " + frage);
  // Sealed both ways after the key exchange: the login and the chat out, the hello and the chat in.
  EXPECT_EQ(helfer->zaehler().aus, 2u);
  EXPECT_EQ(helfer->zaehler().ein, 2u);
  EXPECT_EQ(h.beobachtung->alleBerichte(), std::vector<Zustand>{Zustand::verbunden});

  std::shared_ptr<Verbindung> hv;
  {
    std::scoped_lock lock(seite->sperre);
    hv = std::move(seite->verbindung);
  }
  EXPECT_TRUE(test::loslassen(helfer, hv));
}

TEST_F(RelaisEndeZuEnde, RefusalsReachTheHelper) {
  relaisStarten({"--annahme-ms", "2000", "--max-rufe-pro-id", "1"});
  EXPECT_EQ(Helfer::zu(adresse, "555555555").grund, "offline");
  EXPECT_EQ(Helfer::ueberServer(adresse, "555555555", "abc123", "Helga", "987654321", "hell").fehler, "offline");

  auto stumm = stummerHost("100000001");
  // The first call waits for a host that never accepts; a second one meanwhile finds the line full.
  auto erster = std::async(std::launch::async, [&] { return Helfer::zu(adresse, "100000001"); });
  const auto ruf = stumm.lesen();
  ASSERT_EQ(ruf.wert.value("t", ""), "ruf") << ruf.wert;
  const auto zweiter = Helfer::zu(adresse, "100000001");
  EXPECT_FALSE(zweiter.kanal);
  EXPECT_EQ(zweiter.grund, "voll");
  const auto ergebnis = erster.get();
  EXPECT_FALSE(ergebnis.kanal);
  EXPECT_EQ(ergebnis.grund, "keineAntwort");
}

TEST_F(RelaisEndeZuEnde, AnotherDeviceWithTheSameIdIsToldAndMovesToItsNewId) {
  relaisStarten();
  auto besitzer = host("123456789", geheim("besitzer"));
  ASSERT_TRUE(besitzer.meldet({Zustand::verbunden}));
  auto fremder = host("123456789", geheim("fremder"), {}, "987654321");
  ASSERT_TRUE(fremder.meldet({Zustand::idBelegt, Zustand::verbunden}));
  EXPECT_EQ(fremder.fern->id(), "987654321");
  EXPECT_EQ(Helfer::online(adresse, {"123456789", "987654321"}), (std::set<std::string>{"123456789", "987654321"}));
  EXPECT_EQ(besitzer.beobachtung->alleBerichte(), std::vector<Zustand>{Zustand::verbunden});
  EXPECT_TRUE(erreicht(besitzer, "123456789"));
  EXPECT_TRUE(erreicht(fremder, "987654321"));
}

TEST_F(RelaisEndeZuEnde, TheBindingHoldsWhileTheOwnerIsOfflineAndAcrossARestart) {
  relaisStarten();
  auto besitzer = host("123456789", geheim("besitzer"));
  ASSERT_TRUE(besitzer.meldet({Zustand::verbunden}));
  besitzer.fern->beenden();
  ASSERT_TRUE(warteBis([&] { return Helfer::online(adresse, {"123456789"}) == std::set<std::string>{}; }));

  ASSERT_EQ(relais->beenden(), 0);
  relaisStarten();
  auto fremder = host("123456789", geheim("fremder"), {}, "987654321");
  ASSERT_TRUE(fremder.meldet({Zustand::idBelegt, Zustand::verbunden}));
  EXPECT_EQ(fremder.fern->id(), "987654321");
  EXPECT_EQ(Helfer::online(adresse, {"123456789", "987654321"}), std::set<std::string>{"987654321"});
}

TEST_F(RelaisEndeZuEnde, TheSameHostReconnectingTakesOver) {
  relaisStarten();
  const auto g = geheim("host");
  auto alt = host("123456789", g);
  ASSERT_TRUE(alt.meldet({Zustand::verbunden}));
  // The old registration must not come back once it was taken over.
  alt.fern->aktivSetzen(false);
  auto neu = host("123456789", g);
  ASSERT_TRUE(neu.meldet({Zustand::verbunden}));
  EXPECT_TRUE(alt.meldet({Zustand::verbunden, Zustand::getrennt}));
  EXPECT_TRUE(erreicht(neu, "123456789"));
  EXPECT_EQ(alt.beobachtung->anzahlEingaenge(), 0u);
}

TEST_F(RelaisEndeZuEnde, OnlineAnswersTheRegisteredSubset) {
  relaisStarten();
  auto a = host("111111111", geheim("a"));
  auto b = host("222222222", geheim("b"));
  ASSERT_TRUE(a.meldet({Zustand::verbunden}));
  ASSERT_TRUE(b.meldet({Zustand::verbunden}));
  EXPECT_EQ(Helfer::online(adresse, {"111111111", "333333333", "222222222", "abc", "111111111"}),
            (std::set<std::string>{"111111111", "222222222"}));
  EXPECT_EQ(Helfer::online(adresse, {"333333333"}), std::set<std::string>{});
}

TEST_F(RelaisEndeZuEnde, MalformedClientsAreDroppedWhileOthersCarryOn) {
  relaisStarten();
  auto h = host("123456789", geheim("host"));
  ASSERT_TRUE(h.meldet({Zustand::verbunden}));
  for (const auto& boese : {test::laengenfeld(0), test::laengenfeld(0xFFFFFFFF), test::laengenfeld(9) + "kein json",
                            test::rahmenBytes({{"t", "hallo"}})}) {
    test::TestKlient k(test::klientKontext(zert.ca));
    ASSERT_TRUE(k.verbinden(relais->port()));
    ASSERT_TRUE(k.roh(boese));
    EXPECT_TRUE(k.endet());
  }
  test::TestKlient ohneTls(test::klientKontext(zert.ca));
  ASSERT_TRUE(ohneTls.tcpVerbinden(relais->port()));
  ASSERT_TRUE(ohneTls.tcpSchreiben("GET / HTTP/1.0\r\n\r\n"));
  EXPECT_TRUE(ohneTls.endet());

  EXPECT_EQ(Helfer::online(adresse, {"123456789"}), std::set<std::string>{"123456789"});
  EXPECT_TRUE(erreicht(h, "123456789"));
  EXPECT_EQ(h.beobachtung->alleBerichte(), std::vector<Zustand>{Zustand::verbunden});
}

}  // namespace
}  // namespace vyn
