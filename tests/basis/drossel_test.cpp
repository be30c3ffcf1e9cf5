// The log line an outsider can provoke at will: the first is written, then one per interval, and the
// one written counts those held back since the last.
#include "basis/drossel.h"

#include <gtest/gtest.h>

#include "plattform/test/test_hauptschleife.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

TEST(Drossel, WritesTheFirstThenOnePerIntervalCountingTheHeldBack) {
  struct Schritt {
    Uhr::Dauer spaeter;  // clock advance before the call
    std::optional<int> erwartet;
  };
  const Schritt schritte[] = {
      {0s, 0},             // the first is due at once
      {0s, std::nullopt},  // held back
      {59s, std::nullopt},
      {1s, 2},  // a minute after the last line: due, with the two held back
      {30s, std::nullopt},
      {5min, 1},
      {1min, 0},
  };
  TestZeit zeit;
  Drossel drossel(1min);
  int nr = 0;
  for (const auto& schritt : schritte) {
    zeit.vorstellen(schritt.spaeter);
    EXPECT_EQ(drossel.faellig(), schritt.erwartet) << "step " << nr++;
  }
}

}  // namespace
}  // namespace vyn
