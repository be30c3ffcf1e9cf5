// The byte channel's rules over the in-memory transport, with the test clock where a time limit matters.
#include "basis/kanal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "plattform/test/speicher_transport.h"
#include "plattform/test/test_hauptschleife.h"
#include "wecker.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

struct Kanalpaar {
  Kanalpaar() {
    auto paar = speicherpaar();
    a = std::make_unique<Kanal>(std::move(paar.a));
    b = std::make_unique<Kanal>(std::move(paar.b));
    ventilA = paar.ventilA;
    EXPECT_TRUE(a->starten(1s));
    EXPECT_TRUE(b->starten(1s));
  }
  std::unique_ptr<Kanal> a;
  std::unique_ptr<Kanal> b;
  std::shared_ptr<Schreibventil> ventilA;
};

TEST(Kanal, ZeroBytesAreAlwaysThere) {
  Kanalpaar p;
  p.a->schliessen();
  const auto daten = p.a->lesen(0, 1s);
  ASSERT_TRUE(daten);
  EXPECT_TRUE(daten->empty());
}

TEST(Kanal, ReadCollectsExactlyTheAskedBytesFromPieces) {
  Kanalpaar p;
  ASSERT_TRUE(p.b->schreiben(alsBytes("ab")));
  ASSERT_TRUE(p.b->schreiben(alsBytes("cdefg")));
  auto erste = p.a->lesen(4);
  ASSERT_TRUE(erste);
  EXPECT_EQ(alsText(*erste), "abcd");
  auto rest = p.a->lesen(3);
  ASSERT_TRUE(rest);
  EXPECT_EQ(alsText(*rest), "efg");
  EXPECT_TRUE(p.a->offen());
}

// A kept buffer may be larger or smaller than the read and still hold old bytes: afterwards it holds
// exactly the bytes read, nothing of what was in it before.
TEST(Kanal, ReadIntoAKeptBufferHoldsExactlyTheBytesRead) {
  struct Fall {
    std::size_t vorher;
    std::size_t raum;
    std::size_t anzahl;
  };
  const Fall faelle[] = {{0, 0, 5}, {100, 100, 5}, {5, 5, 5}, {3, 64, 40}, {10, 10, 3'000'000}};
  for (const auto& fall : faelle) {
    Kanalpaar p;
    Bytes gesendet(fall.anzahl);
    for (std::size_t i = 0; i < gesendet.size(); ++i) gesendet[i] = static_cast<std::uint8_t>(i * 7 + 1);
    ASSERT_TRUE(p.b->schreiben(gesendet));
    Bytes puffer(fall.vorher, 0xee);
    puffer.reserve(fall.raum);
    ASSERT_TRUE(p.a->lesenIn(puffer, fall.anzahl)) << fall.anzahl;
    EXPECT_EQ(puffer, gesendet) << fall.vorher << " " << fall.raum << " " << fall.anzahl;
  }
}

TEST(Kanal, ShortReadFollowedByThePeerClosingGivesNothingAndCloses) {
  Kanalpaar p;
  ASSERT_TRUE(p.b->schreiben(alsBytes("abc")));
  p.b->schliessen();
  EXPECT_FALSE(p.a->lesen(5));
  EXPECT_FALSE(p.a->offen());
  EXPECT_FALSE(p.a->schreiben(alsBytes("x")));
}

TEST(Kanal, OneTimeLimitBoundsTheWholeRead) {
  TestZeit zeit;
  Kanalpaar p;
  auto leser = std::async(std::launch::async, [&] { return p.a->lesen(5, 10s); });
  ASSERT_TRUE(p.b->schreiben(alsBytes("abc")));  // the first bytes come at once
  ASSERT_TRUE(test::warteAufWecker(zeit.uhr(), 1));
  zeit.uhr().vorstellen(9s);
  EXPECT_EQ(leser.wait_for(100ms), std::future_status::timeout);
  zeit.uhr().vorstellen(1s);
  EXPECT_FALSE(leser.get());
  EXPECT_FALSE(p.a->offen());
  // What comes later finds the channel closed.
  static_cast<void>(p.b->schreiben(alsBytes("de")));  // refused or not, `a` must not read it
  EXPECT_FALSE(p.a->lesen(2));
}

TEST(Kanal, LastBytesInsideTheLimitComplete) {
  TestZeit zeit;
  Kanalpaar p;
  auto leser = std::async(std::launch::async, [&] { return p.a->lesen(5, 10s); });
  ASSERT_TRUE(p.b->schreiben(alsBytes("abc")));
  ASSERT_TRUE(test::warteAufWecker(zeit.uhr(), 1));
  zeit.uhr().vorstellen(9s);
  ASSERT_TRUE(p.b->schreiben(alsBytes("de")));
  const auto daten = leser.get();
  ASSERT_TRUE(daten);
  EXPECT_EQ(alsText(*daten), "abcde");
  EXPECT_TRUE(p.a->offen());
}

TEST(Kanal, WriteThatIsNotTakenWithinThirtySecondsCloses) {
  TestZeit zeit;
  Kanalpaar p;
  p.ventilA->anhalten();
  auto schreiber = std::async(std::launch::async, [&] { return p.a->schreiben(alsBytes("hallo")); });
  ASSERT_TRUE(p.ventilA->warteAufGehaltene(1));
  zeit.uhr().vorstellen(29s);
  EXPECT_EQ(schreiber.wait_for(100ms), std::future_status::timeout);
  zeit.uhr().vorstellen(1s);
  EXPECT_FALSE(schreiber.get());
  EXPECT_FALSE(p.a->offen());
}

TEST(Kanal, ClosedChannelWritesNothing) {
  Kanalpaar p;
  p.a->schliessen();
  p.a->schliessen();  // twice is harmless
  EXPECT_FALSE(p.a->schreiben(alsBytes("x")));
  EXPECT_FALSE(p.a->starten(1s));
  // The peer sees the end of the stream, not a byte.
  EXPECT_FALSE(p.b->lesen(1));
}

TEST(Kanal, CloseFromAnotherThreadWakesABlockedReader) {
  Kanalpaar p;
  auto leser = std::async(std::launch::async, [&] { return p.a->lesen(5); });
  EXPECT_EQ(leser.wait_for(50ms), std::future_status::timeout);
  p.a->schliessen();
  EXPECT_FALSE(leser.get());
}

}  // namespace
}  // namespace vyn
