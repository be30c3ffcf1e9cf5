// The relay registration against a relay the test plays frame by frame, on the test clock: the control
// frame, the back-off, the answers to "da", the frames the loop ignores and the ones that end it, the
// silence limit, the keep-alive, the calls, and switching registration off and on.
#include "basis/fernzugang.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "plattform/test/speicher_transport.h"
#include "plattform/test/test_hauptschleife.h"
#include "skript_relais.h"
#include "wecker.h"
#include "basis/fernzugang_beobachtung.h"
#include "warten_bis.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using test::Gegenstelle;
using Zustand = Fernzugang::Zustand;

constexpr const char* geheimnis = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

using test::warteBis;

using test::Beobachtung;

struct Kanalpaar {
  Kanalpaar() {
    auto paar = speicherpaar();
    a = std::make_unique<Kanal>(std::move(paar.a));
    b = std::make_unique<Kanal>(std::move(paar.b));
  }
  std::unique_ptr<Kanal> a;
  std::unique_ptr<Kanal> b;
};

TEST(Fernzugangsrahmen, PingIsSixteenExactBytes) {
  Kanalpaar p;
  ASSERT_TRUE(Fernzugang::schreiben(*p.a, {{"t", "ping"}}));
  const auto bytes = p.b->lesen(16, 1s);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(alsText(*bytes), std::string("\x0c\0\0\0{\"t\":\"ping\"}", 16));
}

TEST(Fernzugangsrahmen, WrittenFramesReadBack) {
  Kanalpaar p;
  const json nachricht = {{"t", "da"}, {"id", "123456789"}, {"name", "Grüße"}};
  ASSERT_TRUE(Fernzugang::schreiben(*p.a, nachricht));
  EXPECT_EQ(Fernzugang::lesen(*p.b, 1s), nachricht);
  p.a->schliessen();
  EXPECT_FALSE(Fernzugang::schreiben(*p.a, nachricht));
}

