// Keeps a log line that an outsider can make come again and again (a refused connection, a login
// refused for the lock-out) to one per `abstand`: the host's log stays readable and small however
// often it is provoked, and the line that is written says how many were held back. Any thread; times
// come from `Uhr`.
#pragma once

#include <mutex>
#include <optional>

#include "plattform/uhr.h"

namespace vyn {

class Drossel final {
 public:
  explicit Drossel(Uhr::Dauer abstand) : abstand_(abstand) {}

  // Nothing while the last line written is younger than `abstand` (this one is counted as held back);
  // otherwise the line is due, and the result is how many were held back since the last one.
  std::optional<int> faellig();

 private:
  const Uhr::Dauer abstand_;
  std::mutex sperre_;
  std::optional<Uhr::Zeitpunkt> zuletzt_;
  int zurueckgehalten_ = 0;
};

}  // namespace vyn
