// The host service without the login: identity and start, discovery on real UDP, relay reports,
// published values, the permission poll and notices, keep-awake and relaunch, all on a manual clock.
#include "dienst/dienst.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "basis/design.h"
#include "basis/sprache.h"
#include "dienst_hilfe.h"
#include "plattform/pfade.h"
#include "updates/cloud_modul.h"
#include "vyn/bau.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

Dienst::Testwerte ohneRelais(std::optional<std::string> rechnername = std::nullopt) {
  Dienst::Testwerte werte;
  werte.mitRelais = false;
  werte.rechnername = std::move(rechnername);
  return werte;
}

class DienstTest : public test::DienstUmgebung {};

// ---- Creating and starting ----

TEST_F(DienstTest, StartsWithIdentityDefaultsAndPermissions) {
  vorgaben->setzen("design", "ozean");
  vorgaben->setzen("sprache", "en");
  vorgaben->setzen("wachHalten", false);
  freigaben.steuerung = false;
  auto& d = machen(ohneRelais());
  EXPECT_EQ(d.id(), d.kennung().id());
  EXPECT_EQ(d.id().size(), 9u);
  EXPECT_EQ(d.passwort(), d.kennung().passwort());
  EXPECT_EQ(d.passwort().size(), 6u);
  EXPECT_EQ(d.server(), "verbinde");
  EXPECT_TRUE(d.erlauben());
  EXPECT_EQ(vorgaben->schalter("erlauben"), true);  // the handler ran once and stored it
  EXPECT_EQ(d.design(), "ozean");
  EXPECT_EQ(Design::aktuell().schluessel, "ozean");
  EXPECT_EQ(d.sprache(), "en");
  EXPECT_EQ(Sprache::aktuell(), "en");
  EXPECT_FALSE(d.wachHalten());
  EXPECT_TRUE(d.bildschirmFrei());
  EXPECT_FALSE(d.steuerungFrei());
  EXPECT_FALSE(d.anfrage().has_value());
  EXPECT_TRUE(d.festesPasswort().empty());
  Sprache::setzen("de");
}