TEST(Fernzugangsrahmen, ReadingTable) {
  TestZeit zeit;
  const std::string groesster = "{\"t\":\"" + std::string(16'384 - 8, 'x') + "\"}";
  struct Fall {
    const char* name;
    std::string bytes;
    std::optional<json> erwartet;
    bool offen;  // the channel afterwards
  };
  const Fall faelle[] = {
      {"objekt", test::laengenfeld(12) + "{\"t\":\"ping\"}", json{{"t", "ping"}}, true},
      {"groessterRahmen", test::laengenfeld(16'384) + groesster, json{{"t", std::string(16'376, 'x')}}, true},
      {"keinJson", test::laengenfeld(9) + "kein json", json::object(), true},
      {"liste", test::laengenfeld(5) + "[1,2]", json::object(), true},
      {"zahl", test::laengenfeld(1) + "7", json::object(), true},
      {"laengeNull", test::laengenfeld(0), std::nullopt, true},
      {"laenge16385", test::laengenfeld(16'385), std::nullopt, true},
      {"laenge20000", test::laengenfeld(20'000) + std::string(100, 'x'), std::nullopt, true},
      {"negativeLaenge", test::laengenfeld(0xFFFFFFFF), std::nullopt, true},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    Kanalpaar p;
    ASSERT_TRUE(p.b->schreiben(alsBytes(fall.bytes)));
    EXPECT_EQ(Fernzugang::lesen(*p.a, 1s), fall.erwartet);
    EXPECT_EQ(p.a->offen(), fall.offen);
  }

  SCOPED_TRACE("kurzerKoerper");
  Kanalpaar kurz;
  ASSERT_TRUE(kurz.b->schreiben(alsBytes(test::laengenfeld(10) + "{\"t\"")));
  kurz.b->schliessen();
  EXPECT_FALSE(Fernzugang::lesen(*kurz.a, 1s));
  EXPECT_FALSE(kurz.a->offen());

  SCOPED_TRACE("zeitUeberschritten");
  Kanalpaar still;
  auto leser = std::async(std::launch::async, [&] { return Fernzugang::lesen(*still.a, 15s); });
  ASSERT_TRUE(test::warteAufWecker(zeit.uhr(), 1));
  zeit.uhr().vorstellen(15s);
  EXPECT_FALSE(leser.get());
  EXPECT_FALSE(still.a->offen());
}

class FernzugangTest : public ::testing::Test {
 protected:
  void SetUp() override { alt_ = Netzzugang::einsetzen(relais); }

  void TearDown() override {
    if (fern) fern->beenden();
    Netzzugang::einsetzen(alt_);
  }

  // A fresh registration (the previous one ended) whose ID taken report sets `neueId`.
  void starten(bool aktiv = true, std::string neueId = "222222222") {
    if (fern) fern->beenden();
    beobachtung = std::make_shared<Beobachtung>();
    auto selbst = std::make_shared<std::weak_ptr<Fernzugang>>();
    fern = Fernzugang::erstellen(
        "relais.example:47999", "111111111", geheimnis, "VYN Remote macOS", "0.1.0",
        [b = beobachtung](std::unique_ptr<Kanal> kanal) {
          std::scoped_lock lock(b->sperre);
          b->eingaenge.push_back(std::move(kanal));
        },
        [b = beobachtung, selbst, neueId](Zustand zustand) {
          // As the host service does: the new ID is in place before the report returns.
          if (zustand == Zustand::idBelegt) {
            if (auto f = selbst->lock()) f->idSetzen(neueId);
          }
          std::scoped_lock lock(b->sperre);
          b->berichte.push_back(zustand);
        });
    *selbst = fern;
    fern->aktivSetzen(aktiv);
    fern->starten();
  }

  bool warteAufBerichte(const std::vector<Zustand>& erwartet) {
    return warteBis([&] { return beobachtung->alleBerichte() == erwartet; });
  }

  TestUhr& uhr() { return zeit.uhr(); }

  // The relay's end of the next connection, past its opening bytes.
  std::unique_ptr<Gegenstelle> naechste() {
    auto g = relais->annehmen();
    EXPECT_TRUE(g);
    if (g) {
      EXPECT_TRUE(g->gruss());
    }
    return g;
  }

  // The next registration, answered with `antwort`; its "da" lands in `da`.
  std::unique_ptr<Gegenstelle> registrierung(const std::optional<json>& antwort, json* da = nullptr) {
    auto g = naechste();
    if (!g) return g;
    auto rahmen = g->rahmen();
    EXPECT_TRUE(rahmen);
    if (rahmen) {
      EXPECT_EQ(rahmen->value("t", ""), "da") << *rahmen;
      if (da) *da = *rahmen;
    }
    if (antwort) {
      EXPECT_TRUE(g->senden(*antwort));
    }
    return g;
  }

  // An accepted registration whose loop is reading and whose keep-alive sleeps.
  std::unique_ptr<Gegenstelle> angemeldet() {
    auto g = registrierung(json{{"ok", true}});
    EXPECT_TRUE(warteAufBerichte({Zustand::verbunden}));
    EXPECT_TRUE(test::warteAufWecker(uhr(), 2));
    return g;
  }

  // The loop sleeps now; the next attempt must come exactly `abstand` later, not a millisecond before.
  void naechsterVersuchNach(Uhr::Dauer abstand) {
    const auto vorher = relais->versuche().size();
    ASSERT_TRUE(test::warteAufWecker(uhr(), 1));
    const auto beginn = uhr().jetzt();
    uhr().vorstellen(abstand - 1ms);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(relais->versuche().size(), vorher) << "too early";
    uhr().vorstellen(1ms);
    ASSERT_TRUE(relais->warteAufVersuche(vorher + 1));
    EXPECT_EQ(relais->versuche().at(vorher).zeit - beginn, abstand);
  }

  TestZeit zeit;
  std::shared_ptr<test::SkriptRelais> relais = std::make_shared<test::SkriptRelais>();
  std::shared_ptr<Beobachtung> beobachtung = std::make_shared<Beobachtung>();
  std::shared_ptr<Fernzugang> fern;

 private:
  std::shared_ptr<Netzzugang> alt_;
};

TEST_F(FernzugangTest, RelayDownBacksOffToOneMinute) {
  relais->erreichbarSetzen(false);
  starten();
  ASSERT_TRUE(relais->warteAufVersuche(1));
  for (const auto sekunden : {3, 6, 12, 24, 48, 60, 60}) {
    SCOPED_TRACE(sekunden);
    naechsterVersuchNach(std::chrono::seconds(sekunden));
  }
  const auto versuch = relais->versuche().front();
  EXPECT_EQ(versuch.host, "relais.example");
  EXPECT_EQ(versuch.port, 47999);
  EXPECT_TRUE(beobachtung->alleBerichte().empty());
}

TEST_F(FernzugangTest, AcceptedRegistrationCarriesTheIdentityAndIsReportedOnce) {
  // Two failures first, so the back-off has grown to 12 s when the relay comes back.
  relais->erreichbarSetzen(false);
  starten();
  ASSERT_TRUE(relais->warteAufVersuche(1));
  naechsterVersuchNach(3s);
  relais->erreichbarSetzen(true);
  naechsterVersuchNach(6s);
  json da;
  auto g = registrierung(json{{"ok", true}}, &da);
  EXPECT_EQ(da, (json{{"t", "da"},
                      {"id", "111111111"},
                      {"geheim", geheimnis},
                      {"programm", "VYN Remote macOS"},
                      {"version", "0.1.0"}}));
  ASSERT_TRUE(warteAufBerichte({Zustand::verbunden}));

  // Its end is reported once; the next attempt follows 3 s later, a failure of that one waits 6 s.
  relais->erreichbarSetzen(false);
  g->schliessen();
  ASSERT_TRUE(warteAufBerichte({Zustand::verbunden, Zustand::getrennt}));
  naechsterVersuchNach(3s);
  naechsterVersuchNach(6s);
  EXPECT_EQ(beobachtung->alleBerichte(), (std::vector<Zustand>{Zustand::verbunden, Zustand::getrennt}));
}

TEST_F(FernzugangTest, RefusedRegistrations) {
  struct Fall {
    const char* name;
    std::optional<json> antwort;  // none: the relay stays silent
    std::vector<Zustand> berichte;
    Uhr::Dauer naechster;  // wait before the next attempt
    Uhr::Dauer danach;     // and after that one is refused too
    const char* naechsteId;
  };
  const Fall faelle[] = {
      {"idBelegt", json{{"ok", false}, {"grund", "id"}}, {Zustand::idBelegt}, 2s, 3s, "222222222"},
      {"andererGrund", json{{"ok", false}, {"grund", "wartung"}}, {}, 3s, 6s, "111111111"},
      {"okAlsZahl", json{{"ok", 1}}, {}, 3s, 6s, "111111111"},
      {"okAlsText", json{{"ok", "true"}, {"grund", 5}}, {}, 3s, 6s, "111111111"},
      {"ohneAntwort", std::nullopt, {}, 3s, 6s, "111111111"},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    const auto vorher = relais->versuche().size();
    starten();
    auto g = registrierung(fall.antwort);
    if (!fall.antwort) {
      // The attempt fails only when nothing came for 15 s; the wait starts from there.
      ASSERT_TRUE(test::warteAufWecker(uhr(), 1));
      uhr().vorstellen(15s);
    }
    EXPECT_TRUE(g->endet());
    naechsterVersuchNach(fall.naechster);
    EXPECT_EQ(relais->versuche().at(vorher + 1).zeit - relais->versuche().at(vorher).zeit,
              fall.naechster + (fall.antwort ? 0s : 15s));
    json da;
    auto zweite = registrierung(json{{"ok", false}, {"grund", "wartung"}}, &da);
    EXPECT_EQ(da.value("id", ""), fall.naechsteId);
    EXPECT_TRUE(zweite->endet());
    naechsterVersuchNach(fall.danach);
    EXPECT_EQ(relais->versuche().size(), vorher + 3);
    EXPECT_EQ(beobachtung->alleBerichte(), fall.berichte);
    relais->annehmen();
  }
}

TEST_F(FernzugangTest, PingEveryThirtySecondsAndSilenceEndsAfterSeventyFive) {
  starten();
  auto g = angemeldet();
  const auto beginn = uhr().jetzt();
  auto geschrieben = std::make_shared<std::atomic<int>>(0);
  g->ventilKlient().beimSchreiben([geschrieben] { ++*geschrieben; });
  uhr().vorstellen(30s - 1ms);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(*geschrieben, 0) << "pinged too early";
  uhr().vorstellen(1ms);
  EXPECT_EQ(g->bytes(16), std::string("\x0c\0\0\0{\"t\":\"ping\"}", 16));
  // The loop's read and the keep-alive's next sleep.
  ASSERT_TRUE(test::warteAufWecker(uhr(), 2));
  uhr().vorstellen(30s);
  EXPECT_EQ(g->rahmen(), json({{"t", "ping"}}));
  // Pings from the host do not count as life from the relay.
  uhr().vorstellen(beginn + 75s - 1ms - uhr().jetzt());
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(beobachtung->alleBerichte(), std::vector<Zustand>{Zustand::verbunden});
  uhr().vorstellen(1ms);
  EXPECT_TRUE(warteAufBerichte({Zustand::verbunden, Zustand::getrennt}));
  EXPECT_TRUE(g->endet());
  naechsterVersuchNach(3s);
}

TEST_F(FernzugangTest, EveryFrameFromTheRelayRestartsTheSilenceLimit) {
  starten();
  auto g = angemeldet();
  const auto beginn = uhr().jetzt();
  uhr().vorstellen(74s);
  ASSERT_TRUE(g->senden({{"t", "pong"}}));
  uhr().vorstellen(2s);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(beobachtung->alleBerichte(), std::vector<Zustand>{Zustand::verbunden}) << "ended at the old limit";
  // The new limit runs from the frame (74 s), give or take the moment the loop took up its read.
  uhr().vorstellen(beginn + 74s + 75s + 2s - uhr().jetzt());
  EXPECT_TRUE(warteAufBerichte({Zustand::verbunden, Zustand::getrennt}));
}

TEST_F(FernzugangTest, FramesTheLoopIgnores) {
  starten();
  auto g = angemeldet();
  const std::string groesster = "{\"t\":\"" + std::string(16'384 - 8, 'x') + "\"}";
  ASSERT_TRUE(g->senden({{"t", "ruf"}}));
  ASSERT_TRUE(g->senden({{"t", "ruf"}, {"sitzung", 42}}));
  ASSERT_TRUE(g->senden({{"t", "hallo"}, {"sitzung", "x"}}));
  ASSERT_TRUE(g->senden({{"sitzung", "x"}}));
  ASSERT_TRUE(g->roh(test::laengenfeld(9) + "kein json"));
  ASSERT_TRUE(g->roh(test::laengenfeld(5) + "[1,2]"));
  ASSERT_TRUE(g->roh(test::laengenfeld(16'384) + groesster));
  // The loop is still reading: the next call gets through, and it is the only one.
  ASSERT_TRUE(g->senden({{"t", "ruf"}, {"sitzung", "marke-1"}}));
  auto ruf = naechste();
  ASSERT_TRUE(ruf);
  const auto annehmen = ruf->rahmen();
  ASSERT_TRUE(annehmen);
  EXPECT_EQ(annehmen->value("sitzung", ""), "marke-1");
  EXPECT_EQ(relais->versuche().size(), 2u);
  EXPECT_EQ(beobachtung->alleBerichte(), std::vector<Zustand>{Zustand::verbunden});
}

TEST_F(FernzugangTest, BadLengthsEndTheRegistration) {
  for (const std::uint32_t laenge : {0u, 16'385u, 20'000u}) {
    SCOPED_TRACE(laenge);
    starten();
    auto g = angemeldet();
    ASSERT_TRUE(g->roh(test::laengenfeld(laenge) + std::string(16, 'x')));
    EXPECT_TRUE(warteAufBerichte({Zustand::verbunden, Zustand::getrennt}));
    EXPECT_TRUE(g->endet());
    naechsterVersuchNach(3s);
    relais->annehmen();
  }
}

TEST_F(FernzugangTest, FailedPingClosesTheRegistration) {
  starten();
  auto g = angemeldet();
  // The relay stops taking the host's bytes: the ping hangs until the write limit.
  g->ventilKlient().anhalten();
  uhr().vorstellen(30s);
  ASSERT_TRUE(g->ventilKlient().warteAufGehaltene(1));
  uhr().vorstellen(30s - 1ms);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(beobachtung->alleBerichte(), std::vector<Zustand>{Zustand::verbunden});
  uhr().vorstellen(1ms);
  // 60 s: well before the 75 s silence limit.
  EXPECT_TRUE(warteAufBerichte({Zustand::verbunden, Zustand::getrennt}));
  naechsterVersuchNach(3s);
}

TEST_F(FernzugangTest, TwoCallsAtOnceAreAcceptedIndependently) {
  starten();
  auto g = angemeldet();
  ASSERT_TRUE(g->roh(test::rahmenBytes({{"t", "ruf"}, {"sitzung", "marke-eins"}}) +
                     test::rahmenBytes({{"t", "ruf"}, {"sitzung", "marke-zwei"}})));
  auto erster = naechste();
  auto zweiter = naechste();
  ASSERT_TRUE(erster && zweiter);
  std::set<std::string> marken;
  std::map<Gegenstelle*, std::string> markeVon;
  for (auto* ruf : {erster.get(), zweiter.get()}) {
    const auto annehmen = ruf->rahmen();
    ASSERT_TRUE(annehmen);
    EXPECT_EQ(annehmen->value("t", ""), "annehmen");
    EXPECT_EQ(annehmen->value("id", ""), "111111111");
    EXPECT_EQ(annehmen->value("geheim", ""), geheimnis);
    marken.insert(annehmen->value("sitzung", ""));
    markeVon[ruf] = annehmen->value("sitzung", "");
  }
  EXPECT_EQ(marken, (std::set<std::string>{"marke-eins", "marke-zwei"}));

  // The later call is answered first; each "ok" comes with the peer's first bytes in the same write,
  // and those stay on the channel for the session.
  for (auto* ruf : {zweiter.get(), erster.get()}) {
    ASSERT_TRUE(ruf->roh(test::rahmenBytes({{"ok", true}}) + "peer:" + markeVon[ruf]));
  }
  ASSERT_TRUE(warteBis([&] { return beobachtung->anzahlEingaenge() == 2; }));
  std::set<std::string> ersteBytes;
  for (auto& kanal : beobachtung->eingaenge) {
    const auto daten = kanal->lesen(15, 1s);
    ASSERT_TRUE(daten);
    ersteBytes.insert(alsText(*daten));
  }
  EXPECT_EQ(ersteBytes, (std::set<std::string>{"peer:marke-eins", "peer:marke-zwei"}));
  EXPECT_EQ(beobachtung->alleBerichte(), std::vector<Zustand>{Zustand::verbunden});
}

TEST_F(FernzugangTest, CallsThatAreNotAcceptedAreDroppedAlone) {
  starten();
  auto g = angemeldet();
  struct Fall {
    const char* name;
    std::optional<std::string> antwort;  // none: silence for 30 s
  };
  const Fall faelle[] = {
      {"okFalsch", test::rahmenBytes({{"ok", false}})},
      {"okAlsZahl", test::rahmenBytes({{"ok", 1}})},
      {"falscheLaenge", test::laengenfeld(0)},
      {"geschlossen", std::string()},
      {"keineAntwort", std::nullopt},
  };
  int nummer = 0;
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    const auto marke = "marke-" + std::to_string(++nummer);
    ASSERT_TRUE(g->senden({{"t", "ruf"}, {"sitzung", marke}}));
    auto ruf = naechste();
    ASSERT_TRUE(ruf);
    ASSERT_EQ(ruf->rahmen().value_or(json()).value("sitzung", ""), marke);
    if (!fall.antwort) {
      // Loop read, keep-alive and the call's wait for its answer.
      ASSERT_TRUE(test::warteAufWecker(uhr(), 3));
      uhr().vorstellen(30s);
      EXPECT_TRUE(g->rahmen());  // the ping of that moment
    } else if (fall.antwort->empty()) {
      ruf->schliessen();
    } else {
      ASSERT_TRUE(ruf->roh(*fall.antwort));
    }
    EXPECT_TRUE(ruf->endet());
  }
  // A call channel that cannot even be opened is dropped the same way.
  relais->erreichbarSetzen(false);
  ASSERT_TRUE(g->senden({{"t", "ruf"}, {"sitzung", "unerreichbar"}}));
  ASSERT_TRUE(relais->warteAufVersuche(2 + std::size(faelle)));
  relais->erreichbarSetzen(true);

  // The registration itself was never touched: the next call is accepted.
  ASSERT_TRUE(g->senden({{"t", "ruf"}, {"sitzung", "gut"}}));
  auto ruf = naechste();
  ASSERT_TRUE(ruf);
  ASSERT_TRUE(ruf->rahmen());
  ASSERT_TRUE(ruf->senden({{"ok", true}}));
  EXPECT_TRUE(warteBis([&] { return beobachtung->anzahlEingaenge() == 1; }));
  EXPECT_EQ(beobachtung->alleBerichte(), std::vector<Zustand>{Zustand::verbunden});
}

TEST_F(FernzugangTest, SwitchedOffEndsAtTheNextFrameAndOnRegistersWithinThreeSeconds) {
  starten();
  auto g = angemeldet();
  fern->aktivSetzen(false);
  EXPECT_FALSE(fern->aktiv());
  ASSERT_TRUE(g->senden({{"t", "pong"}}));
  ASSERT_TRUE(warteAufBerichte({Zustand::verbunden, Zustand::getrennt}));
  EXPECT_TRUE(g->endet());
  // Idle: it wakes every 3 s and registers nothing.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(test::warteAufWecker(uhr(), 1));
    uhr().vorstellen(3s);
  }
  ASSERT_TRUE(test::warteAufWecker(uhr(), 1));
  EXPECT_EQ(relais->versuche().size(), 1u);
  fern->aktivSetzen(true);
  naechsterVersuchNach(3s);
  auto wieder = registrierung(json{{"ok", true}});
  EXPECT_TRUE(warteAufBerichte({Zustand::verbunden, Zustand::getrennt, Zustand::verbunden}));
}

TEST_F(FernzugangTest, SwitchedOffFromTheStartRegistersNothing) {
  starten(false);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(test::warteAufWecker(uhr(), 1));
    uhr().vorstellen(3s);
  }
  ASSERT_TRUE(test::warteAufWecker(uhr(), 1));
  EXPECT_TRUE(relais->versuche().empty());
}

}  // namespace
}  // namespace vyn
