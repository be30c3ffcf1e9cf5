// The host side of the login against a helper that the test plays by hand over an in-memory pair: the
// decision table, the greeting, the broken exchanges that close without an answer, the delayed close of
// a refusal and the lock-out places that logins in progress hold.
#include "basis/handschlag.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "basis/ausweis.h"
#include "basis/base64.h"
#include "basis/json.h"
#include "basis/krypto.h"
#include "basis/schlange.h"
#include "basis/schluesseltausch.h"
#include "leitung.h"
#include "plattform/test/speicher_transport.h"
#include "plattform/test/test_hauptschleife.h"
#include "wecker.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using Art = NachrichtenArt;

Bytes nutzlast(std::string_view text) { return Bytes(alsBytes(text).begin(), alsBytes(text).end()); }

using test::Leitung;

// The greeting as the helper takes it apart.
struct Gruss {
  Bytes zufall;
  json daten;
  Bytes hostSchluessel;
};

std::optional<Gruss> grussLesen(Verbindung& helfer) {
  const auto nachricht = helfer.lesen(10s);
  if (!nachricht || nachricht->art != Art::begruessung || nachricht->inhalt.size() < 16) return std::nullopt;
  Gruss gruss;
  gruss.zufall.assign(nachricht->inhalt.begin(), nachricht->inhalt.begin() + 16);
  gruss.daten = json::parse(nachricht->inhalt.begin() + 16, nachricht->inhalt.end(), nullptr, false);
  if (!gruss.daten.is_object() || !gruss.daten.value("schluessel", json()).is_string()) return std::nullopt;
  gruss.hostSchluessel = Base64::dekodieren(gruss.daten["schluessel"].get<std::string>()).value_or(Bytes{});
  return gruss;
}

// What the played helper sends after the greeting.
struct Login {
  bool tausch = true;               // message 25 first, then everything sealed
  json felder = json::object();     // message 2 without its proof
  const char* nachweisFuer = nullptr;  // the password the proof is made for; none: no proof
  bool umbruch = false;             // a line break in the middle of the proof's Base64
  const char* roh = nullptr;        // message 2's payload as it stands, in place of `felder`
};

// Sends the helper's key (message 25) and seals from then on; the helper's public key, nothing when the
// keys cannot be derived.
std::optional<Bytes> schluesselTauschen(Verbindung& helfer, const Gruss& gruss) {
  const Schluesseltausch tausch;
  auto eigener = tausch.oeffentlich();
  const auto paar = tausch.ableiten(gruss.hostSchluessel, gruss.zufall, gruss.hostSchluessel, eigener);
  if (!paar) return std::nullopt;
  helfer.senden(Art::helferSchluessel, eigener);
  helfer.verschluesseln(paar->helferZuHost, paar->hostZuHelfer);
  return eigener;
}

bool loginSenden(Verbindung& helfer, const Gruss& gruss, const Login& login) {
  std::optional<Bytes> eigener;
  if (login.tausch) {
    eigener = schluesselTauschen(helfer, gruss);
    if (!eigener) return false;
  }
  json felder = login.felder;
  if (login.nachweisFuer) {
    const auto nachweis = eigener ? Krypto::nachweis(login.nachweisFuer, gruss.zufall, BytesSicht(gruss.hostSchluessel),
                                                     BytesSicht(*eigener))
                                  : Krypto::nachweis(login.nachweisFuer, gruss.zufall, std::nullopt, std::nullopt);
    auto text = Base64::kodieren(nachweis);
    if (login.umbruch) {
      // Not `insert`, which g++ 12 at -O3 takes for an overlapping copy (-Wrestrict).
      std::string umbrochen = text.substr(0, 20);
      umbrochen += '\n';
      umbrochen += text.substr(20);
      text = umbrochen;
    }
    felder["nachweis"] = text;
  }
  return helfer.senden(Art::anmeldeNachweis, nutzlast(login.roh ? std::string(login.roh) : Json::text(felder)));
}

// The refusal word of the answer the helper got; nothing when no answer came.
std::optional<std::string> antwortLesen(Verbindung& helfer) {
  const auto antwort = helfer.lesen(10s);
  if (!antwort || antwort->art != Art::anmeldeAntwort) return std::nullopt;
  const auto objekt = Json::objekt(alsText(antwort->inhalt));
  EXPECT_EQ(objekt.size(), 2u) << objekt.dump();
  EXPECT_EQ(Json::schalter(objekt, "ok").wert, false);
  return Json::zeichen(objekt, "grund").oder("?");
}