// A second copy (another user's, another session's) finds the home network's port taken: it says so
// where the user reads it and in the log, with the reason, rather than claim to be reachable.
TEST_F(DienstTest, ACopyThatCannotTakeTheLanPortSaysAndLogsWhy) {
  const int belegt = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  ASSERT_EQ(::bind(belegt, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);
  ASSERT_EQ(::listen(belegt, 1), 0);
  socklen_t laenge = sizeof adresse;
  ASSERT_EQ(::getsockname(belegt, reinterpret_cast<sockaddr*>(&adresse), &laenge), 0);
  const auto port = ntohs(adresse.sin_port);

  auto werte = ohneRelais();
  werte.lanPort = port;
  werte.suchPort = 0;
  dienst = Dienst::fuerTest(werte);
  EXPECT_EQ(dienst->heimnetzFehler(), "");
  dienst->starten();
  EXPECT_EQ(dienst->lanPort(), 0);
  const auto fehler = dienst->heimnetzFehler();
  EXPECT_NE(fehler.find("TCP-Port " + std::to_string(port) + " nicht verfügbar: "), std::string::npos) << fehler;
  EXPECT_NE(fehler.find(std::strerror(EADDRINUSE)), std::string::npos) << fehler;
  EXPECT_NE(protokoll().find("Heimnetz: TCP " + std::to_string(port) + " nicht verfügbar (" +
                             std::strerror(EADDRINUSE) + "), im Heimnetz nicht erreichbar"),
            std::string::npos);
  ::close(belegt);
}

TEST_F(DienstTest, MigratesBeforeTheIdentityAndReadsTheRelayAddressAtStart) {
  const auto suite = Pfade::gemeinsam().konfiguration() / "de.vynwerk.remote.mac";
  std::filesystem::create_directories(suite);
  std::ofstream(suite / "vorgaben.json")
      << R"({"erlauben": false, "idVersuch": 3, "server": "alt.example:4711", "design": "nacht"})";
  auto& d = machen(ohneRelais());
  std::filesystem::remove_all(suite);

  Kennung erwartet(Ablage<Vorgaben>::teilen(), "mac", Kennung::geraetSamen());
  EXPECT_EQ(vorgaben->ganzzahl("idVersuch"), 3);
  EXPECT_EQ(d.id(), erwartet.id());
  EXPECT_FALSE(d.erlauben());
  // The theme was read before the migration, as the start order has it.
  EXPECT_EQ(d.design(), "vyn");

  vorgaben->setzen("server", "neu.example:4712");  // changed between creation and start
  d.starten();
  EXPECT_EQ(CloudModul::gemeinsam().vermittlung(), "neu.example:4712");
  EXPECT_EQ(CloudModul::gemeinsam().id(), d.id());
}

TEST_F(DienstTest, RelayAddressFallsBackToTheBuiltInOne) {
  vorgaben->setzen("server", "");
  machen(ohneRelais()).starten();
  EXPECT_EQ(CloudModul::gemeinsam().vermittlung(), std::string(bau::relaisHost) + ":47820");
}

TEST_F(DienstTest, ChangeHandlersStoreTheirValues) {
  auto& d = machen(ohneRelais());
  d.design.setzen("hell");
  EXPECT_EQ(vorgaben->text("design"), "hell");
  EXPECT_EQ(Design::aktuell().schluessel, "hell");
  d.sprache.setzen("en");
  EXPECT_EQ(vorgaben->text("sprache"), "en");
  EXPECT_EQ(Sprache::aktuell(), "en");
  d.sprache.setzen("de");
  d.erlauben.setzen(false);
  EXPECT_EQ(vorgaben->schalter("erlauben"), false);
  EXPECT_FALSE(d.kennung().erlauben());
  d.wachHalten.setzen(false);
  EXPECT_EQ(vorgaben->schalter("wachHalten"), false);
}

TEST_F(DienstTest, AnEqualValueReachesSubscribersAgainAndTheAnnouncementComesFirst) {
  auto& d = machen(ohneRelais());
  std::vector<std::string> ablauf;
  Abo objekt = d.aenderung.abonnieren([&] { ablauf.push_back("kuendigt an, alt=" + d.anfrage().value_or("nil")); });
  Abo anfrage = d.anfrage.abonnieren([&](const std::optional<std::string>& neu) {
    ablauf.push_back("neu=" + neu.value_or("nil"));
  });
  d.anfrage.setzen("Anna");
  // The answer entry clears the request even when none waits, and that reaches the page again.
  d.anfrageBeantworten(false);
  d.anfrageBeantworten(false);
  const std::vector<std::string> erwartet = {"neu=nil",
                                             "kuendigt an, alt=nil", "neu=Anna",
                                             "kuendigt an, alt=Anna", "neu=nil",
                                             "kuendigt an, alt=nil", "neu=nil"};
  EXPECT_EQ(ablauf, erwartet);
}

// ---- Discovery on real UDP ----

class UdpFrager final {
 public:
  explicit UdpFrager(std::uint16_t port) : port_(port) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  }
  ~UdpFrager() { ::close(fd_); }

  void senden(const std::string& text) {
    sockaddr_in an{};
    an.sin_family = AF_INET;
    an.sin_port = htons(port_);
    an.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&an), sizeof an);
  }

  std::optional<std::string> antwort() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return std::nullopt;
    char puffer[2048];
    const auto n = ::recv(fd_, puffer, sizeof puffer, 0);
    if (n < 0) return std::nullopt;
    return std::string(puffer, static_cast<std::size_t>(n));
  }

 private:
  int fd_ = -1;
  std::uint16_t port_;
};

