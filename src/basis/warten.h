// Blocking waits: a worker thread runs an operation elsewhere and sleeps until it has finished.
// Never called on the main thread; there is no time limit.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <semaphore>
#include <thread>

#include "plattform/hauptthread.h"

namespace vyn {

// Carries a value from a task or callback to a waiting thread; whoever hands it over orders the write
// before the read (a semaphore, a lock).
template <class T>
class Kiste final {
 public:
  T wert{};
};

class Warten final {
 public:
  // Runs `op` on a thread of its own and gives its value, or nothing when it threw. The error is
  // dropped: the caller decides what nothing means.
  template <class T>
  static std::optional<T> ergebnis(std::function<T()> op) {
    nichtAufHauptthread();
    struct Zustand {
      Kiste<std::optional<T>> kiste;
      std::binary_semaphore fertig{0};
    };
    auto zustand = std::make_shared<Zustand>();
    std::thread([zustand, op = std::move(op)] {
      try {
        zustand->kiste.wert = op();
      } catch (...) {
        zustand->kiste.wert = std::nullopt;
      }
      zustand->fertig.release();
    }).detach();
    zustand->fertig.acquire();
    return std::move(zustand->kiste.wert);
  }
};

}  // namespace vyn
