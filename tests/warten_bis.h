// Waiting in a test for something another thread or process does: polls until it holds or a limit of
// real time has passed. The limit only bounds a failing test; a passing one waits as long as it takes.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vyn::test {

inline bool warteBis(const std::function<bool()>& bedingung,
                     std::chrono::milliseconds grenze = std::chrono::seconds(20)) {
  const auto ende = std::chrono::steady_clock::now() + grenze;
  while (std::chrono::steady_clock::now() < ende) {
    if (bedingung()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return bedingung();
}

}  // namespace vyn::test
