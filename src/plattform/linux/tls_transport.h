// TLS over TCP to a server whose certificate chain and name are checked: against the system's trust
// store and an optional extra CA file (PEM) for self-hosted servers. There is no way to skip the check.
//
// Threads: `starten` on one thread; then one reader and one writer at the same time, `schliessen` from
// any thread. The TLS object is never used by two threads at once: every call into it happens under
// one lock per connection, and the waits for the socket happen outside it (the socket is non-blocking),
// so a reader waiting for data never holds up the writer.
#pragma once

#include <openssl/ssl.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "plattform/linux/sockel.h"
#include "plattform/transport.h"

namespace vyn {

class TlsTransport final : public Transport {
 public:
  TlsTransport(std::string host, std::uint16_t port, std::optional<std::filesystem::path> zusatzCA);
  ~TlsTransport() override;

  bool starten(Zeitpunkt frist) override;
  std::size_t lesen(std::span<std::uint8_t> ziel, std::optional<Zeitpunkt> frist) override;
  bool schreiben(std::span<const std::uint8_t> daten, Zeitpunkt frist) override;
  void schliessen() override;
  bool beendet() override { return sockel_.beendet(); }

 private:
  struct SslLoeschen {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
  };

  bool einrichten();
  // Waits for what the TLS object asked for after a call that could not finish; false when the
  // answer is an error or the wait ends without readiness.
  bool wartenAuf(int fehler, std::optional<Zeitpunkt> frist);

  Sockel sockel_;
  std::string host_;
  std::uint16_t port_;
  std::optional<std::filesystem::path> zusatzCA_;
  std::mutex sslSperre_;
  std::unique_ptr<SSL, SslLoeschen> ssl_;
  bool bereit_ = false;
};

}  // namespace vyn
