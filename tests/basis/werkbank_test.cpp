#include "basis/werkbank.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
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

// Work no worker has taken yet runs on the thread that awaits it: an owner never sleeps while its work
// waits for a busy worker (or for one to wake).
TEST(Werkbank, AwaitedWorkThatNoWorkerTookRunsOnTheOwner) {
  Werkbank bank("vyn.test", 1);
  std::promise<void> gestartet;
  std::promise<void> los;
  auto weiter = los.get_future();
  const auto erste = bank.einreihen([&] {
    gestartet.set_value();
    weiter.wait();
  });
  gestartet.get_future().wait();
  std::thread::id lief;
  const auto zweite = bank.einreihen([&lief] { lief = std::this_thread::get_id(); });
  bank.abwarten(zweite);
  EXPECT_EQ(lief, std::this_thread::get_id());
  EXPECT_TRUE(bank.erledigt(zweite));
  EXPECT_FALSE(bank.erledigt(erste));
  los.set_value();
  bank.abwarten(erste);
  EXPECT_TRUE(bank.erledigt(erste));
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
