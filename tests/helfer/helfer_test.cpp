// The helper side of the login against a host that the test plays by hand over an in-memory pair, on
// the fake clock; `istIp`; and the lock-out as a real helper meets it at a real host.
#include "helfer/helfer.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <map>
#include <mutex>
#include <thread>

#include "basis/base64.h"
#include "basis/handschlag.h"
#include "basis/krypto.h"
#include "basis/leitung.h"
#include "basis/rechner.h"
#include "basis/schlange.h"
#include "basis/schluesseltausch.h"
#include "basis/wecker.h"
#include "plattform/test/test_hauptschleife.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using Art = NachrichtenArt;
using test::Leitung;

Bytes nutzlast(std::string_view text) { return Bytes(alsBytes(text).begin(), alsBytes(text).end()); }

std::string ersetzen(std::string text, std::string_view muster, std::string_view durch) {
  for (auto stelle = text.find(muster); stelle != std::string::npos; stelle = text.find(muster, stelle + durch.size())) {
    text.replace(stelle, muster.size(), durch);
  }
  return text;
}

Helfer::Angaben angaben(std::string adresse, std::string ausweis) {
  // Blanks and capitals: the proof is the same as for "abc123".
  return {.passwort = " AbC123 ", .anzeigename = "Helga", .eigeneId = "987654321", .design = "dunkel",
          .adresse = std::move(adresse), .ausweis = std::move(ausweis)};
}

struct HostFall {
  const char* was;
  bool ueberServer = false;
  // The greeting after its 16-byte challenge; "$S" stands for the host's key in Base64, "$U" for the
  // same with a line break inside, "$0" for the Base64 of a key that is no P-256 point. None: the host
  // says nothing.
  std::optional<std::string> gruss{};
  Art grussArt = Art::begruessung;
  // The host's answer to the login; none: it never answers.
  std::optional<std::string> antwort{};
  Art antwortArt = Art::anmeldeAntwort;
  // Expected.
  std::optional<std::string> fehler{};
  bool tausch = false;
  std::string name{};
  std::string typ = "windows";
  std::string id{};
  std::string benutzer{};
  json monitore = json::array();
  // The device ID the helper asks for, when it asks for one.
  std::optional<std::string> erwartet{};
  bool andereId = false;
  // A cloud access token the helper logs in with; empty: a password login, whose message has no such key.
  std::string ausweis{};
};

const std::string annasGruss = R"({"name":"Anna","typ":"mac","id":"123456789","version":"1","programm":"x","schluessel":"$S"})";
const json einMonitor = json::array({{{"nr", 0}, {"breite", 1920}, {"hoehe", 1080}, {"haupt", true}}});

