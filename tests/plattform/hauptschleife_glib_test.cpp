#include "plattform/linux/hauptschleife_glib.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <thread>

namespace vyn {
namespace {

using namespace std::chrono_literals;

// Runs the default context until `fertig` or 5 s have passed.
void laufenBis(const std::function<bool()>& fertig) {
  const auto ende = std::chrono::steady_clock::now() + 5s;
  while (!fertig() && std::chrono::steady_clock::now() < ende) g_main_context_iteration(nullptr, FALSE);
}

TEST(GlibHauptschleife, PostsRunLaterAndInOrderFromAnyThread) {
  auto schleife = glibHauptschleife();
  EXPECT_TRUE(schleife->istHauptthread());
  std::vector<int> reihenfolge;
  schleife->posten([&] { reihenfolge.push_back(1); });
  // Posting on the main thread never runs the work inline.
  EXPECT_TRUE(reihenfolge.empty());
  schleife->posten([&] { reihenfolge.push_back(2); });
  bool fremdHaupt = true;
  std::thread([&] {
    fremdHaupt = schleife->istHauptthread();
    schleife->posten([&] { reihenfolge.push_back(3); });
  }).join();
  EXPECT_FALSE(fremdHaupt);
  laufenBis([&] { return reihenfolge.size() == 3; });
  EXPECT_EQ(reihenfolge, (std::vector<int>{1, 2, 3}));
}

TEST(GlibHauptschleife, DelaysAndTimers) {
  auto schleife = glibHauptschleife();
  const auto anfang = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point gelaufen{};
  schleife->spaeter(50ms, [&] { gelaufen = std::chrono::steady_clock::now(); });
  laufenBis([&] { return gelaufen != std::chrono::steady_clock::time_point{}; });
  EXPECT_GE(gelaufen - anfang, 50ms);

  int ticks = 0;
  Takt takt = schleife->takt(10ms, [&] { ++ticks; });
  laufenBis([&] { return ticks >= 3; });
  takt.stoppen();
  const int gestoppt = ticks;
  const auto ende = std::chrono::steady_clock::now() + 60ms;
  while (std::chrono::steady_clock::now() < ende) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(ticks, gestoppt);
}

}  // namespace
}  // namespace vyn
