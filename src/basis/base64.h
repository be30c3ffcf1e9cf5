// Standard Base64 (the RFC 4648 alphabet with padding), as the login carries public keys and proofs.
// Decoding is strict: a text is accepted only in the one form the encoder writes, so no white space,
// no line breaks, no missing padding and no stray bits. Free of shared state; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "basis/bytes.h"

namespace vyn {

class Base64 final {
 public:
  static std::string kodieren(BytesSicht daten);
  // Nothing for any text the encoder could not have written.
  static std::optional<Bytes> dekodieren(std::string_view text);
};

}  // namespace vyn