Handschlag::Angaben angaben(std::string passwort = "abc123", std::string fest = "") {
  return {.id = "123456789",
          .name = "Host-PC",
          .typ = "mac",
          .programm = "VYN Remote macOS",
          .version = "1.2.3",
          .passwort = std::move(passwort),
          .erlaubt = true,
          .belegt = false,
          .fest = std::move(fest)};
}

void fehlschlaege(Fehlversuche& fehler, int anzahl) {
  for (int i = 0; i < anzahl; ++i) fehler.reservieren()->fehlgeschlagen();
}

// A cloud check that answers with a set verdict, and can hold every caller until the test lets go.
class SkriptAusweis final : public Ausweispruefung {
 public:
  explicit SkriptAusweis(AusweisUrteil urteil, bool halten = false) : urteil_(std::move(urteil)), halten_(halten) {}

  AusweisUrteil pruefenWartend(const std::string& ausweis) override {
    std::unique_lock lock(sperre_);
    gefragt_.push_back(ausweis);
    geaendert_.notify_all();
    geaendert_.wait(lock, [&] { return !halten_; });
    return urteil_;
  }

  std::vector<std::string> gefragt() {
    std::scoped_lock lock(sperre_);
    return gefragt_;
  }
  bool warteAufFragen(std::size_t anzahl) {
    std::unique_lock lock(sperre_);
    return geaendert_.wait_for(lock, 10s, [&] { return gefragt_.size() >= anzahl; });
  }
  void loslassen(AusweisUrteil urteil) {
    std::scoped_lock lock(sperre_);
    urteil_ = std::move(urteil);
    halten_ = false;
    geaendert_.notify_all();
  }

 private:
  std::mutex sperre_;
  std::condition_variable geaendert_;
  AusweisUrteil urteil_;
  bool halten_;
  std::vector<std::string> gefragt_;
};

// Installs a cloud check for one test and puts the previous one back.
class AusweisEinsatz {
 public:
  explicit AusweisEinsatz(std::shared_ptr<SkriptAusweis> pruefung)
      : pruefung_(pruefung), alt_(Ausweispruefung::einsetzen(std::move(pruefung))) {}
  ~AusweisEinsatz() { Ausweispruefung::einsetzen(alt_); }
  SkriptAusweis& operator*() { return *pruefung_; }
  SkriptAusweis* operator->() { return pruefung_.get(); }

 private:
  std::shared_ptr<SkriptAusweis> pruefung_;
  std::shared_ptr<Ausweispruefung> alt_;
};

struct Fall {
  const char* was;
  // The host.
  bool erlaubt = true;
  bool belegt = false;
  int fehlerVorher = 4;
  bool ueberServer = true;
  const char* passwort = "abc123";
  const char* fest = "";
  // The helper.
  bool tausch = true;
  const char* nachweisFuer = "abc123";
  const char* ausweis = nullptr;
  bool umbruch = false;
  const char* roh = nullptr;
  // The cloud's verdict on a token.
  AusweisUrteil cloud = {};
  // Expected: the refusal word, or an acceptance as `name`/`rechner`/`festAngemeldet`.
  const char* grund = nullptr;
  const char* name = "Anna";
  const char* rechner = "Buero-PC";
  bool festAngemeldet = false;
  bool fehlschlag = false;
  bool cloudGefragt = false;
};

// A login nested as deep as the largest login allows: a million levels once overflowed the stack of
// the thread that read it.
const char* tieferLogin() {
  constexpr std::size_t tiefe = (Handschlag::anmeldeGrenze - 10) / 2;
  static const std::string text = "{\"name\":" + std::string(tiefe, '[') + std::string(tiefe, ']') + "}";
  return text.c_str();
}

