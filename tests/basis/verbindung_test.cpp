// The framed connection over the in-memory transport: one side is a `Verbindung`, the other a raw
// channel on which the test writes and reads frames byte by byte. Writes of the connection can be held
// at the transport, which is how a test keeps the sender thread busy with one frame.
#include "basis/verbindung.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "basis/krypto.h"
#include "basis/netz.h"
#include "plattform/test/speicher_transport.h"
#include "plattform/test/test_hauptschleife.h"
#include "loslassen.h"
#include "wecker.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using Art = NachrichtenArt;

struct Paar {
  Paar() {
    auto paar = speicherpaar();
    auto kanalA = std::make_unique<Kanal>(std::move(paar.a));
    roh = std::make_unique<Kanal>(std::move(paar.b));
    verbindung = Verbindung::erstellen(std::move(kanalA), false);
    ventil = paar.ventilA;
  }
  ~Paar() { EXPECT_TRUE(test::loslassen(verbindung)); }

  // Makes the sender thread take one frame and hold it at the transport.
  void senderBelegen(std::string_view inhalt = "belegt") {
    ventil->anhalten();
    ASSERT_TRUE(verbindung->senden(Art::chatText, Bytes(alsBytes(inhalt).begin(), alsBytes(inhalt).end())));
    ASSERT_TRUE(ventil->warteAufGehaltene(1));
  }

  // One plain frame from the raw side.
  std::optional<Verbindung::Nachricht> klarLesen() {
    auto kopf = roh->lesen(5, 10s);
    if (!kopf) return std::nullopt;
    auto inhalt = roh->lesen(static_cast<std::size_t>(Netz::le32(*kopf, 1)), 10s);
    if (!inhalt) return std::nullopt;
    return Verbindung::Nachricht{static_cast<Art>((*kopf)[0]), std::move(*inhalt)};
  }

  // One sealed frame from the raw side, opened with `siegel` at counter `zaehler`.
  std::optional<Verbindung::Nachricht> versiegeltLesen(Siegel& siegel, std::uint64_t zaehler) {
    auto kopf = roh->lesen(4, 10s);
    if (!kopf) return std::nullopt;
    auto rumpf = roh->lesen(static_cast<std::size_t>(Netz::le32(*kopf, 0)), 10s);
    if (!rumpf || !siegel.oeffnen(Siegel::nonce(zaehler), *rumpf)) return std::nullopt;
    return Verbindung::Nachricht{static_cast<Art>((*rumpf)[0]),
                                 Bytes(rumpf->begin() + 1, rumpf->end() - Siegel::tagLaenge)};
  }

  std::unique_ptr<Kanal> roh;
  std::shared_ptr<Verbindung> verbindung;
  std::shared_ptr<Schreibventil> ventil;
};

Bytes text(std::string_view t) { return Bytes(alsBytes(t).begin(), alsBytes(t).end()); }

Bytes laengenFeld(std::uint32_t laenge) {
  return {static_cast<std::uint8_t>(laenge), static_cast<std::uint8_t>(laenge >> 8),
          static_cast<std::uint8_t>(laenge >> 16), static_cast<std::uint8_t>(laenge >> 24)};
}

Bytes klarRahmen(std::uint8_t art, std::uint32_t laenge, BytesSicht inhalt = {}) {
  Bytes rahmen(5 + inhalt.size());
  rahmen[0] = art;
  const auto feld = laengenFeld(laenge);
  std::copy(feld.begin(), feld.end(), rahmen.begin() + 1);
  std::copy(inhalt.begin(), inhalt.end(), rahmen.begin() + 5);
  return rahmen;
}

Bytes versiegelterRahmen(const Schluessel& schluessel, std::uint64_t zaehler, std::uint8_t art, BytesSicht inhalt) {
  Siegel siegel(schluessel);
  Bytes rahmen = laengenFeld(static_cast<std::uint32_t>(1 + inhalt.size() + Siegel::tagLaenge));
  rahmen.resize(4 + 1 + inhalt.size() + Siegel::tagLaenge);
  EXPECT_TRUE(siegel.versiegeln(Siegel::nonce(zaehler), {BytesSicht(&art, 1), inhalt}, std::span(rahmen).subspan(4)));
  return rahmen;
}