const HostFall hostFaelle[] = {
    {.was = "greeting of 16 bytes", .gruss = "", .fehler = "protokoll"},
    {.was = "no greeting", .gruss = std::nullopt, .fehler = "protokoll"},
    {.was = "first message not a greeting", .gruss = annasGruss, .grussArt = Art::chatText, .fehler = "protokoll"},
    {.was = "greeting not JSON, relayed", .ueberServer = true, .gruss = "kein json", .fehler = "veraltet",
     .name = "?"},
    {.was = "greeting not JSON, direct: goes on plain", .gruss = "kein json", .antwort = R"({"ok":true,"rechner":"Buero"})",
     .name = "Buero", .monitore = einMonitor},
    {.was = "key with a line break, relayed", .ueberServer = true,
     .gruss = ersetzen(annasGruss, "$S", "$U"), .fehler = "veraltet", .name = "Anna", .typ = "mac", .id = "123456789"},
    {.was = "key with a line break, direct: goes on plain", .gruss = ersetzen(annasGruss, "$S", "$U"),
     .antwort = R"({"ok":true})", .name = "Anna", .typ = "mac", .id = "123456789", .monitore = einMonitor},
    {.was = "key not a text, direct", .gruss = R"({"name":"Anna","schluessel":5})", .antwort = R"({"ok":true})",
     .name = "Anna", .monitore = einMonitor},
    {.was = "key that is no P-256 point", .ueberServer = true, .gruss = ersetzen(annasGruss, "$S", "$0"),
     .fehler = "protokoll", .name = "Anna", .typ = "mac", .id = "123456789"},
    {.was = "full login through the relay", .ueberServer = true, .gruss = annasGruss,
     .antwort = R"({"ok":true,"rechner":"Buero","benutzer":"anna","breite":800,"hoehe":600,
                    "monitore":[{"nr":0,"breite":2560,"hoehe":1440,"haupt":true},{"nr":1,"breite":1280,"hoehe":1024,"haupt":false,"extra":1}]})",
     .tausch = true, .name = "Anna", .typ = "mac", .id = "123456789", .benutzer = "anna",
     .monitore = json::array({{{"nr", 0}, {"breite", 2560}, {"hoehe", 1440}, {"haupt", true}},
                              {{"nr", 1}, {"breite", 1280}, {"hoehe", 1024}, {"haupt", false}, {"extra", 1}}})},
    {.was = "sealed on the LAN too", .gruss = annasGruss, .antwort = R"({"ok":true})", .tausch = true, .name = "Anna",
     .typ = "mac", .id = "123456789", .monitore = einMonitor},
    {.was = "relayed host without a name is named by its hello", .ueberServer = true,
     .gruss = R"({"name":"","typ":"mac","id":"123456789","schluessel":"$S"})",
     .antwort = R"({"ok":true,"rechner":"Buero"})", .tausch = true, .name = "Buero", .typ = "mac", .id = "123456789",
     .monitore = einMonitor},
    {.was = "host named ? without a computer name", .gruss = R"({"name":"?","schluessel":"$S"})",
     .antwort = R"({"ok":true,"rechner":7})", .tausch = true, .name = "?", .monitore = einMonitor},
    {.was = "hello with sizes only", .gruss = annasGruss, .antwort = R"({"ok":true,"breite":2560,"hoehe":1440})",
     .tausch = true, .name = "Anna", .typ = "mac", .id = "123456789",
     .monitore = json::array({{{"nr", 0}, {"breite", 2560}, {"hoehe", 1440}, {"haupt", true}}})},
    {.was = "sizes that are no integers", .gruss = annasGruss,
     .antwort = R"({"ok":true,"breite":2560.5,"hoehe":"1440","benutzer":3})", .tausch = true, .name = "Anna",
     .typ = "mac", .id = "123456789", .monitore = einMonitor},
    {.was = "empty display list stays empty", .gruss = annasGruss, .antwort = R"({"ok":true,"monitore":[]})",
     .tausch = true, .name = "Anna", .typ = "mac", .id = "123456789", .monitore = json::array()},
    {.was = "display list with a non-object", .gruss = annasGruss,
     .antwort = R"({"ok":true,"hoehe":900,"monitore":[{"nr":0},3]})", .tausch = true, .name = "Anna", .typ = "mac",
     .id = "123456789", .monitore = json::array({{{"nr", 0}, {"breite", 1920}, {"hoehe", 900}, {"haupt", true}}})},
    {.was = "refusal with a word", .gruss = annasGruss, .antwort = R"({"ok":false,"grund":"passwort"})",
     .fehler = "passwort", .tausch = true, .name = "Anna", .typ = "mac", .id = "123456789"},
    {.was = "refusal without a word", .gruss = annasGruss, .antwort = R"({"ok":false})", .fehler = "nein",
     .tausch = true, .name = "Anna", .typ = "mac", .id = "123456789"},
    {.was = "ok as a text is no acceptance", .gruss = annasGruss, .antwort = R"({"ok":"true","grund":"aus"})",
     .fehler = "aus", .tausch = true, .name = "Anna", .typ = "mac", .id = "123456789"},
    {.was = "answer not JSON", .gruss = annasGruss, .antwort = "ok", .fehler = "nein", .tausch = true, .name = "Anna",
     .typ = "mac", .id = "123456789"},
    {.was = "chat line where the answer belongs", .gruss = annasGruss, .antwort = R"({"ok":true})",
     .antwortArt = Art::chatText, .fehler = "keineAntwort", .tausch = true, .name = "Anna", .typ = "mac",
     .id = "123456789"},
    {.was = "another device than the one asked for never gets the proof", .gruss = annasGruss,
     .fehler = "protokoll", .name = "Anna", .typ = "mac", .id = "123456789", .erwartet = "111222333",
     .andereId = true},
    {.was = "the device asked for", .ueberServer = true, .gruss = annasGruss, .antwort = R"({"ok":true})",
     .tausch = true, .name = "Anna", .typ = "mac", .id = "123456789", .monitore = einMonitor,
     .erwartet = "123456789"},
    {.was = "a host that names no ID is taken", .gruss = R"({"name":"Anna","schluessel":"$S"})",
     .antwort = R"({"ok":true})", .tausch = true, .name = "Anna", .monitore = einMonitor, .erwartet = "111222333"},
    {.was = "a cloud token rides with the login", .ueberServer = true, .gruss = annasGruss,
     .antwort = R"({"ok":true})", .tausch = true, .name = "Anna", .typ = "mac", .id = "123456789",
     .monitore = einMonitor, .ausweis = "eyJ0b2tlbi1hbm5h"},
    {.was = "no answer", .gruss = annasGruss, .antwort = std::nullopt, .fehler = "keineAntwort", .tausch = true,
     .name = "Anna", .typ = "mac", .id = "123456789"},
};

