// What tests read back: the session log as written so far, how often a text occurs, and texts as message
// payloads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "basis/bytes.h"
#include "basis/protokoll.h"
#include "plattform/datei.h"

namespace vyn::test {

// The whole session log, once the lines queued so far are written.
inline std::string protokoll() {
  Protokoll::leeren();
  return ganzLesen(Protokoll::datei()).value_or("");
}

// How often `teil` occurs in `text` (overlapping occurrences count).
inline std::size_t zaehlen(const std::string& text, const std::string& teil) {
  std::size_t n = 0;
  for (auto p = text.find(teil); p != std::string::npos; p = text.find(teil, p + 1)) ++n;
  return n;
}

inline Bytes nutzlast(std::string_view text) { return Bytes(alsBytes(text).begin(), alsBytes(text).end()); }

}  // namespace vyn::test
