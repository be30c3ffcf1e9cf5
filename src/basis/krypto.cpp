#include "basis/krypto.h"

#include <openssl/crypto.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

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

// The password as the proof's key: white space and line breaks trimmed at both ends, then every code
// point lower-cased on its own with the full Unicode mapping and no language or context rules (a
// word-final capital sigma becomes a plain small sigma), so both sides get the same bytes whatever
// their locale. Bytes that are no UTF-8 count as U+FFFD.
std::string anmeldeSchluessel(std::string_view passwort) {
  std::vector<UChar32> zeichen;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(passwort.data());
  const auto laenge = static_cast<std::int32_t>(passwort.size());
  for (std::int32_t i = 0; i < laenge;) {
    UChar32 c;
    U8_NEXT(bytes, i, laenge, c);
    zeichen.push_back(c < 0 ? 0xFFFD : c);
  }
  auto anfang = zeichen.begin();
  auto ende = zeichen.end();
  while (anfang != ende && u_isUWhiteSpace(*anfang)) ++anfang;
  while (ende != anfang && u_isUWhiteSpace(*(ende - 1))) --ende;

  std::string schluessel;
  for (auto it = anfang; it != ende; ++it) {
    UChar ein[2];
    std::int32_t einLaenge = 0;
    UBool fehler = false;
    U16_APPEND(ein, einLaenge, 2, *it, fehler);
    // A full lower-case mapping yields at most three code points.
    UChar aus[8];
    UErrorCode status = U_ZERO_ERROR;
    const auto ausLaenge = u_strToLower(aus, 8, ein, einLaenge, "", &status);
    if (U_FAILURE(status) || fehler) continue;
    for (std::int32_t j = 0; j < ausLaenge;) {
      UChar32 c;
      U16_NEXT(aus, j, ausLaenge, c);
      std::uint8_t utf8[U8_MAX_LENGTH];
      std::int32_t n = 0;
      U8_APPEND_UNSAFE(utf8, n, c);
      schluessel.append(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(n));
    }
  }
  return schluessel;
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

Bytes Krypto::nachweis(std::string_view passwort, BytesSicht zufall, std::optional<BytesSicht> hostSchluessel,
                       std::optional<BytesSicht> helferSchluessel) {
  const auto schluessel = anmeldeSchluessel(passwort);
  if (hostSchluessel && helferSchluessel) return hmac(alsBytes(schluessel), {zufall, *hostSchluessel, *helferSchluessel});
  return hmac(alsBytes(schluessel), {zufall});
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
