#include "basis/drossel.h"

#include <utility>

namespace vyn {

std::optional<int> Drossel::faellig() {
  const auto jetzt = Uhr::gemeinsam().jetzt();
  std::scoped_lock lock(sperre_);
  if (zuletzt_ && jetzt - *zuletzt_ < abstand_) {
    ++zurueckgehalten_;
    return std::nullopt;
  }
  zuletzt_ = jetzt;
  return std::exchange(zurueckgehalten_, 0);
}

}  // namespace vyn
