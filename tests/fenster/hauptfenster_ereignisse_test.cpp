// What reaches the main page without being asked: the host service's changes, the waiting request and
// its answer by a real helper's login over loopback, the session's end from the page, the online check
// against a relay the test plays on the manual clock, the permission push, the cloud link's changes.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "basis/kanal.h"
#include "basis/schlange.h"
#include "dienst/sitzungen.h"
#include "hauptfenster_hilfe.h"
#include "loslassen.h"
#include "sitzungsattrappe.h"
#include "helfer/helfer.h"
#include "helfer/helfer_relais.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/vorgaben.h"
#include "plattform/webzugang.h"
#include "skript_relais.h"
#include "wecker.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

class HauptfensterEreignisse : public test::HauptfensterUmgebung {};

TEST_F(HauptfensterEreignisse, ServiceChangesBecomeEventsAfterTheCurrentValueWithoutRepeats) {
  vergessen();
  const auto id = dienst->id();
  dienst->id.setzen(id);  // the first value after the current one is always sent
  dienst->id.setzen(id);
  dienst->id.setzen("111222333");
  dienst->id.setzen("111222333");
  dienst->server.setzen("verbunden");
  dienst->server.setzen("verbunden");
  dienst->server.setzen("getrennt");
  dienst->passwort.setzen("abcdef");
  dienst->sitzungName.setzen("Hans");
  dienst->sitzungName.setzen(std::nullopt);
  dienst->anfrage.setzen(std::nullopt);
  dienst->anfrage.setzen(std::nullopt);  // every clearing counts
  dienst->anfrage.setzen("Hans");        // a new request comes through the hook, not here
  zeit.schleife().abarbeiten();
  EXPECT_EQ(ereignisse("vynid"), (std::vector<json>{{{"id", id}, {"idText", Kennung::formatiert(id)}},
                                                    {{"id", "111222333"}, {"idText", "111 222 333"}}}));
  EXPECT_EQ(ereignisse("server"), (std::vector<json>{true, false}));
  EXPECT_EQ(ereignisse("passwort"), std::vector<json>{"abcdef"});
  EXPECT_EQ(ereignisse("zustand"), (std::vector<json>{{{"art", "verbunden"}, {"text", "Hans"}},
                                                      {{"art", "getrennt"}, {"text", ""}}}));
  EXPECT_EQ(ereignisse("anfrageWeg"), (std::vector<json>{nullptr, nullptr}));
  EXPECT_TRUE(ereignisse("anfrage").empty());
}

class HauptfensterAnmeldung : public HauptfensterEreignisse {
 protected:
  HauptfensterAnmeldung() {
    fenster->starten();
    zeit.schleife().abarbeiten();
  }
  ~HauptfensterAnmeldung() override {
    // A refused login closes its connection a moment later on the clock: it moves on until every
    // connection thread of the test has ended.
    for (int i = 0; i < 1000 && test::fadenDa({"vyn.heimnetz", "vyn.senden", "vyn.lesen"}); ++i) {
      zeit.vorstellen(1s);
      std::this_thread::sleep_for(10ms);
    }
  }

  std::future<HelferErgebnis> anmelden(const std::string& passwort) {
    auto kanal = Kanal::tcp("127.0.0.1", dienst->lanPort());
    EXPECT_TRUE(kanal->starten(10s));
    auto v = Verbindung::erstellen(std::move(kanal), false);
    return std::async(std::launch::async, [v, passwort] {
      return Helfer::anmelden(v, {passwort, "Hans", "111222333", "vyn", "127.0.0.1"});
    });
  }

  HelferErgebnis ergebnis(std::future<HelferErgebnis>& zukunft) {
    EXPECT_TRUE(laufenBis([&] { return zukunft.wait_for(0s) == std::future_status::ready; }));
    return zukunft.get();
  }

  test::Eingesetzt<Sitzungen> sitzungen{std::make_shared<test::Sitzungsattrappe>()};
};

