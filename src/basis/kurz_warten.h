// A short spin before a thread sleeps at a hand-off between threads. Where the next piece of work
// comes every few microseconds (the frames of a file transfer), falling asleep and being woken costs
// more than the work itself, above all in a virtual machine, where waking a halted processor leaves
// the guest. Spinning for a moment keeps the waiting thread awake across such gaps; a longer wait
// still sleeps, so an idle connection costs no processor time.
#pragma once

#include <chrono>

namespace vyn {

// Spins for up to `spanne` until `weiter` holds; whether it came to hold. `weiter` reads only what
// may be read without the waiter's lock (atomics).
template <class Weiter>
bool kurzWarten(Weiter weiter, std::chrono::microseconds spanne = std::chrono::microseconds(50)) {
  const auto ende = std::chrono::steady_clock::now() + spanne;
  for (;;) {
    // The clock is read only now and then: a look at an atomic costs far less.
    for (int i = 0; i < 64; ++i) {
      if (weiter()) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (std::chrono::steady_clock::now() >= ende) return false;
  }
}

}  // namespace vyn