// Every row starts with four recorded failures: a fifth, or a place that is not given back, shows as
// a lock-out afterwards.
const Fall entscheidungen[] = {
    {.was = "remote access off", .erlaubt = false, .grund = "aus"},
    {.was = "remote access off, token", .erlaubt = false, .nachweisFuer = nullptr, .ausweis = "tok", .grund = "aus"},
    {.was = "busy", .belegt = true, .grund = "belegt"},
    {.was = "locked, right password", .fehlerVorher = 5, .grund = "gesperrt"},
    {.was = "device proof through the relay"},
    {.was = "device proof on the LAN, sealed", .ueberServer = false},
    {.was = "device proof on the LAN, plain", .ueberServer = false, .tausch = false},
    {.was = "typed with blanks and capitals", .nachweisFuer = " \tABC123\n"},
    {.was = "device proof while a fixed password is set", .fest = "fest-9"},
    {.was = "fixed proof", .fest = "Fest-9", .nachweisFuer = "fest-9", .festAngemeldet = true},
    {.was = "fixed proof on the LAN, plain", .ueberServer = false, .fest = "Fest-9", .tausch = false,
     .nachweisFuer = "fest-9", .festAngemeldet = true},
    {.was = "wrong proof", .fest = "fest-9", .nachweisFuer = "abc124", .grund = "passwort", .fehlschlag = true},
    {.was = "no proof", .nachweisFuer = nullptr, .grund = "passwort", .fehlschlag = true},
    {.was = "message 2 not JSON", .roh = "kein json", .grund = "passwort", .fehlschlag = true},
    {.was = "message 2 nested too deep", .roh = tieferLogin(), .grund = "passwort", .fehlschlag = true},
    {.was = "right proof with a line break in its Base64", .umbruch = true, .grund = "passwort", .fehlschlag = true},
    {.was = "empty device password, proof for it", .passwort = "", .nachweisFuer = "", .grund = "passwort",
     .fehlschlag = true},
    {.was = "blank device password, proof for it", .passwort = " \n\u3000", .nachweisFuer = "", .grund = "passwort",
     .fehlschlag = true},
    {.was = "no fixed password, proof for the empty one", .fest = "", .nachweisFuer = "", .grund = "passwort",
     .fehlschlag = true},
    {.was = "blank fixed password, proof for the empty one", .fest = "\t \n", .nachweisFuer = "  ",
     .grund = "passwort", .fehlschlag = true},
    {.was = "token through the relay, accepted", .nachweisFuer = "falsch", .ausweis = "tok",
     .cloud = {true, "Max", ""}, .name = "Max (VYN Cloud)", .rechner = "", .festAngemeldet = true,
     .cloudGefragt = true},
    {.was = "token on the LAN", .ueberServer = false, .ausweis = "tok", .grund = "ausweis"},
    {.was = "token on the LAN without exchange", .ueberServer = false, .tausch = false, .ausweis = "tok",
     .grund = "ausweis"},
    {.was = "token the cloud calls bad", .ausweis = "tok", .cloud = {false, "", "ausweis"}, .grund = "ausweis",
     .fehlschlag = true, .cloudGefragt = true},
    {.was = "token, machine not linked", .ausweis = "tok", .cloud = {false, "", "cloud"}, .grund = "cloud",
     .cloudGefragt = true},
    {.was = "token, role not allowed", .ausweis = "tok", .cloud = {false, "", "rolle"}, .grund = "rolle",
     .cloudGefragt = true},
    {.was = "token, cloud failed", .ausweis = "tok", .cloud = {false, "", "cloudFehler"}, .grund = "cloudFehler",
     .cloudGefragt = true},
    {.was = "empty token means none", .ausweis = ""},
};

TEST(Handschlag, DecisionTable) {
  for (const auto& fall : entscheidungen) {
    SCOPED_TRACE(fall.was);
    AusweisEinsatz cloud(std::make_shared<SkriptAusweis>(fall.cloud));
    Fehlversuche fehler;
    fehlschlaege(fehler, fall.fehlerVorher);
    auto host = angaben(fall.passwort, fall.fest);
    host.erlaubt = fall.erlaubt;
    host.belegt = fall.belegt;
    Leitung leitung(fall.ueberServer);
    auto pruefung = std::async(std::launch::async, [&] { return Handschlag::pruefen(leitung.host, host, fehler); });

    const auto gruss = grussLesen(*leitung.helfer);
    ASSERT_TRUE(gruss);
    Login login{.tausch = fall.tausch,
                .felder = {{"name", "Anna"}, {"rechner", "Buero-PC"}, {"benutzer", "anna"}},
                .nachweisFuer = fall.nachweisFuer,
                .umbruch = fall.umbruch,
                .roh = fall.roh};
    if (fall.ausweis) login.felder["ausweis"] = fall.ausweis;
    ASSERT_TRUE(loginSenden(*leitung.helfer, *gruss, login));

    const auto anmeldung = pruefung.get();
    if (fall.grund) {
      EXPECT_FALSE(anmeldung);
      EXPECT_EQ(antwortLesen(*leitung.helfer), fall.grund);
    } else {
      EXPECT_TRUE(anmeldung);
      if (anmeldung) {
        EXPECT_EQ(anmeldung->name, fall.name);
        EXPECT_EQ(anmeldung->rechner, fall.rechner);
        EXPECT_EQ(anmeldung->fest, fall.festAngemeldet);
        EXPECT_TRUE(leitung.host->kanal().offen());
      }
    }
    if (fall.fehlerVorher < Fehlversuche::grenze) {
      EXPECT_EQ(fehler.gesperrt(), fall.fehlschlag);
    }
    EXPECT_EQ(cloud->gefragt(), fall.cloudGefragt ? std::vector<std::string>{"tok"} : std::vector<std::string>{});
  }
}