TEST_F(HauptfensterAnmeldung, AWaitingHelperShowsTheRequestAndAnEmptyAnswerRefusesIt) {
  fenster->schliessenAngefragt();
  vergessen();
  auto zukunft = anmelden(dienst->passwort());
  ASSERT_TRUE(zeit.schleife().abarbeitenBis([&] { return !ereignisse("anfrage").empty(); }, 20s));
  const auto anfrage = ereignisse("anfrage")[0];
  EXPECT_EQ(anfrage["adresse"], "Heimnetz");
  EXPECT_NE(anfrage["name"].get<std::string>().find("Hans"), std::string::npos);
  EXPECT_TRUE(seite().sichtbar());  // the request brings the window back

  EXPECT_TRUE(befehl("anfrageAntwort").is_null());
  EXPECT_EQ(ergebnis(zukunft).fehler, std::optional<std::string>("nein"));
  EXPECT_FALSE(ereignisse("anfrageWeg").empty());
}

TEST_F(HauptfensterAnmeldung, DisconnectingFromThePageTellsTheHelperFirst) {
  EXPECT_TRUE(befehl("trennen").is_null());  // no session: nothing happens

  befehl("unbeaufsichtigt", {{"passwort", "Sonne4242"}});
  auto zukunft = anmelden("Sonne4242");
  auto helfer = ergebnis(zukunft);
  ASSERT_FALSE(helfer.fehler) << helfer.fehler.value_or("");
  ASSERT_TRUE(zeit.schleife().abarbeitenBis([&] { return dienst->sitzungName().has_value(); }, 20s));
  vergessen();

  EXPECT_TRUE(befehl("trennen").is_null());
  auto nachricht = helfer.v->lesen(10s);
  ASSERT_TRUE(nachricht);
  EXPECT_EQ(nachricht->art, NachrichtenArt::sitzungEnde);
  EXPECT_TRUE(nachricht->inhalt.empty());
  EXPECT_FALSE(helfer.v->lesen(10s));  // then the connection is closed
  ASSERT_TRUE(zeit.schleife().abarbeitenBis([&] { return !ereignisse("zustand").empty(); }, 20s));
  EXPECT_EQ(ereignisse("zustand")[0], json({{"art", "getrennt"}, {"text", ""}}));
  helfer.v->schliessen();
}

TEST_F(HauptfensterAnmeldung, InstallingWithoutADownloadedFileLeavesTheSessionAlone) {
  befehl("unbeaufsichtigt", {{"passwort", "Sonne4242"}});
  auto zukunft = anmelden("Sonne4242");
  auto helfer = ergebnis(zukunft);
  ASSERT_FALSE(helfer.fehler) << helfer.fehler.value_or("");
  ASSERT_TRUE(zeit.schleife().abarbeitenBis([&] { return dienst->sitzungName().has_value(); }, 20s));
  EXPECT_EQ(befehl("updateStarten"), json({{"fehler", "Die geladene Datei ist nicht mehr da."}}));
  // A closed connection would end the session within moments; it still runs.
  std::this_thread::sleep_for(300ms);
  warteAufRuhe();
  EXPECT_TRUE(dienst->sitzung());
  EXPECT_TRUE(dienst->sitzungName().has_value());
  befehl("trennen");
  auto nachricht = helfer.v->lesen(10s);
  ASSERT_TRUE(nachricht);
  EXPECT_EQ(nachricht->art, NachrichtenArt::sitzungEnde);
  helfer.v->schliessen();
}

class HauptfensterFreigaben : public HauptfensterEreignisse {
 protected:
  HauptfensterFreigaben() {
    freigaben.bildschirm = false;
    freigaben.steuerung = false;
    fenster->onlineGeaendert = [this] { ++onlineGeprueft; };
    fenster->starten();
    zeit.schleife().abarbeiten();
  }
  // The start's online check may still be on its way; its answer must not reach a counter already gone.
  ~HauptfensterFreigaben() override {
    warteAufRuhe();
    fenster->onlineGeaendert = nullptr;
  }
  int onlineGeprueft = 0;
};

