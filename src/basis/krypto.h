// Hashes, MACs and key derivation for the device identity and the login handshake, and the ephemeral
// P-256 key exchange of one login. Free of shared state: any thread may call them; a
// `Schluesseltausch` belongs to the one thread that runs its handshake.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "basis/bytes.h"

namespace vyn {

class Krypto final {
 public:
  static Bytes sha256(BytesSicht daten);
  // HMAC-SHA256 over the blocks' concatenation; an empty key behaves as one zero byte (the same MAC).
  static Bytes hmac(BytesSicht schluessel, std::initializer_list<BytesSicht> bloecke);
  // The first `laenge` (at most 32) bytes of the single HKDF-SHA256 output block.
  static Bytes hkdf(BytesSicht material, BytesSicht salz, BytesSicht info, std::size_t laenge);
  // The login proof over the challenge, and over both public keys when both are present.
  static Bytes nachweis(std::string_view passwort, BytesSicht zufall, std::optional<BytesSicht> hostSchluessel,
                        std::optional<BytesSicht> helferSchluessel);
  static bool gleich(BytesSicht a, BytesSicht b);
  // Two upper-case hexadecimal digits per byte.
  static std::string hex(BytesSicht daten);
  static Bytes zufall(std::size_t anzahl);
  // A new random (version 4) UUID in its usual lower-case text form.
  static std::string uuid();
};

}  // namespace vyn
