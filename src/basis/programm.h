// The program's own version text, the build's project version; shown, sent to the maker's server and
// written into backups.
#pragma once

#include <string>

#include "vyn/bau.h"

namespace vyn {

class Programm final {
 public:
  static std::string version() { return std::string(bau::version); }
};

}  // namespace vyn