TEST(Handschlag, NameOfTheLoginLosesSpacesAndTabsButNotLineBreaks) {
  struct Namensfall {
    json felder;
    const char* name;
    const char* rechner;
  };
  const Namensfall faelle[] = {
      {json::object(), "?", "?"},
      {{{"name", "  Anna "}}, "Anna", "Anna"},
      {{{"name", "\t\u00a0Anna\u3000\u2009"}, {"rechner", " Buero-PC "}}, "Anna", " Buero-PC "},
      {{{"name", "\nAnna\n "}}, "\nAnna\n", "\nAnna\n"},
      {{{"name", 7}, {"rechner", false}}, "?", "?"},
      {{{"name", " "}}, "", ""},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.felder.dump());
    Fehlversuche fehler;
    Leitung leitung(false);
    auto pruefung = std::async(std::launch::async, [&] { return Handschlag::pruefen(leitung.host, angaben(), fehler); });
    const auto gruss = grussLesen(*leitung.helfer);
    ASSERT_TRUE(gruss);
    ASSERT_TRUE(loginSenden(*leitung.helfer, *gruss, {.tausch = true, .felder = fall.felder, .nachweisFuer = "abc123"}));
    const auto anmeldung = pruefung.get();
    ASSERT_TRUE(anmeldung);
    EXPECT_EQ(anmeldung->name, fall.name);
    EXPECT_EQ(anmeldung->rechner, fall.rechner);
  }
}

TEST(Handschlag, GreetingCarriesAFreshChallengeAndKeyAndNamesTheComputerOnlyOnTheLan) {
  // Kept as hex text: g++ 12 at -O3 misreads the comparison of byte vectors in a set
  // (-Wstringop-overread).
  std::set<std::string> zufaelle;
  std::set<std::string> schluessel;
  for (const bool ueberServer : {false, true}) {
    Fehlversuche fehler;
    Leitung leitung(ueberServer);
    auto pruefung = std::async(std::launch::async, [&] { return Handschlag::pruefen(leitung.host, angaben(), fehler); });
    const auto gruss = grussLesen(*leitung.helfer);
    ASSERT_TRUE(gruss);
    EXPECT_EQ(gruss->daten, (json{{"id", "123456789"},
                                  {"name", ueberServer ? "" : "Host-PC"},
                                  {"typ", "mac"},
                                  {"version", "1.2.3"},
                                  {"programm", "VYN Remote macOS"},
                                  {"schluessel", gruss->daten["schluessel"]}}));
    EXPECT_EQ(gruss->hostSchluessel.size(), Schluesseltausch::derLaenge);
    zufaelle.insert(Krypto::hex(gruss->zufall));
    schluessel.insert(Krypto::hex(gruss->hostSchluessel));
    leitung.helfer->schliessen();
    EXPECT_FALSE(pruefung.get());
  }
  EXPECT_EQ(zufaelle.size(), 2u);
  EXPECT_EQ(schluessel.size(), 2u);
}