Schluessel schluesselAus(std::uint8_t start) {
  Schluessel s{};
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(start + i);
  return s;
}

std::vector<Art> arten(const std::vector<Verbindung::Nachricht>& nachrichten) {
  std::vector<Art> ergebnis;
  for (const auto& n : nachrichten) ergebnis.push_back(n.art);
  return ergebnis;
}

const std::size_t grenze = Verbindung::maxInhalt;

struct Lesefall {
  const char* name;
  Bytes rahmen;
  bool angenommen;
  std::size_t inhaltLaenge = 0;
};

TEST(Verbindung, PlainFrameLimits) {
  Bytes gross(grenze, 0xA5);
  const Lesefall faelle[] = {
      {"empty payload", klarRahmen(30, 0), true, 0},
      {"64 MiB", klarRahmen(10, static_cast<std::uint32_t>(grenze), gross), true, grenze},
      {"one byte more", klarRahmen(10, static_cast<std::uint32_t>(grenze + 1)), false},
      {"length FFFFFFFF", klarRahmen(10, 0xFFFFFFFF), false},
      {"top bit set", klarRahmen(10, 0x80000000), false},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    Paar p;
    ASSERT_TRUE(p.roh->schreiben(fall.rahmen));
    const auto nachricht = p.verbindung->lesen(10s);
    ASSERT_EQ(nachricht.has_value(), fall.angenommen);
    EXPECT_EQ(p.verbindung->kanal().offen(), fall.angenommen);
    if (!nachricht) continue;
    EXPECT_EQ(nachricht->art, static_cast<Art>(fall.rahmen[0]));
    ASSERT_EQ(nachricht->inhalt.size(), fall.inhaltLaenge);
    EXPECT_TRUE(std::all_of(nachricht->inhalt.begin(), nachricht->inhalt.end(), [](auto b) { return b == 0xA5; }));
  }
}

TEST(Verbindung, SealedFrameLimits) {
  const auto ein = schluesselAus(0x40);
  Bytes gross(grenze, 0xA5);
  auto gekippt = versiegelterRahmen(ein, 0, 30, alsBytes("hallo"));
  gekippt.back() ^= 0x01;  // one tag byte
  auto inhaltGekippt = versiegelterRahmen(ein, 0, 30, alsBytes("hallo"));
  inhaltGekippt[6] ^= 0x80;
  const Lesefall faelle[] = {
      {"empty payload, L = 17", versiegelterRahmen(ein, 0, 40, {}), true, 0},
      {"64 MiB", versiegelterRahmen(ein, 0, 53, gross), true, grenze},
      {"L = 16", [] { auto r = laengenFeld(16); r.resize(4 + 16); return r; }(), false},
      {"one byte more than 64 MiB", laengenFeld(static_cast<std::uint32_t>(grenze + 18)), false},
      {"length FFFFFFFF", laengenFeld(0xFFFFFFFF), false},
      {"flipped tag byte", gekippt, false},
      {"flipped ciphertext byte", inhaltGekippt, false},
      {"wrong counter", versiegelterRahmen(ein, 1, 30, alsBytes("hallo")), false},
      {"wrong key", versiegelterRahmen(schluesselAus(0x41), 0, 30, alsBytes("hallo")), false},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    Paar p;
    p.verbindung->verschluesseln(schluesselAus(0x10), ein);
    ASSERT_TRUE(p.roh->schreiben(fall.rahmen));
    const auto nachricht = p.verbindung->lesen(10s);
    ASSERT_EQ(nachricht.has_value(), fall.angenommen);
    EXPECT_EQ(p.verbindung->kanal().offen(), fall.angenommen);
    // A frame that does not open leaves the receive counter where it was.
    EXPECT_EQ(p.verbindung->zaehler().ein, fall.angenommen ? 1u : 0u);
    if (nachricht) {
      EXPECT_EQ(nachricht->inhalt.size(), fall.inhaltLaenge);
    }
  }
}

