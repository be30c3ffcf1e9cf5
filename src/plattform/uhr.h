// The clock every time limit, delay and sleep goes through, so that tests can run timing rules with a
// manual clock instead of sleeping. Any thread may call any operation.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "plattform/ablage.h"

namespace vyn {

class Uhr {
 public:
  static constexpr const char* dienstName = "Uhr";
  using Zeitpunkt = std::chrono::steady_clock::time_point;
  using Dauer = std::chrono::steady_clock::duration;

  virtual ~Uhr() = default;

  virtual Zeitpunkt jetzt() const = 0;
  // Blocks the calling thread for the given time.
  virtual void schlafen(Dauer dauer) = 0;
  // Runs `ausloesen` once, on a thread of the clock's, after `dauer`; it should only hand work on
  // (post it to a queue). Returns a number with which `absagen` can cancel it before it fires.
  virtual std::uint64_t nach(Dauer dauer, std::function<void()> ausloesen) = 0;
  virtual void absagen(std::uint64_t nummer) = 0;

  // The installed clock; the system clock when nothing else was installed.
  static Uhr& gemeinsam();
  static std::shared_ptr<Uhr> einsetzen(std::shared_ptr<Uhr> uhr);
};

// The real clock: steady time, real sleeps, and one timer thread "vyn.uhr" for delayed work.
std::shared_ptr<Uhr> systemuhr();

}  // namespace vyn
