// AES-256-GCM as the encrypted peer frames use it: a 12-byte nonce of four zero bytes and a 64-bit
// little-endian frame counter, the 16-byte tag after the ciphertext, no associated data on the wire.
// One object per key; it keeps its cipher state between frames, so it belongs to one thread at a time
// (the sender thread seals, the reading thread opens).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

#include "basis/bytes.h"

struct evp_cipher_ctx_st;

namespace vyn {

// A 256-bit key of one direction of a peer connection.
using Schluessel = std::array<std::uint8_t, 32>;

class Siegel final {
 public:
  using Nonce = std::array<std::uint8_t, 12>;
  static constexpr std::size_t tagLaenge = 16;

  explicit Siegel(const Schluessel& schluessel);
  ~Siegel();
  Siegel(const Siegel&) = delete;
  Siegel& operator=(const Siegel&) = delete;

  // A second object with the same key and a state of its own, for another thread.
  std::unique_ptr<Siegel> zwilling() const { return std::make_unique<Siegel>(schluessel_); }

  // The nonce of the frame with this counter.
  static Nonce nonce(std::uint64_t zaehler);

  // Seals the concatenation of `klartext` into `ziel`, whose size must be the plaintext's plus
  // `tagLaenge`: the ciphertext, then the tag. `zusatz` is authenticated, not encrypted.
  [[nodiscard]] bool versiegeln(const Nonce& nonce, std::initializer_list<BytesSicht> klartext, std::span<std::uint8_t> ziel,
                  BytesSicht zusatz = {});
  // Opens the ciphertext that is the concatenation of `geheimtext` in place, against `tag`. False when
  // the tag does not verify (wrong key, changed bytes, wrong counter); the bytes are then garbage.
  [[nodiscard]] bool oeffnen(const Nonce& nonce, std::initializer_list<std::span<std::uint8_t>> geheimtext, BytesSicht tag,
               BytesSicht zusatz = {});
  // The same for `daten` = ciphertext, then tag: on success its first size - `tagLaenge` bytes are the
  // plaintext. False also when `daten` is shorter than a tag.
  [[nodiscard]] bool oeffnen(const Nonce& nonce, std::span<std::uint8_t> daten, BytesSicht zusatz = {});

 private:
  struct CtxLoeschen {
    void operator()(evp_cipher_ctx_st* ctx) const;
  };

  // Prepares the context for one frame; the key schedule is kept while the direction stays the same.
  bool beginnen(const Nonce& nonce, int verschluesseln);

  Schluessel schluessel_;
  std::unique_ptr<evp_cipher_ctx_st, CtxLoeschen> ctx_;
  int richtung_ = -1;
};

}  // namespace vyn
