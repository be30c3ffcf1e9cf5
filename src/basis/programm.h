// The program's own version text, the build's project version; shown, sent to the maker's server and
// written into backups.
#pragma once

#include <string>

#include "vyn/bau.h"

namespace vyn {

class Programm final {
 public:
  // The name a person reads in titles, menus and texts. Stored names (folders, keychain service,
  // autostart file, application id) and what peers are told keep the older edition's values.
  static constexpr const char* name = "VYN Remote";
  static std::string version() { return std::string(bau::version); }
};

}  // namespace vyn
