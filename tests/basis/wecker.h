// Waiting for calls that wait on the test clock.
#pragma once

#include <chrono>
#include <thread>

#include "plattform/test/test_uhr.h"

namespace vyn::test {

// Waits in real time (at most 10 s) until the clock holds `anzahl` pending wake-ups, that is until that
// many calls wait for a time limit on it.
inline bool warteAufWecker(const TestUhr& uhr, std::size_t anzahl) {
  for (int i = 0; i < 1000; ++i) {
    if (uhr.ausstehend() >= anzahl) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace vyn::test
