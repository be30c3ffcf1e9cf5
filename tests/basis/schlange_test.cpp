#include "basis/schlange.h"

#include <gtest/gtest.h>

#include <mutex>

#include "plattform/test/test_hauptschleife.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

class Aufzeichnung {
 public:
  void merken(std::string eintrag) {
    std::scoped_lock lock(sperre_);
    eintraege_.push_back(std::move(eintrag));
  }
  std::vector<std::string> eintraege() {
    std::scoped_lock lock(sperre_);
    return eintraege_;
  }

 private:
  std::mutex sperre_;
  std::vector<std::string> eintraege_;
};

TEST(Schlange, RunsInOrderOnOneNamedThread) {
  Schlange schlange("vyn.test");
  Aufzeichnung auf;
  std::set<std::thread::id> faeden;
  std::mutex m;
  for (int i = 0; i < 100; ++i) {
    schlange.einreihen([&, i] {
      char name[16] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      auf.merken(std::string(name) + " " + std::to_string(i));
      std::scoped_lock lock(m);
      faeden.insert(std::this_thread::get_id());
    });
  }
  schlange.leeren();
  auto e = auf.eintraege();
  ASSERT_EQ(e.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(e[i], "vyn.test " + std::to_string(i));
  EXPECT_EQ(faeden.size(), 1u);
}

TEST(Schlange, DroppedOnItsOwnThreadDoesNotJoinItself) {
  auto schlange = std::make_shared<Schlange>("vyn.selbst");
  std::atomic<bool> gelaufen{false};
  auto* roh = schlange.get();
  roh->einreihen([s = std::move(schlange), &gelaufen]() mutable {
    gelaufen = true;
    s.reset();  // the last owner goes away on the queue's own thread
  });
  for (int i = 0; i < 200 && !gelaufen; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(gelaufen);
}

TEST(FalscheZeit, DelayedWorkFiresInOrderOnMainLoopAndPool) {
  TestZeit zeit;
  Schlange seriell("vyn.seriell");
  Pool pool("vyn.pooltest", 4);
  Aufzeichnung auf;

  zeit.schleife().spaeter(300ms, [&] { auf.merken("haupt 300"); });
  zeit.schleife().spaeter(100ms, [&] { auf.merken("haupt 100"); });
  pool.spaeter(200ms, [&] { auf.merken("pool 200"); });
  seriell.spaeter(250ms, [&] { auf.merken("seriell 250"); });
  pool.spaeter(50ms, [&] { auf.merken("pool 50"); });

  zeit.vorstellen(99ms);
  pool.leeren();
  EXPECT_EQ(auf.eintraege(), std::vector<std::string>{"pool 50"});

  // Advancing step by step lets the workers run each item before the next one is due.
  for (int i = 0; i < 25; ++i) {
    zeit.vorstellen(10ms);
    pool.leeren();
    seriell.leeren();
  }
  EXPECT_EQ(auf.eintraege(),
            (std::vector<std::string>{"pool 50", "haupt 100", "pool 200", "seriell 250", "haupt 300"}));
}

TEST(FalscheZeit, RepeatingTimerStopsWithItsHandle) {
  TestZeit zeit;
  int ticks = 0;
  Takt takt = zeit.schleife().takt(1s, [&] { ++ticks; });
  zeit.vorstellen(3500ms);
  EXPECT_EQ(ticks, 3);
  takt.stoppen();
  zeit.vorstellen(5s);
  EXPECT_EQ(ticks, 3);
  {
    Takt zweiter = zeit.schleife().takt(1s, [&] { ++ticks; });
    zeit.vorstellen(1s);
  }
  zeit.vorstellen(5s);
  EXPECT_EQ(ticks, 4);
}

TEST(FalscheZeit, SleepersWakeWhenTimeReachesThem) {
  TestZeit zeit;
  std::atomic<bool> wach{false};
  std::thread schlaefer([&] {
    Uhr::gemeinsam().schlafen(2s);
    wach = true;
  });
  ASSERT_TRUE(zeit.uhr().warteAufSchlaefer(1));
  zeit.vorstellen(1999ms);
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(wach);
  zeit.vorstellen(1ms);
  schlaefer.join();
  EXPECT_TRUE(wach);
}

TEST(Pool, QueuesEverythingEvenWhenAllThreadsAreBusy) {
  Pool pool("vyn.klein", 2);
  std::atomic<int> fertig{0};
  for (int i = 0; i < 200; ++i) {
    pool.einreihen([&] {
      std::this_thread::sleep_for(100us);
      ++fertig;
    });
  }
  pool.leeren();
  EXPECT_EQ(fertig, 200);
}

}  // namespace
}  // namespace vyn
