// The login proof, apart from the other hashes because its password rule needs ICU: the relay
// server, which builds without ICU, links the rest.
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string>
#include <vector>

#include "basis/krypto.h"

namespace vyn {

namespace {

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

Bytes Krypto::nachweis(std::string_view passwort, BytesSicht zufall, std::optional<BytesSicht> hostSchluessel,
                       std::optional<BytesSicht> helferSchluessel) {
  const auto schluessel = anmeldeSchluessel(passwort);
  if (hostSchluessel && helferSchluessel) return hmac(alsBytes(schluessel), {zufall, *hostSchluessel, *helferSchluessel});
  return hmac(alsBytes(schluessel), {zufall});
}

}  // namespace vyn
