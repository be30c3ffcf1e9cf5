#include "basis/werkbank.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace vyn {
namespace {

// Each piece's result must be there once its ticket is awaited, whatever order the workers take them in.
TEST(Werkbank, EachTicketIsAwaitedUntilItsWorkHasRun) {
  Werkbank bank("vyn.test", 3);
  constexpr int anzahl = 200;
  std::vector<int> ergebnisse(anzahl, -1);
  std::vector<std::uint64_t> tickets;
  for (int i = 0; i < anzahl; ++i) {
    tickets.push_back(bank.einreihen([&ergebnisse, i] {
      // Uneven work, so later pieces can finish before earlier ones.
      volatile unsigned summe = 0;
      for (unsigned j = 0; j < static_cast<unsigned>(anzahl - i) * 1000; ++j) summe = summe + j;
      ergebnisse[static_cast<std::size_t>(i)] = i * i;
    }));
  }
  for (int i = anzahl - 1; i >= 0; --i) {
    bank.abwarten(tickets[static_cast<std::size_t>(i)]);
    EXPECT_EQ(ergebnisse[static_cast<std::size_t>(i)], i * i);
  }
}

TEST(Werkbank, DestructorRunsWhatIsStillQueued) {
  auto gelaufen = std::make_shared<std::atomic<int>>(0);
  {
    Werkbank bank("vyn.test", 1);
    for (int i = 0; i < 50; ++i) bank.einreihen([gelaufen] { ++*gelaufen; });
  }
  EXPECT_EQ(gelaufen->load(), 50);
}

}  // namespace
}  // namespace vyn
