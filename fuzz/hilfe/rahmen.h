// The peer frames as the far end writes and reads them, built here on their own so that a fault in the
// connection's framing is not hidden by shared code: plain (type, 4-byte little-endian length,
// payload) and sealed (4-byte length, then type and payload sealed with AES-256-GCM under the frame
// counter's nonce, then the tag).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "basis/bytes.h"
#include "basis/siegel.h"
#include "gegenstelle.h"

namespace vyn::fuzz {

struct Rahmen {
  std::uint8_t art = 0;
  Bytes inhalt;
};

Bytes klarRahmen(std::uint8_t art, BytesSicht inhalt);
Bytes siegelRahmen(Siegel& siegel, std::uint64_t zaehler, std::uint8_t art, BytesSicht inhalt);
// The 4-byte little-endian length at the start of `vier` (which holds at least four bytes).
std::size_t le32(BytesSicht vier);
// The plain frames at the start of `daten`, as far as they are complete.
std::vector<Rahmen> klarZerlegen(BytesSicht daten);

// The next plain frame the code under test writes to `g`, from byte `gelesen` of all it wrote, which
// then moves past it. Nothing when no frame head comes; once a head has come, its whole frame must
// follow (the code writes a frame at once).
std::optional<Rahmen> naechsterKlarRahmen(Gegenstelle& g, std::size_t& gelesen);

}  // namespace vyn::fuzz
