// A short spin before a thread sleeps at a hand-off between threads. Where the next piece of work
// comes every few microseconds (the frames of a file transfer), falling asleep and being woken costs
// more than the work itself, above all in a virtual machine, where waking a halted processor leaves
// the guest. Spinning for a moment keeps the waiting thread awake across such gaps; a longer wait
// still sleeps, so an idle connection costs no processor time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace vyn {

// Lets go of `lock` and spins for up to 50 µs until `zaehler` (which the other side counts up under
// the lock as it hands something over) has moved on, then takes the lock again. The caller then waits
// on its condition as before, which now mostly holds at once.
inline void kurzWarten(std::unique_lock<std::mutex>& lock, const std::atomic<std::uint64_t>& zaehler) {
  const auto stand = zaehler.load(std::memory_order_acquire);
  lock.unlock();
  const auto bewegt = [&] { return zaehler.load(std::memory_order_acquire) != stand; };
  const auto ende = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
  while (!bewegt() && std::chrono::steady_clock::now() < ende) {
    // The clock is read only now and then: a look at the counter costs far less.
    for (int i = 0; i < 64 && !bewegt(); ++i) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
  }
  lock.lock();
}

}  // namespace vyn
