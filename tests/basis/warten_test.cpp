#include "basis/warten.h"

#include <gtest/gtest.h>

#include <stdexcept>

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

}  // namespace
}  // namespace vyn
