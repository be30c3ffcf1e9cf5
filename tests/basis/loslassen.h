// Ends a connection in a test and waits until its sender thread has let go of it, so that no sender
// thread is still running when the test process tears down its shared services.
#pragma once

#include <chrono>
#include <memory>
#include <thread>

#include "basis/verbindung.h"

namespace vyn::test {

inline bool loslassen(std::shared_ptr<Verbindung>& verbindung) {
  if (!verbindung) return true;
  verbindung->schliessen();
  std::weak_ptr<Verbindung> schwach = verbindung;
  verbindung.reset();
  for (int i = 0; i < 1000 && !schwach.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return schwach.expired();
}

}  // namespace vyn::test
