// The maker's RSA public key, with which the maker's web server signs its update records, and the one
// check of such a signature. The key is read from text as the build setting holds it: PEM, or the bare
// base64 lines of its DER form; what counts is the RSA key inside (the SubjectPublicKeyInfo's bit
// string, or the PKCS#1 key itself). Only a 2048-bit RSA key is a key here. Immutable once read; any
// thread.
#pragma once

#include <memory>
#include <string_view>

struct evp_pkey_st;

namespace vyn {

class Herstellerschluessel final {
 public:
  // Nothing when the text holds no usable 2048-bit RSA public key.
  static std::shared_ptr<const Herstellerschluessel> lesen(std::string_view text);

  ~Herstellerschluessel();
  Herstellerschluessel(const Herstellerschluessel&) = delete;
  Herstellerschluessel& operator=(const Herstellerschluessel&) = delete;

  // Whether `signatur` is the RSASSA-PKCS1-v1_5 SHA-256 signature of `daten` under this key.
  bool prueft(std::string_view daten, std::string_view signatur) const;

 private:
  explicit Herstellerschluessel(evp_pkey_st* schluessel) : schluessel_(schluessel) {}
  evp_pkey_st* schluessel_;
};

// Whether `signaturBase64` (strict standard base64) is the maker's signature over the UTF-8 bytes of
// `nutzlast`; false without a key. The update record and the main window's "beglaubigt" both ask it.
bool signaturGueltig(const Herstellerschluessel* schluessel, std::string_view nutzlast,
                     std::string_view signaturBase64);

}  // namespace vyn
