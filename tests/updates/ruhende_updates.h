// An updater for view tests: the build's version, no program path, no downloads. It only publishes what
// a test sets on it.
#pragma once

#include "updates/updates.h"
#include "vyn/bau.h"

namespace vyn::test {

inline Updates::Einstellungen ruhendeUpdates() {
  Updates::Einstellungen e;
  e.version = std::string(bau::version);
  return e;
}

}  // namespace vyn::test