TEST_F(DienstTest, DiscoveryAnswersExactlyTheQueriesForThisDevice) {
  struct Fall {
    const char* name;
    std::optional<std::string> rechner;  // none: the computer's own name
    std::function<std::string(const std::string& id)> frage;
    bool aus;  // remote access switched off
    std::function<std::string(const std::string& id)> antwort;  // empty: no answer
  };
  // Written out, not built by the code under test.
  const auto hier = [](std::string name) {
    return [name](const std::string& id) { return "VYNR-HIER|" + id + "|" + name + "|mac|47810"; };
  };
  const std::function<std::string(const std::string&)> keine;
  // A query whose first 512 bytes are complete and whose rest would add a third field.
  const auto lang = [](const std::string& id) {
    auto text = "VYNR-SUCHE|" + id;
    text += std::string(512 - text.size(), '|');
    return text + "dritter";
  };
  const std::vector<Fall> faelle = {
      {"valid", "Büro", [](auto& id) { return "VYNR-SUCHE|" + id; }, false, hier("Büro")},
      {"empty fields", "Büro", [](auto& id) { return "VYNR-SUCHE||" + id + "|"; }, false, hier("Büro")},
      {"third field", "Büro", [](auto& id) { return "VYNR-SUCHE|" + id + "|x"; }, false, keine},
      {"query alone", "Büro", [](auto&) { return std::string("VYNR-SUCHE"); }, false, keine},
      {"another id", "Büro", [](auto&) { return std::string("VYNR-SUCHE|123456789"); }, false, keine},
      {"access off", "Büro", [](auto& id) { return "VYNR-SUCHE|" + id; }, true, keine},
      {"name with bars", "Büro|Ecke|", [](auto& id) { return "VYNR-SUCHE|" + id; }, false, hier("Büro Ecke ")},
      {"no host name", "", [](auto& id) { return "VYNR-SUCHE|" + id; }, false, hier("Mac")},
      {"cut at 512 bytes", "Büro", lang, false, hier("Büro")},
      {"third field within 512 bytes", "Büro", [](auto& id) { return "VYNR-SUCHE|" + id + "|" + std::string(400, 'x'); },
       false, keine},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    auto& d = machen(ohneRelais(fall.rechner));
    d.starten();
    ASSERT_NE(d.suchPort(), 0);
    const auto id = d.id();
    UdpFrager frager(d.suchPort());
    if (fall.aus) {
      // Nothing to wait for while access is off: the query must stay unanswered for a while.
      d.erlauben.setzen(false);
      frager.senden(fall.frage(id));
      pollfd p{-1, 0, 0};
      ::poll(&p, 0, 500);
      d.erlauben.setzen(true);
    } else {
      frager.senden(fall.frage(id));
    }
    // A valid query after it: its answer comes first exactly when the case itself got none.
    frager.senden("VYNR-SUCHE|" + id);
    const auto gueltig = Heimnetz::antwortText(id, *fall.rechner);
    if (fall.antwort) {
      EXPECT_EQ(frager.antwort(), std::optional<std::string>(fall.antwort(id)));
    }
    EXPECT_EQ(frager.antwort(), std::optional<std::string>(gueltig));
    dienst->stoppen();
  }
}

TEST_F(DienstTest, WithoutARelayDiscoveryAndListenerStillRun) {
  auto& d = machen(ohneRelais());
  d.starten();
  EXPECT_NE(d.lanPort(), 0);
  EXPECT_NE(d.suchPort(), 0);
  d.starten();  // once only: nothing is started twice
}

// ---- Relay reports ----

TEST_F(DienstTest, RelayReportsSetTheStateAndATakenIdMovesOn) {
  auto& d = machen(ohneRelais());
  std::vector<std::string> ids;
  Abo abo = d.id.abonnieren([&](const std::string& id) { ids.push_back(id); });
  const auto erste = d.id();

  d.serverZustand(Fernzugang::Zustand::idBelegt);
  zeit.schleife().abarbeiten();
  EXPECT_EQ(vorgaben->ganzzahl("idVersuch"), 1);
  EXPECT_EQ(d.id(), d.kennung().id());
  EXPECT_NE(d.id(), erste);
  d.serverZustand(Fernzugang::Zustand::idBelegt);
  zeit.schleife().abarbeiten();
  EXPECT_EQ(vorgaben->ganzzahl("idVersuch"), 2);
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_NE(ids[2], ids[1]);
  EXPECT_EQ(d.server(), "verbinde");  // a taken ID is no relay state

  d.serverZustand(Fernzugang::Zustand::verbunden);
  zeit.schleife().abarbeiten();
  EXPECT_EQ(d.server(), "verbunden");
  d.serverZustand(Fernzugang::Zustand::getrennt);
  zeit.schleife().abarbeiten();
  EXPECT_EQ(d.server(), "getrennt");
  const auto log = protokoll();
  EXPECT_NE(log.find("VYN-Server: angemeldet"), std::string::npos);
  EXPECT_NE(log.find("VYN-Server: getrennt"), std::string::npos);
}

// ---- Permission poll, notices, relaunch ----

