// Raw bytes as the wire and the crypto helpers pass them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vyn {

using Bytes = std::vector<std::uint8_t>;
using BytesSicht = std::span<const std::uint8_t>;

inline BytesSicht alsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string alsText(BytesSicht bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The bytes of a text as a message's own payload.
inline Bytes alsNutzlast(std::string_view text) {
  const auto bytes = alsBytes(text);
  return Bytes(bytes.begin(), bytes.end());
}

}  // namespace vyn