TEST(Verbindung, SealedFramesFollowTheCounter) {
  Paar p;
  const auto ein = schluesselAus(0x40);
  p.verbindung->verschluesseln(schluesselAus(0x10), ein);
  for (std::uint64_t z = 0; z < 3; ++z) {
    ASSERT_TRUE(p.roh->schreiben(versiegelterRahmen(ein, z, 70, text("Nummer " + std::to_string(z)))));
  }
  for (std::uint64_t z = 0; z < 3; ++z) {
    const auto nachricht = p.verbindung->lesen(10s);
    ASSERT_TRUE(nachricht);
    EXPECT_EQ(nachricht->art, Art::ablageText);
    EXPECT_EQ(alsText(nachricht->inhalt), "Nummer " + std::to_string(z));
  }
  // A replayed frame (counter 1 again) is refused.
  ASSERT_TRUE(p.roh->schreiben(versiegelterRahmen(ein, 1, 70, text("noch mal"))));
  EXPECT_FALSE(p.verbindung->lesen(10s));
  EXPECT_EQ(p.verbindung->zaehler().ein, 3u);
}

// The wire bytes of one plain and two sealed frames, worked out apart from this code: key 00 01 .. 1F,
// counters 0 and 1.
TEST(Verbindung, WireBytesMatchTheFixture) {
  Paar p;
  ASSERT_TRUE(p.verbindung->senden(Art::chatText, text("Hallo")));
  ASSERT_TRUE(p.verbindung->senden(Art::helferSchluessel));
  auto klar = p.roh->lesen(10 + 5, 10s);
  ASSERT_TRUE(klar);
  EXPECT_EQ(Krypto::hex(*klar), "1E0500000048616C6C6F1900000000");

  p.verbindung->verschluesseln(schluesselAus(0), schluesselAus(0x40));
  ASSERT_TRUE(p.verbindung->senden(Art::chatText, text("Hallo")));
  ASSERT_TRUE(p.verbindung->senden(Art::sitzungEnde));
  auto versiegelt = p.roh->lesen(26 + 21, 10s);
  ASSERT_TRUE(versiegelt);
  EXPECT_EQ(Krypto::hex(*versiegelt), "1600000010F4D4B2D9439647241CAB187D2CEF0D8F07D5FE261C"
                                      "11000000CD5BE81424F7D36624160FC45E4FA5AFC7");
  EXPECT_EQ(p.verbindung->zaehler().aus, 2u);
}

TEST(Verbindung, KeyIsTakenWhenAMessageIsQueued) {
  Paar p;
  p.senderBelegen();
  ASSERT_TRUE(p.verbindung->senden(Art::anmeldeAntwort, text("A")));
  const auto aus = schluesselAus(0x20);
  p.verbindung->verschluesseln(aus, schluesselAus(0x60));
  ASSERT_TRUE(p.verbindung->senden(Art::anmeldeAntwort, text("B")));
  p.ventil->freigeben();

  const auto belegt = p.klarLesen();
  const auto a = p.klarLesen();
  Siegel siegel(aus);
  const auto b = p.versiegeltLesen(siegel, 0);
  ASSERT_TRUE(belegt && a && b);
  EXPECT_EQ(alsText(belegt->inhalt), "belegt");
  EXPECT_EQ(alsText(a->inhalt), "A");
  EXPECT_EQ(b->art, Art::anmeldeAntwort);
  EXPECT_EQ(alsText(b->inhalt), "B");
  EXPECT_EQ(p.verbindung->zaehler().aus, 1u);
}

