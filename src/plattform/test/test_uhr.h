// A manual clock for tests: time stands still until the test calls `vorstellen`, which moves the steady
// time and the wall time alike. Delayed work fires in
// due order while time is advanced; sleeping threads wake when their time is reached.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "plattform/uhr.h"

namespace vyn {

class TestUhr final : public Uhr {
 public:
  Zeitpunkt jetzt() const override;
  Wandzeit wandzeit() const override;
  void schlafen(Dauer dauer) override;
  std::uint64_t nach(Dauer dauer, std::function<void()> ausloesen) override;
  void absagen(std::uint64_t nummer) override;

  // Moves time forward to now + dauer, stopping at each due entry in turn: sets the time to its due
  // time, fires it, then calls `nachJedem` (a test loop drains its queue there).
  void vorstellen(Dauer dauer, const std::function<void()>& nachJedem = {});
  // How many threads are blocked in `schlafen` right now; lets a test wait until a worker sleeps.
  int schlaefer() const;
  // Blocks until at least `anzahl` threads sleep (real time, at most 10 s); false on time-out.
  bool warteAufSchlaefer(int anzahl) const;
  std::size_t ausstehend() const;
  // Sets the wall time (as the user or NTP would); the steady time does not move.
  void wandzeitSetzen(Wandzeit t);

  // The wall time a new test clock starts at: 2026-01-01 00:00:00 UTC.
  static constexpr Wandzeit wandBeginn{std::chrono::seconds(1'767'225'600)};

 private:
  mutable std::mutex sperre_;
  mutable std::condition_variable geaendert_;
  Zeitpunkt jetzt_{std::chrono::hours(1)};
  // Wall time minus steady time.
  Wandzeit::duration wandVersatz_ =
      wandBeginn.time_since_epoch() - std::chrono::duration_cast<Wandzeit::duration>(jetzt_.time_since_epoch());
  std::map<std::pair<Zeitpunkt, std::uint64_t>, std::function<void()>> faellig_;
  std::uint64_t zaehler_ = 0;
  int schlaefer_ = 0;
};

}  // namespace vyn
