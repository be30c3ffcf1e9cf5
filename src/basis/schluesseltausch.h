// The ephemeral P-256 key exchange of one login and the derivation of the two direction keys of the
// encrypted peer connection. Host and helper both call `ableiten` with g = the host's public key and
// h = the helper's, so both get the same pair; the host then sends with `hostZuHelfer` and reads with
// `helferZuHost`, the helper the other way round.
//
// Threads: one object belongs to the one thread that runs its handshake; it lives as long as that
// handshake and its key is never stored.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "basis/bytes.h"
#include "basis/siegel.h"

struct evp_pkey_st;

namespace vyn {

// The HKDF labels of the two directions: constants of the peer protocol that both sides must share.
inline constexpr std::string_view etikettHostZuHelfer = "VYNR Schluessel Host zu Helfer";
inline constexpr std::string_view etikettHelferZuHost = "VYNR Schluessel Helfer zu Host";
static_assert(etikettHostZuHelfer.size() == 30 && etikettHelferZuHost.size() == 30);

struct Schluesselpaar {
  Schluessel hostZuHelfer;
  Schluessel helferZuHost;
};

class Schluesseltausch final {
 public:
  // Length of a public key on the wire: DER SubjectPublicKeyInfo of a named-curve P-256 point in
  // uncompressed form. No other form is accepted from a peer.
  static constexpr std::size_t derLaenge = 91;

  // A fresh random key.
  Schluesseltausch();
  // A fixed private key (32-byte big-endian scalar, shorter ones are padded), for known-answer tests;
  // nothing when it is no valid P-256 private key.
  static std::optional<Schluesseltausch> ausSkalar(BytesSicht skalar);

  ~Schluesseltausch();
  Schluesseltausch(Schluesseltausch&&) noexcept;
  Schluesseltausch& operator=(Schluesseltausch&&) noexcept;

  // This side's public key in its wire form (`derLaenge` bytes).
  Bytes oeffentlich() const;

  // ECDH with the peer's key `andere`, SHA-256 of the shared secret as key material, HKDF-SHA256 with
  // the salt `zufall` + `g` + `h` and one label per direction. Nothing when `andere` is not exactly the
  // wire form of a valid P-256 point or the agreement fails.
  std::optional<Schluesselpaar> ableiten(BytesSicht andere, BytesSicht zufall, BytesSicht g, BytesSicht h) const;

 private:
  struct PkeyLoeschen {
    void operator()(evp_pkey_st* schluessel) const;
  };
  explicit Schluesseltausch(std::unique_ptr<evp_pkey_st, PkeyLoeschen> privat);

  std::unique_ptr<evp_pkey_st, PkeyLoeschen> privat_;
};

}  // namespace vyn