TEST_F(HauptfensterFreigaben, PermissionsArePushedOnlyWhenThePairChanges) {
  for (int i = 0; i < 4; ++i) zeit.vorstellen(1s);
  EXPECT_TRUE(ereignisse("macFreigaben").empty());  // (false, false) is what the page assumes
  vergessen();
  freigaben.bildschirm = true;
  zeit.vorstellen(1s);  // the service notices it
  zeit.vorstellen(1500ms);
  EXPECT_EQ(ereignisse("macFreigaben"), std::vector<json>{json({{"bildschirm", true}, {"steuerung", false}})});
  for (int i = 0; i < 4; ++i) zeit.vorstellen(1s);
  EXPECT_EQ(ereignisse("macFreigaben").size(), 1u);
}

TEST_F(HauptfensterFreigaben, TheOnlineCheckRunsAtStartThenEveryThirtySeconds) {
  warteAufRuhe();
  EXPECT_EQ(onlineGeprueft, 1);
  EXPECT_EQ(ereignisse("online"), std::vector<json>{json({{"bekannt", true}, {"ids", json::array()}})});
  zeit.vorstellen(29s);
  warteAufRuhe();
  EXPECT_EQ(onlineGeprueft, 1);
  zeit.vorstellen(1s);
  warteAufRuhe();
  EXPECT_EQ(onlineGeprueft, 2);
  EXPECT_EQ(ereignisse("online").size(), 1u);
  // The start told the page what the updater knows, without a time of its own.
  ASSERT_EQ(ereignisse("update").size(), 1u);
  EXPECT_EQ(ereignisse("update")[0]["geprueft"], "");
}

TEST_F(HauptfensterAnmeldung, TheCloudLinksChangesReachThePage) {
  // A stored base without its module key is no link.
  Vorgaben::gemeinsam().setzen("cloudBasis", "https://cloud.example");
  EXPECT_EQ(befehl("bereit")["cloud"], json({{"verknuepft", false}, {"basis", "https://cloud.example"}, {"fehler", ""}}));
  vergessen();
  const auto z = befehl("cloudTrennen");
  EXPECT_EQ(z["cloud"]["verknuepft"], false);
  EXPECT_FALSE(Vorgaben::gemeinsam().text("cloudBasis"));
  zeit.schleife().abarbeiten();
  EXPECT_EQ(ereignisse("cloud"), std::vector<json>{json({{"verknuepft", false}, {"basis", ""}, {"fehler", ""}})});

  struct Fall {
    json parameter;
    const char* fehler;
  };
  const Fall faelle[] = {{json::object(), "eingabe"},
                         {{{"adresse", "cloud.example"}, {"code", " 1234567 "}}, "eingabe"},
                         {{{"adresse", " "}, {"code", "12345678"}}, "eingabe"},
                         {{{"adresse", 5}, {"code", "12345678"}}, "eingabe"},
                         {{{"adresse", "http://cloud.example"}, {"code", "12345678"}}, "eingabe"},
                         {{{"adresse", "cloud.invalid"}, {"code", "12345678"}}, "nichtErreichbar"}};
  // Nothing listens where the cloud would be.
  const auto altWeb = Webzugang::einsetzen(curlWebzugang({"cloud.invalid:443:127.0.0.1:1"}));
  for (const auto& fall : faelle) {
    const auto antwort = befehl("cloudVerknuepfen", fall.parameter);
    EXPECT_EQ(antwort["ok"], false) << fall.parameter;
    EXPECT_EQ(antwort["fehler"], fall.fehler) << fall.parameter;
    EXPECT_EQ(antwort["zustand"].size(), 34u);
  }
  Webzugang::einsetzen(altWeb);
}

