// Two small helpers of the wire code: splitting a "host:port" address and reading a 32-bit
// little-endian length. No state; any thread.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "basis/bytes.h"

namespace vyn {

class Netz final {
 public:
  // The relay's port, taken when an address names none.
  static constexpr std::uint16_t relaisPort = 47820;

  // Splits at the last ":" when what follows is a decimal port (0 to 65535); otherwise the whole text
  // is the host and the port is the relay's. There is no bracket form for IPv6 literals.
  static std::pair<std::string, std::uint16_t> teilen(std::string_view adresse) {
    const auto stelle = adresse.rfind(':');
    if (stelle != std::string_view::npos) {
      const auto portText = adresse.substr(stelle + 1);
      std::uint32_t port = 0;
      const auto* ende = portText.data() + portText.size();
      const auto [rest, fehler] = std::from_chars(portText.data(), ende, port);
      if (!portText.empty() && fehler == std::errc() && rest == ende && port <= 65535) {
        return {std::string(adresse.substr(0, stelle)), static_cast<std::uint16_t>(port)};
      }
    }
    return {std::string(adresse), relaisPort};
  }

  // The signed 32-bit little-endian value at `stelle`, or -1 when fewer than four bytes remain there.
  static std::int32_t le32(BytesSicht daten, std::size_t stelle) {
    if (stelle > daten.size() || daten.size() - stelle < 4) return -1;
    const std::uint32_t wert = std::uint32_t{daten[stelle]} | std::uint32_t{daten[stelle + 1]} << 8 |
                               std::uint32_t{daten[stelle + 2]} << 16 | std::uint32_t{daten[stelle + 3]} << 24;
    return static_cast<std::int32_t>(wert);
  }
  // Writes `wert` little-endian into the first four bytes of `ziel`, which must have them.
  static void le32Schreiben(std::span<std::uint8_t> ziel, std::uint32_t wert) {
    for (std::size_t i = 0; i < 4; ++i) ziel[i] = static_cast<std::uint8_t>(wert >> (8 * i));
  }
};

}  // namespace vyn
