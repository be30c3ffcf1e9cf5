#include "basis/krypto.h"

#include <openssl/crypto.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace vyn {

namespace {

struct MacLoeschen {
  void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};

// Fetched once and never freed, so a thread still working while the process exits finds it in place.
EVP_MAC* hmacVerfahren() {
  static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  return mac;
}

}  // namespace

Bytes Krypto::hmac(BytesSicht schluessel, std::initializer_list<BytesSicht> bloecke) {
  // An empty key is refused by the MAC implementation; one zero byte is the same key once HMAC has
  // padded it to the block size.
  static constexpr std::uint8_t nullByte = 0;
  if (schluessel.empty()) schluessel = BytesSicht(&nullByte, 1);
  Bytes ergebnis(32);
  std::unique_ptr<EVP_MAC_CTX, MacLoeschen> ctx(hmacVerfahren() ? EVP_MAC_CTX_new(hmacVerfahren()) : nullptr);
  char digest[] = "SHA256";
  const OSSL_PARAM parameter[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0), OSSL_PARAM_construct_end()};
  std::size_t laenge = 0;
  bool gut = ctx && EVP_MAC_init(ctx.get(), schluessel.data(), schluessel.size(), parameter) == 1;
  for (auto block : bloecke) gut = gut && EVP_MAC_update(ctx.get(), block.data(), block.size()) == 1;
  gut = gut && EVP_MAC_final(ctx.get(), ergebnis.data(), &laenge, ergebnis.size()) == 1 && laenge == 32;
  // The library only fails here when it is broken; a MAC that silently came out wrong would be worse.
  if (!gut) std::abort();
  return ergebnis;
}

Bytes Krypto::hkdf(BytesSicht material, BytesSicht salz, BytesSicht info, std::size_t laenge) {
  const Bytes prk = hmac(salz, {material});
  static constexpr std::uint8_t eins = 0x01;
  Bytes block = hmac(prk, {info, BytesSicht(&eins, 1)});
  block.resize(std::min<std::size_t>(laenge, block.size()));
  return block;
}

bool Krypto::gleich(BytesSicht a, BytesSicht b) {
  if (a.size() != b.size()) return false;
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Bytes Krypto::sha256(BytesSicht daten) {
  Bytes digest(32);
  unsigned int laenge = 0;
  EVP_Digest(daten.data(), daten.size(), digest.data(), &laenge, EVP_sha256(), nullptr);
  return digest;
}

std::string Krypto::hex(BytesSicht daten) {
  static constexpr char ziffern[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(daten.size() * 2);
  for (auto b : daten) {
    text += ziffern[b >> 4];
    text += ziffern[b & 0x0F];
  }
  return text;
}

Bytes Krypto::zufall(std::size_t anzahl) {
  Bytes bytes(anzahl);
  // Without random bytes no key or challenge is safe to make; going on would be worse than stopping.
  if (anzahl > 0 && RAND_bytes(bytes.data(), static_cast<int>(anzahl)) != 1) std::abort();
  return bytes;
}

std::string Krypto::uuid() {
  auto b = zufall(16);
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  static constexpr char ziffern[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += ziffern[b[i] >> 4];
    text += ziffern[b[i] & 0x0F];
  }
  return text;
}

}  // namespace vyn
