#include "schluesselpaar.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "basis/base64.h"
#include "umgebung.h"

namespace vyn::fuzz {

Schluesselpaar::Schluesselpaar() : schluessel_(EVP_RSA_gen(2048)) {
  if (!schluessel_) verletzt("no RSA key");
}

Schluesselpaar::~Schluesselpaar() { EVP_PKEY_free(schluessel_); }

std::string Schluesselpaar::pem() const {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!bio || PEM_write_bio_PUBKEY(bio.get(), schluessel_) != 1) verletzt("key not written");
  char* daten = nullptr;
  const auto laenge = BIO_get_mem_data(bio.get(), &daten);
  return std::string(daten, static_cast<std::size_t>(laenge));
}

std::string Schluesselpaar::signieren(std::string_view daten) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ktx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  const auto* text = reinterpret_cast<const unsigned char*>(daten.data());
  std::size_t laenge = 0;
  if (!ktx || EVP_DigestSignInit(ktx.get(), nullptr, EVP_sha256(), nullptr, schluessel_) != 1 ||
      EVP_DigestSign(ktx.get(), nullptr, &laenge, text, daten.size()) != 1) {
    verletzt("not signed");
  }
  Bytes signatur(laenge);
  if (EVP_DigestSign(ktx.get(), signatur.data(), &laenge, text, daten.size()) != 1) verletzt("not signed");
  signatur.resize(laenge);
  return Base64::kodieren(signatur);
}

}  // namespace vyn::fuzz
