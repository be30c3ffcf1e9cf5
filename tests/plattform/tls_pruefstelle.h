// The one test certificate authority, made at run time, with what the TLS tests build on it: server
// certificates in memory or as PEM files (for `vyn-relais` and the test servers of other suites), a
// TLS server on loopback that serves one connection on its own thread, and a client context that
// trusts only the test CA. Tests and benchmarks share it.
#pragma once

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testordner.h"

namespace vyn::test {

struct X509Loeschen {
  void operator()(X509* z) const { X509_free(z); }
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

struct Ausweis {
  std::unique_ptr<X509, X509Loeschen> zertifikat;
  std::unique_ptr<EVP_PKEY, X509Loeschen> schluessel;
};

// A server's certificate files signed by a fresh test CA.
struct TestZertifikate {
  std::filesystem::path ca;          // the test CA's certificate (PEM), for clients
  std::filesystem::path zertifikat;  // the server's certificate (PEM)
  std::filesystem::path schluessel;  // its private key (PEM)
};

class TestCA final {
 public:
  // Writes the CA's certificate into `ordner`, which must exist. Throws when OpenSSL fails.
  TestCA(const std::string& name, const std::filesystem::path& ordner);
  // The same in the test process's temporary folder.
  explicit TestCA(const std::string& name = "VYN Test-CA") : TestCA(name, wurzel()) {}

  // The CA's certificate as a PEM file in the test folder.
  std::filesystem::path pemDatei() const { return pem_; }
  // A server certificate for these names; a name that is an IPv4 or IPv6 address becomes an IP entry.
  Ausweis ausstellen(const std::vector<std::string>& namen) const;
  // The same, written as "<stamm>.pem" and "<stamm>.key" into `ordner`; with `pemDatei` as `ca`.
  TestZertifikate dateienAusstellen(const std::vector<std::string>& namen, const std::filesystem::path& ordner,
                                    const std::string& stamm) const;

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

// A fresh CA and a certificate for "localhost" and 127.0.0.1 as files in `ordner` (made when missing):
// "ca.pem", "relais.pem", "relais.key". Nothing on failure.
std::optional<TestZertifikate> testZertifikateErzeugen(const std::filesystem::path& ordner);

// A client context that verifies its peer against the given CA file only (TLS 1.2 or later).
std::shared_ptr<SSL_CTX> klientKontext(const std::filesystem::path& ca);

// Reads exactly `anzahl` bytes from a blocking TLS connection; fewer when it ends.
std::vector<std::uint8_t> tlsLesen(SSL* ssl, std::size_t anzahl);
bool tlsSchreiben(SSL* ssl, const void* daten, std::size_t anzahl);

}  // namespace vyn::test