// The online check against a relay the test plays: every check is one query on a channel of its own.
class HauptfensterOnline : public HauptfensterEreignisse {
 protected:
  HauptfensterOnline() {
    Vorgaben::gemeinsam().setzen("server", "relais.example:47999");
    fenster->onlineGeaendert = [this] { ++gemeldet; };
  }
  ~HauptfensterOnline() override {
    warteAufRuhe();
    fenster->onlineGeaendert = nullptr;
  }

  // Runs one check and answers it with `antwort` (bytes on the wire; none: the relay is unreachable).
  json pruefen(const std::optional<json>& antwort) {
    vergessen();
    relais->erreichbarSetzen(antwort.has_value());
    fenster->onlinePruefen();
    if (antwort) {
      auto g = relais->annehmen();
      EXPECT_TRUE(g && g->gruss());
      if (g) {
        const auto frage = g->rahmen();
        gefragt = frage.value_or(json());
        g->senden(*antwort);
      }
    }
    warteAufRuhe();
    EXPECT_TRUE(zeit.schleife().abarbeitenBis([&] { return gemeldet > gemeldetVorher; }));
    gemeldetVorher = gemeldet;
    const auto online = ereignisse("online");
    return online.empty() ? json() : online.back();
  }

  std::shared_ptr<test::SkriptRelais> relais = std::make_shared<test::SkriptRelais>();
  test::Eingesetzt<Netzzugang> netzAblage{relais};
  int gemeldet = 0;
  int gemeldetVorher = 0;
  json gefragt;
};

TEST_F(HauptfensterOnline, TheOnlineStateChangesOnlyWithTheAnswer) {
  // No favourites: no relay is asked, and an empty answer counts.
  EXPECT_EQ(pruefen(std::nullopt), json({{"bekannt", true}, {"ids", json::array()}}));
  EXPECT_TRUE(relais->versuche().empty());
  EXPECT_EQ(fenster->onlineText(), "Geräte online: 0 von 0");

  daten->setzen("favoriten", json::array({favorit("333333333", "C"), favorit("111111111", "A"), favorit("12345", "kurz"),
                                          favorit("111111111", "A doppelt"), {{"name", "ohne ID"}},
                                          favorit("222222222", "B")}));
  const json antwort = {{"ok", true}, {"online", {"333333333", "111111111"}}};
  EXPECT_EQ(pruefen(antwort), json({{"bekannt", true}, {"ids", {"111111111", "333333333"}}}));
  EXPECT_EQ(gefragt["t"], "online");
  EXPECT_EQ(gefragt["ids"], json({"333333333", "111111111", "222222222"}));
  // Duplicates and IDs the relay is never asked about still count as favourites.
  EXPECT_EQ(fenster->onlineText(), "Geräte online: 2 von 5");

  // The same set again: no event, but the status menu hears of it.
  EXPECT_EQ(pruefen(antwort), json());
  EXPECT_EQ(gemeldet, 3);

  EXPECT_EQ(pruefen(std::nullopt), json({{"bekannt", false}, {"ids", json::array()}}));
  EXPECT_EQ(fenster->onlineText(), "VYN-Server nicht erreichbar");
  EXPECT_EQ(befehl("bereit")["online"], json({{"bekannt", false}, {"ids", json::array()}}));
  EXPECT_EQ(pruefen(std::nullopt), json());
}

TEST_F(HauptfensterOnline, AnUnreachableRelayAtTheFirstCheckSendsNoEvent) {
  daten->setzen("favoriten", json::array({favorit("111111111", "A")}));
  EXPECT_EQ(pruefen(std::nullopt), json());
  EXPECT_EQ(fenster->onlineText(), "VYN-Server nicht erreichbar");
  EXPECT_EQ(gemeldet, 1);
  Sprache::setzen("en");
  pruefen(json{{"ok", true}, {"online", json::array()}});
  EXPECT_EQ(fenster->onlineText(), "Devices online: 0 of 1");
}

}  // namespace
}  // namespace vyn
