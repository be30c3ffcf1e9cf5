#include "basis/fehlversuche.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "plattform/test/test_hauptschleife.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

// Records one failed login now.
void fehlschlag(Fehlversuche& fehler) {
  auto platz = fehler.reservieren();
  ASSERT_TRUE(platz);
  platz->fehlgeschlagen();
}

TEST(Fehlversuche, FiveFailuresLockUntilTheOldestIsMoreThan300SecondsOld) {
  TestZeit zeit;
  Fehlversuche fehler;
  // Failures at +0, +10, +20, +30 and +40 s.
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(fehler.gesperrt()) << i;
    fehlschlag(fehler);
    if (i < 4) zeit.vorstellen(10s);
  }
  struct Schritt {
    std::chrono::seconds bis;  // time since the first failure
    bool gesperrt;
  };
  // A failure exactly 300 s old still counts; one second later it no longer does.
  const Schritt schritte[] = {{41s, true}, {299s, true}, {300s, true}, {301s, false}};
  auto seitErstem = 40s;
  for (const auto& schritt : schritte) {
    zeit.vorstellen(schritt.bis - seitErstem);
    seitErstem = schritt.bis;
    EXPECT_EQ(fehler.gesperrt(), schritt.gesperrt) << schritt.bis.count();
    EXPECT_EQ(fehler.reservieren().has_value(), !schritt.gesperrt) << schritt.bis.count();
  }
  // One more failure at +301 s makes five within the window again, up to +310 s.
  fehlschlag(fehler);
  EXPECT_TRUE(fehler.gesperrt());
  zeit.vorstellen(9s);
  EXPECT_TRUE(fehler.gesperrt());
  zeit.vorstellen(1s);
  EXPECT_FALSE(fehler.gesperrt());
}

TEST(Fehlversuche, LoginsInProgressHoldPlacesAndOnlyFailuresKeepThem) {
  TestZeit zeit;
  Fehlversuche fehler;
  std::vector<Fehlversuche::Platz> plaetze;
  for (int i = 0; i < 5; ++i) plaetze.push_back(*fehler.reservieren());
  EXPECT_TRUE(fehler.gesperrt());
  EXPECT_FALSE(fehler.reservieren());

  // Four end without counting (accepted, refused for another reason, broken off), one failed.
  plaetze.front().fehlgeschlagen();
  plaetze.clear();
  EXPECT_FALSE(fehler.gesperrt());
  for (int i = 0; i < 4; ++i) plaetze.push_back(*fehler.reservieren());
  EXPECT_FALSE(fehler.reservieren());
  plaetze.pop_back();
  EXPECT_TRUE(fehler.reservieren());
  // A place that was moved away gives up nothing when it ends; the one it moved to still counts.
  auto bewegt = std::move(plaetze.back());
  plaetze.pop_back();
  auto fuenfter = fehler.reservieren();
  ASSERT_TRUE(fuenfter);
  EXPECT_TRUE(fehler.gesperrt());
}

TEST(Fehlversuche, TwentySimultaneousWrongLoginsTestAtMostFiveProofs) {
  TestZeit zeit;
  Fehlversuche fehler;
  constexpr int anmeldungen = 20;
  std::latch start(anmeldungen);
  std::atomic<int> gepruefteNachweise{0};
  std::atomic<int> gesperrt{0};
  std::vector<std::thread> faeden;
  for (int i = 0; i < anmeldungen; ++i) {
    faeden.emplace_back([&] {
      start.arrive_and_wait();
      auto platz = fehler.reservieren();
      if (!platz) {
        ++gesperrt;
        return;
      }
      ++gepruefteNachweise;  // the proof is wrong
      platz->fehlgeschlagen();
    });
  }
  for (auto& faden : faeden) faden.join();
  EXPECT_EQ(gepruefteNachweise.load(), Fehlversuche::grenze);
  EXPECT_EQ(gesperrt.load(), anmeldungen - Fehlversuche::grenze);
  EXPECT_TRUE(fehler.gesperrt());
}

}  // namespace
}  // namespace vyn
