// The rule every value of a main page command must keep before the command runs: each text within
// `hoechstLaenge` bytes and valid UTF-8, and the value "setzen" stores under "w", written as JSON, no
// longer either. A value that breaks it stops the whole command: it may be a password, which must be
// neither cut nor mangled. Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "basis/json.h"

namespace vyn {

class HauptseitenEingabe final {
 public:
  static constexpr std::size_t hoechstLaenge = 4096;

  // The key of the first value (in key order) that breaks the rule; none when every value keeps it.
  static std::optional<std::string> untauglich(const std::string& name, const json& parameter);
};

}  // namespace vyn