TEST_F(DienstTest, PollPublishesOnlyRealChanges) {
  auto& d = machen(ohneRelais());
  d.starten();
  int bild = 0, steuer = 0, neu = 0;
  Abo a = d.bildschirmFrei.abonnieren([&](const bool&) { ++bild; });
  Abo b = d.steuerungFrei.abonnieren([&](const bool&) { ++steuer; });
  Abo c = d.neustartNoetig.abonnieren([&](const bool&) { ++neu; });
  zeit.vorstellen(5s);
  EXPECT_EQ(bild, 1);  // the value at subscription only
  EXPECT_EQ(steuer, 1);
  EXPECT_EQ(neu, 1);

  freigaben.steuerung = false;
  zeit.vorstellen(1s);
  EXPECT_EQ(steuer, 2);
  EXPECT_FALSE(d.steuerungFrei());
  zeit.vorstellen(3s);
  EXPECT_EQ(steuer, 2);

  freigaben.bildschirm = false;  // revoked while running: only the flag follows
  zeit.vorstellen(1s);
  EXPECT_EQ(bild, 2);
  EXPECT_FALSE(d.bildschirmFrei());
  EXPECT_EQ(neu, 1);
  EXPECT_TRUE(neustart.schritte.empty());
  EXPECT_TRUE(hinweise.gezeigt.empty());
}

TEST_F(DienstTest, NewlyGrantedScreenShowsTheNoticeAndRelaunchesAfterTwoAndAHalfSeconds) {
  freigaben.bildschirm = false;
  auto& d = machen(ohneRelais());
  d.starten();
  d.bildschirmFreigeben();
  EXPECT_TRUE(d.neustartNoetig());
  EXPECT_EQ(vorgaben->schalter("bildschirmAngefragt"), true);

  freigaben.bildschirm = true;
  zeit.vorstellen(1s);
  EXPECT_TRUE(d.bildschirmFrei());
  EXPECT_FALSE(d.neustartNoetig());  // within one poll
  EXPECT_FALSE(vorgaben->wert("bildschirmAngefragt"));
  ASSERT_EQ(hinweise.gezeigt.size(), 1u);
  EXPECT_EQ(hinweise.gezeigt[0].titel, "Freigabe erkannt – VYN Remote startet neu");
  EXPECT_EQ(hinweise.gezeigt[0].dauer, std::optional<double>(3.0));
  EXPECT_TRUE(hinweise.gezeigt[0].knoepfe.empty());
  EXPECT_NE(protokoll().find("Freigabe Bildschirmaufnahme erkannt, VYN Remote macOS startet neu"), std::string::npos);

  zeit.vorstellen(2400ms);
  EXPECT_TRUE(neustart.schritte.empty());
  zeit.vorstellen(100ms);
  EXPECT_EQ(neustart.schritte, (std::vector<std::string>{"starten", "beenden"}));
  ASSERT_EQ(neustart.gestartet.size(), 1u);
  EXPECT_EQ(neustart.gestartet[0], eigenesProgramm());
  EXPECT_EQ(neustart.wartezeiten, (std::vector<std::chrono::milliseconds>{1s}));
  zeit.vorstellen(10s);
  EXPECT_EQ(neustart.schritte.size(), 2u);  // the poll does not grant it twice
}

TEST_F(DienstTest, RelaunchEndsTheProcessEvenWhenTheShellCannotStart) {
  neustart.startGelingt = false;
  Dienst::neuStarten();
  EXPECT_EQ(neustart.schritte, (std::vector<std::string>{"starten", "beenden"}));
}

