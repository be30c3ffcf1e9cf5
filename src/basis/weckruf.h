// What ends the wait of a loop that runs on the shared clock: a ring from another thread, or the clock
// saying the time is up. Rings are counted: a loop reads `stand` before it looks at its work and waits
// with that number, so a ring that came after the look and before the wait is never slept through.
//
// A `Weckruf` is a handle: copies share one bell, and a copy given to another object (a connection's
// sender) keeps the bell alive for as long as that object may ring it. Any thread may call anything.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "plattform/uhr.h"

namespace vyn {

class Weckruf final {
 public:
  Weckruf();

  std::uint64_t stand() const;
  void wecken() const;
  // Blocks until a ring after `seit`, until `bereit` holds (checked under the bell's lock, so it must
  // take no lock that a ringer holds while it rings) or until `dauer` has passed on the shared clock.
  void warten(std::uint64_t seit, Uhr::Dauer dauer, const std::function<bool()>& bereit = {}) const;

 private:
  struct Glocke {
    std::mutex sperre;
    std::condition_variable geweckt;
    std::uint64_t stand = 0;
    // Waits are numbered; the clock marks the last one whose time is up.
    std::uint64_t wartezahl = 0;
    std::uint64_t abgelaufen = 0;
  };
  std::shared_ptr<Glocke> g_;
};

}  // namespace vyn
