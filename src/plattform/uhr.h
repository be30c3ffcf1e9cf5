// The clock every time limit, delay and sleep goes through, so that tests can run timing rules with a
// manual clock instead of sleeping. Any thread may call any operation.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "plattform/ablage.h"

namespace vyn {

class Uhr {
 public:
  static constexpr const char* dienstName = "Uhr";
  using Zeitpunkt = std::chrono::steady_clock::time_point;
  using Dauer = std::chrono::steady_clock::duration;
  using Wandzeit = std::chrono::system_clock::time_point;

  virtual ~Uhr() = default;

  virtual Zeitpunkt jetzt() const = 0;
  // The calendar time, for what leaves the process as a date or a time stamp (a peer's ping, a
  // server's record); it may jump when the system time is set. Time limits use `jetzt`.
  virtual Wandzeit wandzeit() const = 0;
  // `wandzeit` in whole milliseconds and seconds since 1970, cut toward zero; 0 before 1970.
  std::uint64_t msSeit1970() const;
  std::uint64_t sekundenSeit1970() const;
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