TEST_F(DienstTest, StaleEntryNoticeAfterARepeatedRequestOnly) {
  freigaben.bildschirm = false;
  auto& d = machen(ohneRelais());
  d.starten();
  d.bildschirmFreigeben();
  zeit.vorstellen(5s);
  EXPECT_TRUE(hinweise.gezeigt.empty());  // a first request explains nothing yet
  EXPECT_EQ(freigaben.auftraege, (std::vector<std::string>{"oeffnen bildschirm", "bildschirmAnfragen"}));

  d.bildschirmFreigeben();
  zeit.vorstellen(1100ms);
  EXPECT_TRUE(hinweise.gezeigt.empty());
  zeit.vorstellen(100ms);
  ASSERT_EQ(hinweise.gezeigt.size(), 1u);
  const auto& hinweis = hinweise.gezeigt[0];
  EXPECT_EQ(hinweis.titel, "Bildschirmaufnahme nicht möglich");
  EXPECT_EQ(hinweis.symbol, "exclamationmark.shield");
  EXPECT_FALSE(hinweis.dauer);
  // Only the close button: no settings window on Linux grants screen recording, and the text speaks of
  // what a Linux user can do.
  ASSERT_EQ(hinweis.knoepfe.size(), 1u);
  EXPECT_EQ(hinweis.text.find("macOS"), std::string::npos);
  EXPECT_EQ(hinweis.text.find("Systemeinstellungen"), std::string::npos);
  EXPECT_NE(hinweis.text.find("Wayland"), std::string::npos);
  const auto log = protokoll();
  EXPECT_NE(log.find("Bildschirmaufnahme angefragt, Systemeinstellungen › Bildschirmaufnahme geöffnet"),
            std::string::npos);
  EXPECT_NE(log.find("Hinweis: Bildschirmaufnahme nicht möglich"), std::string::npos);

  d.bildschirmFreigeben();  // every repeated request explains again
  zeit.vorstellen(1200ms);
  EXPECT_EQ(hinweise.gezeigt.size(), 2u);
}

TEST_F(DienstTest, StaleEntryNoticeTwoSecondsAfterStartOnce) {
  freigaben.bildschirm = false;
  vorgaben->setzen("bildschirmAngefragt", true);
  auto& d = machen(ohneRelais());
  d.starten();
  zeit.vorstellen(1900ms);
  EXPECT_TRUE(hinweise.gezeigt.empty());
  zeit.vorstellen(100ms);
  EXPECT_EQ(hinweise.gezeigt.size(), 1u);
  d.veraltetHinweisen(false);
  zeit.schleife().abarbeiten();
  EXPECT_EQ(hinweise.gezeigt.size(), 1u);
}

TEST_F(DienstTest, GrantedScreenAtStartDropsTheRequestFlag) {
  vorgaben->setzen("bildschirmAngefragt", true);
  machen(ohneRelais()).starten();
  EXPECT_FALSE(vorgaben->wert("bildschirmAngefragt"));
  zeit.vorstellen(5s);
  EXPECT_TRUE(hinweise.gezeigt.empty());
}

TEST_F(DienstTest, AskingForGrantedPermissionsOnlyRecordsThem) {
  auto& d = machen(ohneRelais());
  d.neustartNoetig.setzen(true);
  d.bildschirmFreigeben();
  d.steuerungFreigeben();
  EXPECT_FALSE(d.neustartNoetig());
  EXPECT_TRUE(freigaben.auftraege.empty());
  EXPECT_FALSE(vorgaben->wert("bildschirmAngefragt"));

  freigaben.steuerung = false;
  d.steuerungFreigeben();
  EXPECT_EQ(freigaben.auftraege, (std::vector<std::string>{"oeffnen steuerung", "steuerungAnfragen"}));
}

TEST_F(DienstTest, SettingsPanesRequestFirst) {
  freigaben.bildschirm = false;
  auto& d = machen(ohneRelais());
  d.einstellungenOeffnen(FreigabeArt::bildschirm);
  EXPECT_EQ(freigaben.auftraege, (std::vector<std::string>{"bildschirmAnfragen", "oeffnen bildschirm"}));
  EXPECT_EQ(vorgaben->schalter("bildschirmAngefragt"), true);
  EXPECT_TRUE(d.neustartNoetig());
  freigaben.auftraege.clear();
  d.einstellungenOeffnen(FreigabeArt::steuerung);
  EXPECT_EQ(freigaben.auftraege, (std::vector<std::string>{"steuerungAnfragen", "oeffnen steuerung"}));
}

TEST_F(DienstTest, ResettingControlLogsAndOpensThePaneHalfASecondLater) {
  auto& d = machen(ohneRelais());
  d.steuerungZuruecksetzen();
  EXPECT_NE(protokoll().find("Bedienungshilfen-Eintrag nicht zurückgesetzt"), std::string::npos);
  zeit.vorstellen(400ms);
  EXPECT_TRUE(freigaben.auftraege.empty());
  zeit.vorstellen(100ms);
  EXPECT_EQ(freigaben.auftraege, (std::vector<std::string>{"steuerungAnfragen", "oeffnen steuerung"}));
}

