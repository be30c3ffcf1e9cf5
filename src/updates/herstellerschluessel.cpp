#include "updates/herstellerschluessel.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <string>

#include "basis/base64.h"

namespace vyn {

namespace {

// The DER AlgorithmIdentifier of rsaEncryption (1.2.840.113549.1.1.1) with NULL parameters.
constexpr std::array<std::uint8_t, 15> rsaKennung = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                                      0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};

// The base64 text of the key: between the PEM lines when there are any, without line breaks, tabs
// and blanks.
std::string basis64Text(std::string_view text) {
  constexpr std::string_view anfang = "-----BEGIN ";
  if (const auto a = text.find(anfang); a != std::string_view::npos) {
    const auto zeilenende = text.find('\n', a);
    const auto ende = text.find("-----END ", a);
    if (zeilenende == std::string_view::npos || ende == std::string_view::npos || ende < zeilenende) return {};
    text = text.substr(zeilenende + 1, ende - zeilenende - 1);
  }
  std::string rein;
  for (const char z : text) {
    if (z != '\n' && z != '\r' && z != '\t' && z != ' ') rein.push_back(z);
  }
  return rein;
}

// The PKCS#1 key inside a SubjectPublicKeyInfo, or the bytes as they are when they are no such
// wrapper; nothing when the wrapper's header runs past the end.
std::optional<BytesSicht> rsaSchluesselBytes(BytesSicht der) {
  const auto treffer = std::search(der.begin(), der.end(), rsaKennung.begin(), rsaKennung.end());
  if (treffer == der.end()) return der;
  std::size_t stelle = static_cast<std::size_t>(treffer - der.begin()) + rsaKennung.size();
  if (stelle >= der.size() || der[stelle] != 0x03) return der;
  ++stelle;  // the BIT STRING tag
  if (stelle >= der.size()) return std::nullopt;
  const std::uint8_t laenge = der[stelle++];
  if (laenge & 0x80) stelle += laenge & 0x7F;  // a long length's bytes; their value is not needed
  ++stelle;                                    // the count of unused bits
  if (stelle >= der.size()) return std::nullopt;
  return der.subspan(stelle);
}

}  // namespace

std::shared_ptr<const Herstellerschluessel> Herstellerschluessel::lesen(std::string_view text) {
  const auto der = Base64::dekodieren(basis64Text(text));
  if (!der || der->empty()) return nullptr;
  const auto schluessel = rsaSchluesselBytes(*der);
  if (!schluessel) return nullptr;
  const unsigned char* zeiger = schluessel->data();
  EVP_PKEY* pkey = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &zeiger, static_cast<long>(schluessel->size()));
  if (!pkey) return nullptr;
  // The whole of the bytes must be the key, and the key exactly of the maker's size.
  if (zeiger != schluessel->data() + schluessel->size() || EVP_PKEY_get_bits(pkey) != 2048) {
    EVP_PKEY_free(pkey);
    return nullptr;
  }
  return std::shared_ptr<const Herstellerschluessel>(new Herstellerschluessel(pkey));
}

Herstellerschluessel::~Herstellerschluessel() { EVP_PKEY_free(schluessel_); }

bool Herstellerschluessel::prueft(std::string_view daten, std::string_view signatur) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, schluessel_) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signatur.data()), signatur.size(),
                          reinterpret_cast<const unsigned char*>(daten.data()), daten.size()) == 1;
}

bool signaturGueltig(const Herstellerschluessel* schluessel, std::string_view nutzlast,
                     std::string_view signaturBase64) {
  const auto signatur = Base64::dekodieren(signaturBase64);
  if (!signatur || !schluessel) return false;
  return schluessel->prueft(nutzlast, std::string_view(reinterpret_cast<const char*>(signatur->data()),
                                                       signatur->size()));
}

}  // namespace vyn
