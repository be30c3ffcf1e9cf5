// The real host and the real helper logging in to each other over loopback TCP: accepted and sealed,
// the host's name as the helper learns it on the LAN and through the relay, and every refusal reaching
// the helper, which then closes its end.
#include <gtest/gtest.h>

#include <future>

#include "basis/handschlag.h"
#include "basis/loslassen.h"
#include "basis/netz_hilfe.h"
#include "basis/rechner.h"
#include "helfer/helfer.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using Art = NachrichtenArt;

Bytes nutzlast(std::string_view text) { return Bytes(alsBytes(text).begin(), alsBytes(text).end()); }

class AnmeldungNetz : public test::MitNetz {
 protected:
  // What the host service does around the login: the check, then its own refusal or its hello.
  struct Host {
    Handschlag::Angaben angaben{.id = "123456789", .name = "Host-PC", .typ = "mac", .programm = "VYN Remote macOS",
                                .version = "1.2.3", .passwort = "abc123", .erlaubt = true, .belegt = false,
                                .fest = "fest-9"};
    int fehlerVorher = 0;
    // The host service's own refusal after an accepted login; empty: it says hello.
    std::string ablehnen;
    // After an accepted login the host hangs up without a word.
    bool schweigen = false;
  };

  struct Lauf {
    std::shared_ptr<Verbindung> host;
    std::shared_ptr<Verbindung> helfer;
    std::optional<Anmeldung> anmeldung;
    HelferErgebnis ergebnis;
  };

  Lauf anmelden(bool ueberServer, const Host& host, const std::string& passwort) {
    Lauf lauf;
    auto paar = tcpPaar();
    EXPECT_TRUE(paar.verbinder && paar.angenommen);
    if (!paar.verbinder || !paar.angenommen) return lauf;
    lauf.host = Verbindung::erstellen(std::move(paar.angenommen), ueberServer);
    lauf.helfer = Verbindung::erstellen(std::move(paar.verbinder), ueberServer);
    auto hostSeite = std::async(std::launch::async, [&] {
      Fehlversuche fehler;
      for (int i = 0; i < host.fehlerVorher; ++i) fehler.reservieren()->fehlgeschlagen();
      auto anmeldung = Handschlag::pruefen(lauf.host, host.angaben, fehler);
      if (!anmeldung) return anmeldung;
      if (host.schweigen) {
        lauf.host->schliessen();
      } else if (!host.ablehnen.empty()) {
        Handschlag::ablehnen(lauf.host, host.ablehnen);
      } else {
        lauf.host->senden(Art::anmeldeAntwort,
                          nutzlast(R"({"ok":true,"rechner":"Host-Rechner","benutzer":"hanna","breite":1280,"hoehe":800})"));
      }
      return anmeldung;
    });
    lauf.ergebnis = Helfer::anmelden(lauf.helfer, {.passwort = passwort, .anzeigename = "Helga",
                                                   .eigeneId = "987654321", .design = "hell",
                                                   .adresse = ueberServer ? "Internet" : "127.0.0.1"});
    lauf.anmeldung = hostSeite.get();
    return lauf;
  }
};

