// A certificate authority made at run time and a TLS server on loopback whose certificate it signs, for
// the tests of TLS channels. The server serves one connection on its own thread.
#pragma once

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vyn::test {

struct X509Loeschen {
  void operator()(X509* z) const { X509_free(z); }
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

struct Ausweis {
  std::unique_ptr<X509, X509Loeschen> zertifikat;
  std::unique_ptr<EVP_PKEY, X509Loeschen> schluessel;
};

class TestCA final {
 public:
  explicit TestCA(const std::string& name = "VYN Test-CA");

  // The CA's certificate as a PEM file in the test folder.
  std::filesystem::path pemDatei() const { return pem_; }
  // A server certificate for these names; a name that is an IPv4 or IPv6 address becomes an IP entry.
  Ausweis ausstellen(const std::vector<std::string>& namen) const;

 private:
  Ausweis ca_;
  std::filesystem::path pem_;
};

class TlsTestServer final {
 public:
  // Listens on 127.0.0.1; the first connection is shaken hands with `ausweis` and handed to `ablauf`
  // (blocking socket) on the server thread.
  TlsTestServer(const Ausweis& ausweis, std::function<void(SSL*)> ablauf);
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  std::uint16_t port() const { return port_; }
  // Waits for the server thread; then tells whether the handshake succeeded.
  bool handschlagGelungen();

 private:
  int lauscher_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> gelungen_{false};
  std::thread faden_;
};

// Reads exactly `anzahl` bytes from a blocking TLS connection; fewer when it ends.
std::vector<std::uint8_t> tlsLesen(SSL* ssl, std::size_t anzahl);
bool tlsSchreiben(SSL* ssl, const void* daten, std::size_t anzahl);

}  // namespace vyn::test
