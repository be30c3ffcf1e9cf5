#include "basis/warten.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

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

}  // namespace
}  // namespace vyn