TEST_F(DienstTest, BlackPictureNoticeOffersARelaunchFromAnyThread) {
  auto& d = machen(ohneRelais());
  std::thread([&] { d.schwarzbildErkannt(); }).join();
  zeit.schleife().abarbeiten();
  ASSERT_EQ(hinweise.gezeigt.size(), 1u);
  const auto& hinweis = hinweise.gezeigt[0];
  EXPECT_EQ(hinweis.titel, "Nur schwarzes Bild");
  EXPECT_EQ(hinweis.symbol, "rectangle.slash");
  ASSERT_EQ(hinweis.knoepfe.size(), 2u);
  EXPECT_EQ(hinweis.knoepfe[0].titel, "Neu starten");
  EXPECT_EQ(hinweis.knoepfe[0].tipp, "VYN Remote beenden und sofort wieder öffnen (trennt die Sitzung)");
  hinweis.knoepfe[0].aktion();
  EXPECT_EQ(neustart.schritte, (std::vector<std::string>{"starten", "beenden"}));
}

// ---- Keep-awake without a session ----

TEST_F(DienstTest, KeepAwakeWithoutASessionNeedsAllThree) {
  struct Fall {
    bool wachHalten, erlauben, fest, gehalten;
  };
  const Fall faelle[] = {
      {true, true, true, true},    {false, true, true, false}, {true, false, true, false},
      {true, true, false, false},  {false, false, false, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(testing::Message() << f.wachHalten << f.erlauben << f.fest);
    wach.genommen = wach.freigegeben = 0;
    auto& d = machen(ohneRelais());
    d.starten();
    d.wachHalten.setzen(f.wachHalten);
    d.erlauben.setzen(f.erlauben);
    d.festesPasswortSetzen(f.fest ? "geheim1" : "");
    zeit.schleife().abarbeiten();
    EXPECT_EQ(d.wachAn(), f.gehalten);
    EXPECT_EQ(wach.gehalten, f.gehalten);
    EXPECT_EQ(wach.genommen, f.gehalten ? 1 : 0);
    if (f.gehalten) {
      EXPECT_EQ(wach.letzterGrund, "VYN Remote: Fernzugriff an");
    }
    d.festesPasswortSetzen("");
    zeit.schleife().abarbeiten();
    EXPECT_FALSE(wach.gehalten);
    EXPECT_EQ(wach.freigegeben, f.gehalten ? 1 : 0);
    dienst->stoppen();
    dienst.reset();
    vorgaben->setzen("erlauben", true);
    vorgaben->setzen("wachHalten", true);
  }
}

TEST_F(DienstTest, KeepAwakeTakesAndReleasesOncePerChange) {
  auto& d = machen(ohneRelais());
  d.starten();
  d.festesPasswortSetzen("geheim1");
  zeit.schleife().abarbeiten();
  d.wachHaltenPruefen();
  d.wachHaltenPruefen();
  EXPECT_EQ(wach.genommen, 1);
  d.festesPasswortSetzen("anderes");
  zeit.schleife().abarbeiten();
  EXPECT_EQ(wach.genommen, 1);
  d.erlauben.setzen(false);
  d.wachHaltenPruefen();
  EXPECT_EQ(wach.freigegeben, 1);
  d.erlauben.setzen(true);
  EXPECT_EQ(wach.genommen, 2);
  d.wachHalten.setzen(false);
  EXPECT_EQ(wach.freigegeben, 2);
  const auto log = protokoll();
  auto zaehlen = [&](const std::string& zeile) {
    int n = 0;
    for (auto p = log.find(zeile); p != std::string::npos; p = log.find(zeile, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(zaehlen("Mac bleibt wach (Fernzugriff an)"), 2);
  EXPECT_EQ(zaehlen("Mac darf wieder schlafen"), 2);
}

TEST_F(DienstTest, AFailedTakeLogsNothingAndIsTriedAgain) {
  wach.gelingt = false;
  auto& d = machen(ohneRelais());
  d.starten();
  d.festesPasswortSetzen("geheim1");
  zeit.schleife().abarbeiten();
  EXPECT_FALSE(d.wachAn());
  EXPECT_EQ(wach.versuche, 1);
  EXPECT_EQ(protokoll().find("Mac bleibt wach"), std::string::npos);
  wach.gelingt = true;
  d.wachHaltenPruefen();
  EXPECT_TRUE(d.wachAn());
  EXPECT_NE(protokoll().find("Mac bleibt wach (Fernzugriff an)"), std::string::npos);
}

}  // namespace
}  // namespace vyn