// Advances the fake clock to just before and then to the end of a wait that the helper is in.
void fristAbwarten(TestZeit& zeit, std::future<HelferErgebnis>& ergebnis, std::chrono::seconds frist) {
  ASSERT_TRUE(test::warteAufWecker(zeit.uhr(), 1));
  zeit.uhr().vorstellen(frist - 1s);
  EXPECT_EQ(ergebnis.wait_for(50ms), std::future_status::timeout);
  zeit.uhr().vorstellen(1s);
}

TEST(Helfer, LoginAgainstAScriptedHost) {
  const Bytes zufall = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  for (const auto& fall : hostFaelle) {
    SCOPED_TRACE(fall.was);
    TestZeit zeit;
    Leitung leitung(fall.ueberServer);
    const auto adresse = fall.ueberServer ? "Internet" : "192.168.1.20";
    auto ergebnis = std::async(std::launch::async, [&] {
      return Helfer::anmelden(leitung.helfer, angaben(adresse, fall.ausweis), fall.erwartet);
    });

    const Schluesseltausch tausch;
    const Bytes g = tausch.oeffentlich();
    if (fall.gruss) {
      auto mitUmbruch = Base64::kodieren(g);
      mitUmbruch.insert(10, "\\n");
      auto text = ersetzen(*fall.gruss, "$S", Base64::kodieren(g));
      text = ersetzen(text, "$U", mitUmbruch);
      text = ersetzen(text, "$0", Base64::kodieren(Bytes(Schluesseltausch::derLaenge, 0)));
      Bytes gruss = zufall;
      gruss.insert(gruss.end(), text.begin(), text.end());
      leitung.host->senden(fall.grussArt, gruss);
    } else {
      fristAbwarten(zeit, ergebnis, Helfer::begruessungsFrist);
    }

    const bool weiter = !fall.fehler || (*fall.fehler != "protokoll" && *fall.fehler != "veraltet");
    if (weiter) {
      auto nachricht = leitung.host->lesen(10s);
      ASSERT_TRUE(nachricht);
      std::optional<Bytes> h;
      if (fall.tausch) {
        ASSERT_EQ(nachricht->art, Art::helferSchluessel);
        h = nachricht->inhalt;
        const auto paar = tausch.ableiten(*h, zufall, g, *h);
        ASSERT_TRUE(paar);
        leitung.host->verschluesseln(paar->hostZuHelfer, paar->helferZuHost);
        nachricht = leitung.host->lesen(10s);
        ASSERT_TRUE(nachricht);
      }
      ASSERT_EQ(nachricht->art, Art::anmeldeNachweis);
      const auto login = Json::objekt(alsText(nachricht->inhalt));
      const auto nachweis = h ? Krypto::nachweis("abc123", zufall, BytesSicht(g), BytesSicht(*h))
                              : Krypto::nachweis("abc123", zufall, std::nullopt, std::nullopt);
      json erwartet = {{"name", "Helga"},
                       {"rechner", Rechner::name()},
                       {"benutzer", Rechner::anmeldename()},
                       {"id", "987654321"},
                       {"design", "dunkel"},
                       {"nachweis", Base64::kodieren(nachweis)}};
      if (!fall.ausweis.empty()) erwartet["ausweis"] = fall.ausweis;
      EXPECT_EQ(login, erwartet);
      if (fall.antwort) {
        leitung.host->senden(fall.antwortArt, nutzlast(*fall.antwort));
      } else {
        fristAbwarten(zeit, ergebnis, Helfer::antwortFrist);
      }
    } else if (fall.fehler == "protokoll" && fall.gruss && fall.grussArt == Art::begruessung) {
      // A host key that fails is never answered with the helper's own.
      EXPECT_FALSE(leitung.host->lesen(10s));
    }

    if (ergebnis.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << "the helper still waits";
      leitung.host->schliessen();
    }
    const auto e = ergebnis.get();
    EXPECT_EQ(e.fehler, fall.fehler);
    EXPECT_EQ(e.name, fall.name);
    EXPECT_EQ(e.typ, fall.typ);
    EXPECT_EQ(e.id, fall.id);
    EXPECT_EQ(e.benutzer, fall.benutzer);
    EXPECT_EQ(json(e.monitore), fall.monitore);
    EXPECT_EQ(e.adresse, adresse);
    EXPECT_EQ(e.andereId, fall.andereId);
    if (fall.fehler) {
      EXPECT_FALSE(e.v);
      EXPECT_FALSE(leitung.helfer->kanal().offen());
    } else {
      EXPECT_EQ(e.v, leitung.helfer);
      EXPECT_TRUE(leitung.helfer->kanal().offen());
      // Sealed exactly when the host offered a key: the login was the helper's one sealed frame.
      EXPECT_EQ(leitung.helfer->zaehler().aus, fall.tausch ? 1u : 0u);
    }
  }
}