TEST_F(AnmeldungNetz, AcceptedLoginIsSealedBothWays) {
  for (const bool ueberServer : {false, true}) {
    SCOPED_TRACE(ueberServer ? "through the relay" : "on the LAN");
    auto lauf = anmelden(ueberServer, {}, " ABC123");
    ASSERT_FALSE(lauf.ergebnis.fehler);
    ASSERT_TRUE(lauf.anmeldung);
    EXPECT_EQ(lauf.anmeldung->name, "Helga");
    EXPECT_EQ(lauf.anmeldung->rechner, Rechner::name());
    EXPECT_FALSE(lauf.anmeldung->fest);
    // The greeting names the host's computer on the LAN only; through the relay the hello does.
    EXPECT_EQ(lauf.ergebnis.name, ueberServer ? "Host-Rechner" : "Host-PC");
    EXPECT_EQ(lauf.ergebnis.typ, "mac");
    EXPECT_EQ(lauf.ergebnis.id, "123456789");
    EXPECT_EQ(lauf.ergebnis.benutzer, "hanna");
    EXPECT_EQ(json(lauf.ergebnis.monitore),
              json::array({{{"nr", 0}, {"breite", 1280}, {"hoehe", 800}, {"haupt", true}}}));
    ASSERT_EQ(lauf.ergebnis.v, lauf.helfer);

    ASSERT_TRUE(lauf.helfer->senden(Art::chatText, nutzlast("hallo")));
    const auto beimHost = lauf.host->lesen(10s);
    ASSERT_TRUE(beimHost);
    EXPECT_EQ(alsText(beimHost->inhalt), "hallo");
    ASSERT_TRUE(lauf.host->senden(Art::chatText, nutzlast("zurueck")));
    const auto beimHelfer = lauf.helfer->lesen(10s);
    ASSERT_TRUE(beimHelfer);
    EXPECT_EQ(alsText(beimHelfer->inhalt), "zurueck");
    // Everything after the greeting and the helper's key was sealed: login and chat one way, hello
    // and chat the other.
    EXPECT_EQ(lauf.helfer->zaehler().aus, 2u);
    EXPECT_EQ(lauf.helfer->zaehler().ein, 2u);
    EXPECT_EQ(lauf.host->zaehler().ein, 2u);
    lauf.ergebnis.v.reset();
    EXPECT_TRUE(test::loslassen(lauf.host, lauf.helfer));
  }
}

TEST_F(AnmeldungNetz, FixedPasswordLogsInWithoutPrompt) {
  auto lauf = anmelden(true, {}, "FEST-9 ");
  ASSERT_TRUE(lauf.anmeldung);
  EXPECT_TRUE(lauf.anmeldung->fest);
  EXPECT_FALSE(lauf.ergebnis.fehler);
  lauf.ergebnis.v.reset();
  EXPECT_TRUE(test::loslassen(lauf.host, lauf.helfer));
}

TEST_F(AnmeldungNetz, EveryRefusalReachesTheHelperWhichClosesItsEnd) {
  struct Fall {
    const char* was;
    Host host;
    const char* passwort;
    const char* fehler;
  };
  Host aus;
  aus.angaben.erlaubt = false;
  Host belegt;
  belegt.angaben.belegt = true;
  Host gesperrt;
  gesperrt.fehlerVorher = Fehlversuche::grenze;
  Host nein;
  nein.ablehnen = "nein";
  Host schweigt;
  schweigt.schweigen = true;
  const Fall faelle[] = {
      {"remote access off", aus, "abc123", "aus"},
      {"busy", belegt, "abc123", "belegt"},
      {"locked", gesperrt, "abc123", "gesperrt"},
      {"wrong password", {}, "abc124", "passwort"},
      {"declined by the host service", nein, "abc123", "nein"},
      {"host hangs up after the login", schweigt, "abc123", "keineAntwort"},
  };
  for (const auto& fall : faelle) {
    for (const bool ueberServer : {false, true}) {
      SCOPED_TRACE(std::string(fall.was) + (ueberServer ? ", relayed" : ", direct"));
      auto lauf = anmelden(ueberServer, fall.host, fall.passwort);
      EXPECT_EQ(lauf.ergebnis.fehler, fall.fehler);
      EXPECT_FALSE(lauf.ergebnis.v);
      // Closed by the helper itself: it reads nothing after the answer.
      EXPECT_FALSE(lauf.helfer->kanal().offen());
      // What it learnt before the refusal stays in the result.
      EXPECT_EQ(lauf.ergebnis.typ, "mac");
      EXPECT_EQ(lauf.ergebnis.id, "123456789");
      EXPECT_EQ(lauf.ergebnis.adresse, ueberServer ? "Internet" : "127.0.0.1");
      // The host's end sees the close.
      EXPECT_FALSE(lauf.host->lesen(10s));
      EXPECT_TRUE(test::loslassen(lauf.host, lauf.helfer));
    }
  }
}

}  // namespace
}  // namespace vyn
