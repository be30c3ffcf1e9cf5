#include "plattform/uhr.h"

#include <gtest/gtest.h>

#include "plattform/test/test_uhr.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

TEST(Uhr, TestClockMovesWallTimeWithSteadyTime) {
  TestUhr uhr;
  EXPECT_EQ(uhr.wandzeit(), TestUhr::wandBeginn);
  EXPECT_EQ(uhr.sekundenSeit1970(), 1'767'225'600u);
  EXPECT_EQ(uhr.msSeit1970(), 1'767'225'600'000u);

  uhr.vorstellen(1500ms + 999us);
  EXPECT_EQ(uhr.msSeit1970(), 1'767'225'601'500u) << "cut toward zero";
  EXPECT_EQ(uhr.sekundenSeit1970(), 1'767'225'601u);

  // Setting the calendar back moves wall time only.
  const auto vorher = uhr.jetzt();
  uhr.wandzeitSetzen(TestUhr::wandBeginn - 10s);
  EXPECT_EQ(uhr.jetzt(), vorher);
  EXPECT_EQ(uhr.sekundenSeit1970(), 1'767'225'590u);
  uhr.vorstellen(2s);
  EXPECT_EQ(uhr.sekundenSeit1970(), 1'767'225'592u);

  uhr.wandzeitSetzen(Uhr::Wandzeit(-5s));
  EXPECT_EQ(uhr.msSeit1970(), 0u) << "before 1970";
}

TEST(Uhr, SystemClockWallTimeIsTheSystemsCalendar) {
  const auto uhr = systemuhr();
  const auto vorher = std::chrono::system_clock::now();
  const auto wand = uhr->wandzeit();
  const auto nachher = std::chrono::system_clock::now();
  EXPECT_LE(vorher, wand);
  EXPECT_LE(wand, nachher);
  const auto ms = uhr->msSeit1970();
  EXPECT_GE(ms, static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                nachher.time_since_epoch()).count()));
}

}  // namespace
}  // namespace vyn
