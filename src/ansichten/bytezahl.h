// Byte counts as the views show them, in the interface language rather than the system locale: decimal
// units (1 kB = 1000 B), at most one decimal place, a German decimal comma, a negative count as 0. Any
// thread; the language is read at the call.
#pragma once

#include <cstdint>
#include <string>

namespace vyn {

class Bytezahl final {
 public:
  static std::string text(std::int64_t bytes);
};

}  // namespace vyn
