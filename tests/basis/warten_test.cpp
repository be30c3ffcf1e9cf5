#include "basis/warten.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>

#include "basis/weckruf.h"
#include "plattform/test/test_uhr.h"

#include "plattform/test/test_hauptschleife.h"

namespace vyn {
namespace {

TEST(Warten, GivesTheValueOrNothing) {
  EXPECT_EQ(Warten::ergebnis<int>([] { return 7; }), 7);
  EXPECT_EQ(Warten::ergebnis<bool>([] { return false; }), std::optional<bool>(false));
  EXPECT_EQ(Warten::ergebnis<bool>([]() -> bool { throw std::runtime_error("kaputt"); }), std::nullopt);
}

TEST(Warten, OperationRunsOnAnotherThreadWhileTheCallerWaits) {
  const auto ich = std::this_thread::get_id();
  auto anderer = Warten::ergebnis<bool>([ich] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return std::this_thread::get_id() != ich;
  });
  EXPECT_EQ(anderer, std::optional<bool>(true));
}

TEST(WartenDeathTest, ABlockingWaitOnTheMainThreadStopsTheProgram) {
#ifndef VYN_FADEN_PRUEFEN
  GTEST_SKIP() << "main-thread checks are not built in";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto vorher = Hauptschleife::einsetzen(std::make_shared<TestHauptschleife>(std::make_shared<TestUhr>()));
  EXPECT_DEATH(Warten::ergebnis<int>([] { return 1; }), "blocks and must not run on the main thread");
  Hauptschleife::einsetzen(vorher);
#endif
}

// The clock stands still in every case: only what the case names may end the wait, and a lost ring
// shows as a wait that never ends.
TEST(Weckruf, EndsOnARingSinceTheStandOnTheClockOrWhenReady) {
  using namespace std::chrono_literals;
  struct Fall {
    const char* name;
    std::function<void(const Weckruf&, TestUhr&)> vorher;   // between reading the stand and waiting
    std::function<void(const Weckruf&, TestUhr&)> waehrend;  // once the waiter may be asleep
    bool bereit;
  };
  const Fall faelle[] = {
      {"a ring between the look and the wait", [](const Weckruf& w, TestUhr&) { w.wecken(); }, {}, false},
      {"a ring while waiting", {}, [](const Weckruf& w, TestUhr&) { w.wecken(); }, false},
      {"the time is up on the clock", {}, [](const Weckruf&, TestUhr& uhr) { uhr.vorstellen(1s); }, false},
      {"ready before any ring", {}, {}, true},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    auto uhr = std::make_shared<TestUhr>();
    auto vorher = Uhr::einsetzen(uhr);
    Weckruf weckruf;
    const auto stand = weckruf.stand();
    if (fall.vorher) fall.vorher(weckruf, *uhr);
    auto wartend = std::async(std::launch::async, [&] { weckruf.warten(stand, 1s, [&] { return fall.bereit; }); });
    if (fall.waehrend) {
      // Until the waiter's time limit is set on the clock, advancing it would pass before the wait.
      for (int i = 0; i < 2000 && uhr->ausstehend() == 0; ++i) std::this_thread::sleep_for(1ms);
      fall.waehrend(weckruf, *uhr);
    }
    EXPECT_EQ(wartend.wait_for(10s), std::future_status::ready);
    wartend.wait();
    EXPECT_EQ(uhr->ausstehend(), 0u) << "the time limit is taken back once the wait ends";
    Uhr::einsetzen(vorher);
  }
}

TEST(Weckruf, ARingBeforeTheStandWasReadDoesNotEndTheWait) {
  using namespace std::chrono_literals;
  auto uhr = std::make_shared<TestUhr>();
  auto vorher = Uhr::einsetzen(uhr);
  Weckruf weckruf;
  weckruf.wecken();
  const auto stand = weckruf.stand();
  auto wartend = std::async(std::launch::async, [&] { weckruf.warten(stand, 1s); });
  for (int i = 0; i < 2000 && uhr->ausstehend() == 0; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(uhr->ausstehend(), 1u);
  EXPECT_EQ(wartend.wait_for(50ms), std::future_status::timeout);
  uhr->vorstellen(1s);
  wartend.wait();
  Uhr::einsetzen(vorher);
}

}  // namespace
}  // namespace vyn
