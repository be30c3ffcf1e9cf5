// A 2048-bit RSA key pair made at run time, standing in for the maker's: its public half as the build
// setting holds it (PEM), and signatures as the maker's web server sends them (base64 of
// RSASSA-PKCS1-v1_5 over SHA-256). Immutable once made; any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct evp_pkey_st;

namespace vyn::fuzz {

class Schluesselpaar final {
 public:
  Schluesselpaar();
  ~Schluesselpaar();
  Schluesselpaar(const Schluesselpaar&) = delete;
  Schluesselpaar& operator=(const Schluesselpaar&) = delete;

  std::string pem() const;
  std::string signieren(std::string_view daten) const;

 private:
  evp_pkey_st* schluessel_;
};

}  // namespace vyn::fuzz
