// The colour theme in force, by its key. The theme table with its colours is not built yet; until it
// is, the current theme is known by its key alone, so the views that come with the table find the
// choice made at start and by the user. Any thread (the key is read by views and written on the main
// thread).
#pragma once

#include <string>

namespace vyn {

class Design final {
 public:
  static constexpr const char* standard = "vyn";

  // Makes the theme with that key the current one.
  static void aktuellSetzen(std::string schluessel);
  // The key of the current theme; `standard` before any was set.
  static std::string aktuell();
};

}  // namespace vyn
