// Small text helpers shared across the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vyn {

// The bytes as UTF-8, every invalid sequence replaced by U+FFFD.
std::string utf8Ersetzen(std::string_view bytes);

// Splits at every `trenner`; `leereWeg` drops empty fields.
std::vector<std::string> teilen(std::string_view text, char trenner, bool leereWeg);

}  // namespace vyn