TEST(Verbindung, PriorityQueueLeavesBeforeTheBulkQueue) {
  Paar p;
  p.senderBelegen("erste");
  const std::pair<Art, const char*> reihe[] = {{Art::bildJpeg, "bild"},     {Art::dateiStueck, "stueck 1"},
                                               {Art::dateiStueck, "stueck 2"}, {Art::dateiSchluss, "schluss"},
                                               {Art::chatText, "chat"},     {Art::bildQuittung, ""}};
  for (const auto& [art, inhalt] : reihe) ASSERT_TRUE(p.verbindung->senden(art, text(inhalt)));
  p.ventil->freigeben();

  std::vector<std::string> erhalten;
  for (int i = 0; i < 7; ++i) {
    const auto n = p.klarLesen();
    ASSERT_TRUE(n);
    erhalten.push_back(std::to_string(static_cast<int>(n->art)) + " " + alsText(n->inhalt));
  }
  const std::vector<std::string> erwartet = {"30 erste", "30 chat",     "11 ",           "10 bild",
                                             "53 stueck 1", "53 stueck 2", "54 schluss"};
  EXPECT_EQ(erhalten, erwartet);
}

TEST(Verbindung, PriorityMessageFollowsThePictureBeingWritten) {
  Paar p;
  p.ventil->anhalten();
  ASSERT_TRUE(p.verbindung->senden(Art::bildJpeg, Bytes(200'000, 1)));
  ASSERT_TRUE(p.ventil->warteAufGehaltene(1));
  EXPECT_EQ(p.verbindung->wartendeBilder(), 1);
  ASSERT_TRUE(p.verbindung->senden(Art::ordnerAntwort, text("{}")));
  ASSERT_TRUE(p.verbindung->senden(Art::videoPaket, Bytes(10, 2)));
  EXPECT_EQ(p.verbindung->wartendeBilder(), 2);
  ASSERT_TRUE(p.verbindung->senden(Art::mausEreignis, text("{}")));
  p.ventil->freigeben();

  std::vector<Verbindung::Nachricht> erhalten;
  for (int i = 0; i < 4; ++i) {
    auto n = p.klarLesen();
    ASSERT_TRUE(n);
    erhalten.push_back(std::move(*n));
  }
  EXPECT_EQ(arten(erhalten), (std::vector{Art::bildJpeg, Art::mausEreignis, Art::ordnerAntwort, Art::videoPaket}));
  EXPECT_EQ(erhalten[0].inhalt.size(), 200'000u);
}

// Fills the bulk queue beyond the limit while the sender holds one frame.
void massenSchlangeFuellen(Paar& p) {
  p.senderBelegen();
  ASSERT_TRUE(p.verbindung->senden(Art::dateiStueck, Bytes(600'000, 1)));
  ASSERT_TRUE(p.verbindung->senden(Art::dateiStueck, Bytes(600'000, 2)));
}

TEST(Verbindung, FileChunksWaitForRoomOtherTypesDoNot) {
  Paar p;
  massenSchlangeFuellen(p);
  auto stueck = std::async(std::launch::async, [&] { return p.verbindung->senden(Art::dateiStueck, Bytes(1000, 3)); });
  EXPECT_EQ(stueck.wait_for(200ms), std::future_status::timeout);
  ASSERT_TRUE(p.verbindung->senden(Art::dateiKopf, text("kopf")));
  ASSERT_TRUE(p.verbindung->senden(Art::bildJpeg, Bytes(10, 4)));  // pictures are not held back here
  EXPECT_EQ(stueck.wait_for(0ms), std::future_status::timeout);

  p.ventil->freigeben();
  EXPECT_TRUE(stueck.get());
  std::vector<std::string> erhalten;
  for (int i = 0; i < 6; ++i) {
    const auto n = p.klarLesen();
    ASSERT_TRUE(n);
    erhalten.push_back(std::to_string(static_cast<int>(n->art)) + "/" + std::to_string(n->inhalt.size()));
  }
  EXPECT_EQ(erhalten, (std::vector<std::string>{"30/6", "52/4", "53/600000", "53/600000", "10/10", "53/1000"}));
}

TEST(Verbindung, CloseReleasesAWaitingFileChunkWithFalse) {
  Paar p;
  massenSchlangeFuellen(p);
  auto stueck = std::async(std::launch::async, [&] { return p.verbindung->senden(Art::dateiStueck, Bytes(1000, 3)); });
  EXPECT_EQ(stueck.wait_for(100ms), std::future_status::timeout);
  auto schliessen = std::async(std::launch::async, [&] { p.verbindung->schliessen(); });
  EXPECT_FALSE(stueck.get());
  schliessen.get();
  EXPECT_FALSE(p.verbindung->senden(Art::chatText, text("zu spaet")));
}

TEST(Verbindung, CloseLetsQueuedPriorityMessagesGoAndDropsBulk) {
  TestZeit zeit;
  Paar p;
  p.senderBelegen("erste");
  ASSERT_TRUE(p.verbindung->senden(Art::bildJpeg, Bytes(100, 1)));
  ASSERT_TRUE(p.verbindung->senden(Art::dateiStueck, Bytes(100, 2)));
  ASSERT_TRUE(p.verbindung->senden(Art::sitzungEnde));
  auto schliessen = std::async(std::launch::async, [&] { p.verbindung->schliessen(); });
  // Two waits on the clock: the held write's limit and the close's drain.
  ASSERT_TRUE(test::warteAufWecker(zeit.uhr(), 2));
  p.ventil->freigeben();
  schliessen.get();

  const auto erste = p.klarLesen();
  const auto ende = p.klarLesen();
  ASSERT_TRUE(erste && ende);
  EXPECT_EQ(alsText(erste->inhalt), "erste");
  EXPECT_EQ(ende->art, Art::sitzungEnde);
  EXPECT_FALSE(p.klarLesen());  // the bulk messages were dropped, then the channel closed
  EXPECT_FALSE(p.verbindung->kanal().offen());
  EXPECT_FALSE(p.verbindung->senden(Art::chatText, text("danach")));
  EXPECT_FALSE(p.verbindung->lesen());
}

TEST(Verbindung, CloseGivesAPeerThatDoesNotReadHalfASecond) {
  TestZeit zeit;
  Paar p;
  p.senderBelegen();
  ASSERT_TRUE(p.verbindung->senden(Art::sitzungEnde));
  auto schliessen = std::async(std::launch::async, [&] { p.verbindung->schliessen(); });
  ASSERT_TRUE(test::warteAufWecker(zeit.uhr(), 2));
  zeit.uhr().vorstellen(499ms);
  EXPECT_EQ(schliessen.wait_for(100ms), std::future_status::timeout);
  zeit.uhr().vorstellen(1ms);
  schliessen.get();
  EXPECT_FALSE(p.verbindung->kanal().offen());
  EXPECT_FALSE(p.klarLesen());  // the held write failed with the channel
}

TEST(Verbindung, CloseOnTheSenderThreadDoesNotWaitForItself) {
  TestZeit zeit;  // a drain would wait for this clock, which never moves here
  Paar p;
  std::atomic<bool> beideDa{false};
  std::atomic<bool> fertig{false};
  std::string faden;
  p.ventil->beimSchreiben([&, schwach = std::weak_ptr(p.verbindung)] {
    // The close must find the second message still queued, however the threads are scheduled.
    for (int i = 0; i < 1000 && !beideDa; ++i) std::this_thread::sleep_for(10ms);
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    faden = name;
    if (auto v = schwach.lock()) v->schliessen();
    fertig = true;
  });
  ASSERT_TRUE(p.verbindung->senden(Art::chatText, text("eins")));
  ASSERT_TRUE(p.verbindung->senden(Art::chatText, text("zwei")));
  beideDa = true;
  for (int i = 0; i < 1000 && !fertig; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fertig);
  EXPECT_EQ(faden, "vyn.senden");
  EXPECT_FALSE(p.verbindung->kanal().offen());
}

TEST(Verbindung, SenderThreadLetsGoOfAClosedConnection) {
  Paar p;
  ASSERT_TRUE(p.verbindung->senden(Art::chatText, text("hallo")));
  ASSERT_TRUE(p.klarLesen());
  EXPECT_TRUE(test::loslassen(p.verbindung));
}

TEST(Verbindung, RefusesPayloadsAboveTheLimit) {
  Paar p;
  EXPECT_FALSE(p.verbindung->senden(Art::bildJpeg, Bytes(grenze + 1)));
  EXPECT_TRUE(p.verbindung->kanal().offen());
}

TEST(Verbindung, MesswerteReportPongWaitsAndQueueHighs) {
  TestZeit zeit;
  Paar p;
  p.senderBelegen();
  ASSERT_TRUE(p.verbindung->senden(Art::laufzeitPong, Bytes(8, 0)));
  ASSERT_TRUE(p.verbindung->senden(Art::dateiStueck, Bytes(3000, 0)));
  zeit.uhr().vorstellen(40ms);
  p.ventil->freigeben();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(p.klarLesen());

  const auto erste = p.verbindung->messwerte();
  EXPECT_EQ(erste.pongs, 1);
  EXPECT_EQ(erste.pongMittelMs, 40);
  EXPECT_EQ(erste.pongMaxMs, 40);
  EXPECT_EQ(erste.schlange, 2);
  EXPECT_EQ(erste.schlangeKB, 2);
  EXPECT_EQ(erste.jetzt, 0);

  const auto zweite = p.verbindung->messwerte();
  EXPECT_EQ(zweite.pongs, 0);
  EXPECT_EQ(zweite.pongMittelMs, 0);
  EXPECT_EQ(zweite.pongMaxMs, 0);
  EXPECT_EQ(zweite.schlange, 0);
  EXPECT_EQ(zweite.schlangeKB, 0);
}

TEST(Verbindung, MesswerteStartAgainFromWhatIsQueued) {
  Paar p;
  p.senderBelegen();
  ASSERT_TRUE(p.verbindung->senden(Art::chatText, text("a")));
  ASSERT_TRUE(p.verbindung->senden(Art::chatText, text("b")));
  p.verbindung->messwerte();
  const auto werte = p.verbindung->messwerte();
  EXPECT_EQ(werte.pongs, 0);
  EXPECT_EQ(werte.pongMittelMs, 0);
  EXPECT_EQ(werte.schlange, 2);
  EXPECT_EQ(werte.jetzt, 2);
}

}  // namespace
}  // namespace vyn

namespace vyn {
namespace {

// Payloads on both sides of the size from which frames are sealed and opened side by side, each
// filled with its own byte so that a mixed-up or overwritten buffer shows.
std::vector<Bytes> gemischteInhalte() {
  const std::size_t groessen[] = {Verbindung::parallelAb,     10,  Verbindung::parallelAb - 1, 300'000,
                                  Verbindung::parallelAb + 1, 0,   262'148,                    262'148,
                                  200'000,                    262'148, 5, 262'148};
  std::vector<Bytes> inhalte;
  std::uint8_t fuellung = 1;
  for (const auto groesse : groessen) inhalte.emplace_back(groesse, fuellung++);
  return inhalte;
}

TEST(Verbindung, LargeSealedFramesLeaveInQueueOrderWithTheirCounters) {
  Paar p;
  const auto aus = schluesselAus(0x10);
  p.verbindung->verschluesseln(aus, schluesselAus(0x40));
  const auto inhalte = gemischteInhalte();
  // Three rounds, so later frames go out while earlier buffers are reused.
  for (int runde = 0; runde < 3; ++runde) {
    for (const auto& inhalt : inhalte) ASSERT_TRUE(p.verbindung->senden(Art::videoPaket, inhalt));
  }
  Siegel siegel(aus);
  for (std::uint64_t z = 0; z < 3 * inhalte.size(); ++z) {
    SCOPED_TRACE(z);
    const auto nachricht = p.versiegeltLesen(siegel, z);
    ASSERT_TRUE(nachricht);
    EXPECT_EQ(nachricht->art, Art::videoPaket);
    EXPECT_EQ(nachricht->inhalt, inhalte[z % inhalte.size()]);
  }
}

TEST(Verbindung, LargeSealedFramesAreHandedOutInOrder) {
  Paar p;
  const auto ein = schluesselAus(0x40);
  p.verbindung->verschluesseln(schluesselAus(0x10), ein);
  const auto inhalte = gemischteInhalte();
  for (std::uint64_t z = 0; z < inhalte.size(); ++z) {
    ASSERT_TRUE(p.roh->schreiben(versiegelterRahmen(ein, z, 10, inhalte[z])));
  }
  for (std::uint64_t z = 0; z < inhalte.size(); ++z) {
    SCOPED_TRACE(z);
    const auto nachricht = p.verbindung->lesen(10s);
    ASSERT_TRUE(nachricht);
    EXPECT_EQ(nachricht->art, Art::bildJpeg);
    EXPECT_EQ(nachricht->inhalt, inhalte[z]);
  }
  EXPECT_EQ(p.verbindung->zaehler().ein, inhalte.size());
}

// Frames that arrive in pieces of any size, a head split across reads included, come out whole; so do
// small frames behind a large one, whose body the reader reads past its store.
TEST(Verbindung, SealedFramesArrivingInSmallPiecesComeOutWhole) {
  const auto ein = schluesselAus(0x40);
  const std::vector<Bytes> inhalte = {Bytes(5, 1),  Bytes{}, Bytes(40, 3), Bytes(1000, 4), Bytes(1, 5),
                                      Bytes(Verbindung::parallelAb, 6), Bytes(3, 7),
                                      Bytes(Verbindung::parallelAb + 100, 8), Bytes(2, 9)};
  for (const std::size_t stueck : {1, 3, 7, 4096}) {
    SCOPED_TRACE(stueck);
    Paar p;
    p.verbindung->verschluesseln(schluesselAus(0x10), ein);
    Bytes alle;
    for (std::uint64_t z = 0; z < inhalte.size(); ++z) {
      const auto rahmen = versiegelterRahmen(ein, z, 30, inhalte[z]);
      alle.insert(alle.end(), rahmen.begin(), rahmen.end());
    }
    auto schreiber = std::async(std::launch::async, [&] {
      for (std::size_t i = 0; i < alle.size(); i += stueck) {
        if (!p.roh->schreiben(BytesSicht(alle).subspan(i, std::min(stueck, alle.size() - i)))) return false;
      }
      return true;
    });
    for (const auto& inhalt : inhalte) {
      const auto nachricht = p.verbindung->lesen(10s);
      ASSERT_TRUE(nachricht);
      EXPECT_EQ(nachricht->inhalt, inhalt);
    }
    EXPECT_TRUE(schreiber.get());
  }
}

// A read that ends inside the next frame's head: the bytes of it already read are not lost.
TEST(Verbindung, AFrameWhoseHeadIsSplitAcrossReadsComesWhole) {
  const auto ein = schluesselAus(0x40);
  for (const std::size_t teil : {1, 2, 4, 5, 6}) {
    SCOPED_TRACE(teil);
    Paar p;
    p.verbindung->verschluesseln(schluesselAus(0x10), ein);
    auto erste = versiegelterRahmen(ein, 0, 30, alsBytes("erste"));
    const auto zweite = versiegelterRahmen(ein, 1, 70, alsBytes("zweite"));
    erste.insert(erste.end(), zweite.begin(), zweite.begin() + static_cast<std::ptrdiff_t>(teil));
    ASSERT_TRUE(p.roh->schreiben(erste));
    const auto eins = p.verbindung->lesen(10s);
    ASSERT_TRUE(eins);
    EXPECT_EQ(alsText(eins->inhalt), "erste");
    ASSERT_TRUE(p.roh->schreiben(BytesSicht(zweite).subspan(teil)));
    const auto zwei = p.verbindung->lesen(10s);
    ASSERT_TRUE(zwei);
    EXPECT_EQ(zwei->art, Art::ablageText);
    EXPECT_EQ(alsText(zwei->inhalt), "zweite");
  }
}

// Frames read ahead of a bad one are handed out; the bad one and all after it never are.
TEST(Verbindung, ABadFrameAmongReadAheadFramesEndsTheMessagesThere) {
  struct Fall {
    const char* name;
    std::size_t stelle;
    bool grossesStueck;
    bool laengeFalsch;
  };
  const Fall faelle[] = {
      {"flipped tag of a large frame first", 0, true, false},
      {"flipped tag of a large frame in the middle", 3, true, false},
      {"flipped tag of a small frame behind large ones", 4, false, false},
      {"length too short in the middle", 3, false, true},
  };
  const auto ein = schluesselAus(0x40);
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    Paar p;
    p.verbindung->verschluesseln(schluesselAus(0x10), ein);
    for (std::uint64_t z = 0; z < 8; ++z) {
      const Bytes inhalt(z == fall.stelle && !fall.grossesStueck ? 10 : 200'000, static_cast<std::uint8_t>(z));
      auto rahmen = versiegelterRahmen(ein, z, 53, inhalt);
      if (z == fall.stelle) {
        if (fall.laengeFalsch) {
          rahmen = laengenFeld(16);
          rahmen.resize(4 + 16);
        } else {
          rahmen.back() ^= 0x01;
        }
      }
      ASSERT_TRUE(p.roh->schreiben(rahmen));
    }
    for (std::uint64_t z = 0; z < fall.stelle; ++z) {
      const auto nachricht = p.verbindung->lesen(10s);
      ASSERT_TRUE(nachricht);
      EXPECT_EQ(nachricht->inhalt, Bytes(200'000, static_cast<std::uint8_t>(z)));
    }
    EXPECT_FALSE(p.verbindung->lesen(10s));
    EXPECT_FALSE(p.verbindung->kanal().offen());
    EXPECT_FALSE(p.verbindung->lesen(10s));
    EXPECT_EQ(p.verbindung->zaehler().ein, fall.stelle);
  }
}

// The reader thread meets the end of the stream before the last message is handed out; that message
// still comes, a close here ends what was read ahead.
TEST(Verbindung, ThePeersLastMessageComesAfterItsEndUntilACloseHere) {
  const auto ein = schluesselAus(0x40);
  for (const bool schliessenHier : {false, true}) {
    SCOPED_TRACE(schliessenHier);
    Paar p;
    p.verbindung->verschluesseln(schluesselAus(0x10), ein);
    ASSERT_TRUE(p.roh->schreiben(versiegelterRahmen(ein, 0, 30, alsBytes("erste"))));
    ASSERT_TRUE(p.verbindung->lesen(10s));
    ASSERT_TRUE(p.roh->schreiben(versiegelterRahmen(ein, 1, 40, {})));
    p.roh->schliessen();
    // The reader has met the end once the channel is closed.
    for (int i = 0; i < 1000 && p.verbindung->kanal().offen(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(p.verbindung->kanal().offen());
    if (schliessenHier) p.verbindung->schliessen();
    const auto abschied = p.verbindung->lesen(10s);
    EXPECT_EQ(abschied.has_value(), !schliessenHier);
    if (abschied) {
      EXPECT_EQ(abschied->art, Art::sitzungEnde);
    }
    EXPECT_FALSE(p.verbindung->lesen(10s));
  }
}

TEST(Verbindung, SealedReadTimesOutOnTheClockAndCloses) {
  TestZeit zeit;
  Paar p;
  const auto ein = schluesselAus(0x40);
  p.verbindung->verschluesseln(schluesselAus(0x10), ein);
  ASSERT_TRUE(p.roh->schreiben(versiegelterRahmen(ein, 0, 30, alsBytes("erste"))));
  ASSERT_TRUE(p.verbindung->lesen(5s));
  // Half of the next frame comes; the rest never does.
  const auto zweite = versiegelterRahmen(ein, 1, 30, alsBytes("zweite"));
  ASSERT_TRUE(p.roh->schreiben(BytesSicht(zweite).first(8)));
  auto lesen = std::async(std::launch::async, [&] { return p.verbindung->lesen(5s); });
  ASSERT_TRUE(test::warteAufWecker(zeit.uhr(), 1));
  zeit.uhr().vorstellen(4999ms);
  EXPECT_EQ(lesen.wait_for(100ms), std::future_status::timeout);
  zeit.uhr().vorstellen(1ms);
  EXPECT_FALSE(lesen.get());
  EXPECT_FALSE(p.verbindung->kanal().offen());
}

}  // namespace
}  // namespace vyn