TEST(Handschlag, PlainLanLoginIsAcceptedAndStaysPlain) {
  Fehlversuche fehler;
  Leitung leitung(false);
  auto pruefung = std::async(std::launch::async, [&] { return Handschlag::pruefen(leitung.host, angaben(), fehler); });
  const auto gruss = grussLesen(*leitung.helfer);
  ASSERT_TRUE(gruss);
  ASSERT_TRUE(loginSenden(*leitung.helfer, *gruss, {.tausch = false, .felder = {{"name", "Anna"}}, .nachweisFuer = "abc123"}));
  ASSERT_TRUE(pruefung.get());

  // The helper's side never got keys: only plain frames can be read there, and what it sends in the
  // clear the host reads.
  ASSERT_TRUE(leitung.host->senden(Art::chatText, nutzlast("hallo")));
  const auto beimHelfer = leitung.helfer->lesen(10s);
  ASSERT_TRUE(beimHelfer);
  EXPECT_EQ(alsText(beimHelfer->inhalt), "hallo");
  ASSERT_TRUE(leitung.helfer->senden(Art::chatText, nutzlast("zurueck")));
  const auto beimHost = leitung.host->lesen(10s);
  ASSERT_TRUE(beimHost);
  EXPECT_EQ(alsText(beimHost->inhalt), "zurueck");
  EXPECT_EQ(leitung.host->zaehler().aus, 0u);
  EXPECT_EQ(leitung.host->zaehler().ein, 0u);
}

// Exchanges that break off: the host closes at once and sends no answer, and no failure counts.
TEST(Handschlag, BrokenExchangesCloseWithoutAnAnswer) {
  struct Abbruch {
    const char* was;
    bool ueberServer;
    std::function<void(Verbindung&, const Gruss&)> helfer;
  };
  const auto richtigerLogin = [](bool tausch) {
    return [tausch](Verbindung& v, const Gruss& g) {
      loginSenden(v, g, {.tausch = tausch, .felder = {{"name", "Anna"}}, .nachweisFuer = "abc123"});
    };
  };
  const Abbruch faelle[] = {
      {"relayed login without key exchange", true, richtigerLogin(false)},
      {"key that is no P-256 point", false,
       [](Verbindung& v, const Gruss&) { v.senden(Art::helferSchluessel, Bytes(Schluesseltausch::derLaenge, 0x04)); }},
      {"key of the wrong length", true,
       [](Verbindung& v, const Gruss& g) { v.senden(Art::helferSchluessel, Bytes(g.hostSchluessel.begin(), g.hostSchluessel.end() - 1)); }},
      {"first message a chat line", false, [](Verbindung& v, const Gruss&) { v.senden(Art::chatText, nutzlast("hallo")); }},
      {"first message the answer type", false,
       [](Verbindung& v, const Gruss&) { v.senden(Art::anmeldeAntwort, nutzlast(R"({"ok":true})")); }},
      {"sealed message after the key is not a login", true,
       [](Verbindung& v, const Gruss& g) {
         if (schluesselTauschen(v, g)) v.senden(Art::chatText, nutzlast("hallo"));
       }},
      {"helper hangs up", false, [](Verbindung& v, const Gruss&) { v.schliessen(); }},
      {"plain login larger than any login", false,
       [](Verbindung& v, const Gruss&) { v.senden(Art::anmeldeNachweis, Bytes(Handschlag::anmeldeGrenze + 1, '{')); }},
      {"sealed login larger than any login", true,
       [](Verbindung& v, const Gruss& g) {
         if (schluesselTauschen(v, g)) v.senden(Art::anmeldeNachweis, Bytes(Handschlag::anmeldeGrenze + 1, '{'));
       }},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.was);
    Fehlversuche fehler;
    fehlschlaege(fehler, 4);
    Leitung leitung(fall.ueberServer);
    auto pruefung = std::async(std::launch::async, [&] { return Handschlag::pruefen(leitung.host, angaben(), fehler); });
    const auto gruss = grussLesen(*leitung.helfer);
    ASSERT_TRUE(gruss);
    fall.helfer(*leitung.helfer, *gruss);
    EXPECT_FALSE(pruefung.get());
    // Closed before `pruefen` returned, not a refusal's moment later.
    EXPECT_FALSE(leitung.host->kanal().offen());
    EXPECT_FALSE(leitung.helfer->lesen(10s));
    EXPECT_FALSE(fehler.gesperrt());
  }
}