TEST(Helfer, IstIpTakesWholeDottedIPv4AddressesOnly) {
  const std::pair<std::string, bool> faelle[] = {
      {"1.2.3.4", true},
      {"0.0.0.0", true},
      {"255.255.255.255", true},
      {"192.168.178.20", true},
      {"1.2.3", false},
      {"1.2.3.256", false},
      {"1.2.3.4.5", false},
      {"123456789", false},
      {"123 456 789", false},
      {"", false},
      {" 1.2.3.4", false},
      {"1.2.3.4 ", false},
      {"::ffff:1.2.3.4", false},
      {"::1", false},
      {"host.example", false},
      {std::string("1.2.3.4\0.5", 10), false},
  };
  for (const auto& [text, ip] : faelle) EXPECT_EQ(Helfer::istIp(text), ip) << text;
}

// The lock-out as the real helper meets it at the real host, on the fake clock.
class Sperre : public ::testing::Test {
 protected:
  struct Versuch {
    std::optional<Anmeldung> anmeldung;
    HelferErgebnis ergebnis;
  };

  // One login of the real helper with `passwort` at the real host, whose device password is "abc123".
  Versuch anmelden(const std::string& passwort) {
    Leitung* neu = nullptr;
    {
      std::scoped_lock lock(leitungenSperre_);
      leitungen_.push_back(std::make_unique<Leitung>(true));
      neu = leitungen_.back().get();
    }
    auto& leitung = *neu;
    auto host = std::async(std::launch::async, [&] {
      const Handschlag::Angaben angaben{.id = "123456789", .name = "Host-PC", .typ = "mac",
                                        .programm = "VYN Remote macOS", .version = "1", .passwort = "abc123",
                                        .erlaubt = true, .belegt = false, .fest = ""};
      auto anmeldung = Handschlag::pruefen(leitung.host, angaben, fehler_);
      // The host service's hello, in short.
      if (anmeldung) leitung.host->senden(Art::anmeldeAntwort, nutzlast(R"({"ok":true,"rechner":"Host-PC"})"));
      return anmeldung;
    });
    auto ergebnis = Helfer::anmelden(leitung.helfer, {.passwort = passwort, .anzeigename = "Helga", .eigeneId = "",
                                                       .design = "", .adresse = "Internet"});
    return {host.get(), std::move(ergebnis)};
  }

  void TearDown() override {
    // Let the refusals' delayed closes run before the connections are let go.
    zeit_.vorstellen(1s);
    Pool::gemeinsam().leeren();
    test::alleLoslassen(leitungen_);
  }

  TestZeit zeit_;
  Fehlversuche fehler_;
  std::mutex leitungenSperre_;
  std::vector<std::unique_ptr<Leitung>> leitungen_;
};

TEST_F(Sperre, FiveFailuresLockEvenTheRightPasswordFor300Seconds) {
  for (int i = 0; i < Fehlversuche::grenze; ++i) {
    const auto versuch = anmelden("falsch");
    EXPECT_FALSE(versuch.anmeldung);
    EXPECT_EQ(versuch.ergebnis.fehler, "passwort") << i;
  }
  EXPECT_EQ(anmelden("abc123").ergebnis.fehler, "gesperrt");
  zeit_.vorstellen(300s);
  EXPECT_EQ(anmelden("abc123").ergebnis.fehler, "gesperrt");
  zeit_.vorstellen(1s);
  const auto versuch = anmelden("abc123");
  EXPECT_FALSE(versuch.ergebnis.fehler);
  ASSERT_TRUE(versuch.anmeldung);
  EXPECT_EQ(versuch.anmeldung->name, "Helga");
  EXPECT_EQ(versuch.ergebnis.name, "Host-PC");
}

TEST_F(Sperre, TwentySimultaneousWrongLoginsTestAtMostFiveProofs) {
  constexpr int anzahl = 20;
  std::latch start(anzahl);
  std::vector<std::future<Versuch>> versuche;
  for (int i = 0; i < anzahl; ++i) {
    versuche.push_back(std::async(std::launch::async, [&] {
      start.arrive_and_wait();
      return anmelden("falsch");
    }));
  }
  std::map<std::string, int> woerter;
  for (auto& v : versuche) ++woerter[v.get().ergebnis.fehler.value_or("")];
  EXPECT_EQ(woerter, (std::map<std::string, int>{{"gesperrt", anzahl - Fehlversuche::grenze},
                                                 {"passwort", Fehlversuche::grenze}}));
}

}  // namespace
}  // namespace vyn