TEST(Handschlag, SilentHelperIsDroppedAfter30Seconds) {
  for (const bool nachSchluessel : {false, true}) {
    SCOPED_TRACE(nachSchluessel ? "after the key" : "before the key");
    TestZeit zeit;
    Fehlversuche fehler;
    // The helper's end is a raw channel: what it writes is there before the host reads, so the only
    // wait on the clock is the one for the message that never comes.
    auto paar = speicherpaar();
    auto host = Verbindung::erstellen(std::make_unique<Kanal>(std::move(paar.a)), true);
    Kanal helfer(std::move(paar.b));
    if (nachSchluessel) {
      const auto schluessel = Schluesseltausch().oeffentlich();
      Bytes rahmen = {static_cast<std::uint8_t>(Art::helferSchluessel), static_cast<std::uint8_t>(schluessel.size()), 0, 0, 0};
      rahmen.insert(rahmen.end(), schluessel.begin(), schluessel.end());
      ASSERT_TRUE(helfer.schreiben(rahmen));
    }
    auto pruefung = std::async(std::launch::async, [&] { return Handschlag::pruefen(host, angaben(), fehler); });
    ASSERT_TRUE(test::warteAufWecker(zeit.uhr(), 1));
    zeit.uhr().vorstellen(29s);
    EXPECT_EQ(pruefung.wait_for(50ms), std::future_status::timeout);
    zeit.uhr().vorstellen(1s);
    EXPECT_FALSE(pruefung.get());
    EXPECT_FALSE(host->kanal().offen());
    EXPECT_TRUE(test::loslassen(host));
  }
}

TEST(Handschlag, RefusalLeavesFirstAndTheConnectionClosesOnTheGlobalQueue300msLater) {
  TestZeit zeit;
  Leitung leitung(true);
  std::weak_ptr<Verbindung> host = leitung.host;
  Handschlag::ablehnen(leitung.host, "nein");
  // The caller may drop the connection at once; the delayed close holds it.
  leitung.host.reset();

  const auto antwort = leitung.helfer->lesen(10s);
  ASSERT_TRUE(antwort);
  EXPECT_EQ(antwort->art, Art::anmeldeAntwort);
  EXPECT_EQ(json::parse(alsText(antwort->inhalt)), (json{{"ok", false}, {"grund", "nein"}}));

  zeit.uhr().vorstellen(299ms);
  Pool::gemeinsam().leeren();
  ASSERT_FALSE(host.expired());
  EXPECT_TRUE(host.lock()->kanal().offen());
  zeit.uhr().vorstellen(1ms);
  Pool::gemeinsam().leeren();
  EXPECT_TRUE(host.expired() || !host.lock()->kanal().offen());
  EXPECT_FALSE(leitung.helfer->lesen(10s));
}

// Logins in progress hold their places: five token logins waiting for the cloud lock out a sixth with
// the right password; when the cloud fails them, their places come back.
TEST(Handschlag, LoginsWaitingForTheCloudHoldTheirPlaces) {
  AusweisEinsatz cloud(std::make_shared<SkriptAusweis>(AusweisUrteil{}, true));
  Fehlversuche fehler;
  constexpr int wartende = Fehlversuche::grenze;
  std::vector<std::unique_ptr<Leitung>> leitungen;
  std::vector<std::future<std::optional<Anmeldung>>> pruefungen;
  const auto starten = [&](const char* ausweis) {
    leitungen.push_back(std::make_unique<Leitung>(true));
    auto& leitung = *leitungen.back();
    pruefungen.push_back(
        std::async(std::launch::async, [&] { return Handschlag::pruefen(leitung.host, angaben(), fehler); }));
    const auto gruss = grussLesen(*leitung.helfer);
    ASSERT_TRUE(gruss);
    Login login{.tausch = true, .felder = {{"name", "Anna"}}, .nachweisFuer = "abc123"};
    if (ausweis) login.felder["ausweis"] = ausweis;
    ASSERT_TRUE(loginSenden(*leitung.helfer, *gruss, login));
  };
  for (int i = 0; i < wartende; ++i) starten("tok");
  ASSERT_TRUE(cloud->warteAufFragen(wartende));

  starten(nullptr);
  EXPECT_FALSE(pruefungen.back().get());
  EXPECT_EQ(antwortLesen(*leitungen.back()->helfer), "gesperrt");

  cloud->loslassen({false, "", "cloudFehler"});
  for (int i = 0; i < wartende; ++i) {
    EXPECT_FALSE(pruefungen[static_cast<std::size_t>(i)].get());
    EXPECT_EQ(antwortLesen(*leitungen[static_cast<std::size_t>(i)]->helfer), "cloudFehler");
  }
  EXPECT_FALSE(fehler.gesperrt());
  starten(nullptr);
  EXPECT_TRUE(pruefungen.back().get());
  test::alleLoslassen(leitungen);
}

}  // namespace
}  // namespace vyn
