// Plain TCP connections and the TCP listener of the Linux network seam. A connection is either made
// here (`TcpTransport(host, port)`, connected by `starten`) or handed over by the listener, already
// connected. Threads as for every `Transport`: one reader, one writer, `schliessen` from anywhere.
#pragma once

#include <memory>
#include <string>

#include "plattform/linux/sockel.h"
#include "plattform/transport.h"

namespace vyn {

class TcpTransport final : public Transport {
 public:
  TcpTransport(std::string host, std::uint16_t port);
  // An accepted connection, ready at once.
  explicit TcpTransport(int fd);

  bool starten(Zeitpunkt frist) override;
  std::size_t lesen(std::span<std::uint8_t> ziel, std::optional<Zeitpunkt> frist) override;
  bool schreiben(std::span<const std::uint8_t> daten, Zeitpunkt frist) override;
  bool schreibenAlle(std::span<const std::span<const std::uint8_t>> teile, Zeitpunkt frist) override;
  void schliessen() override;
  bool beendet() override { return sockel_.beendet(); }
  std::string gegenstelle() const override;

  // The socket, for tests that check its options.
  int deskriptor() const { return sockel_.fd(); }

 private:
  Sockel sockel_;
  std::string host_;
  std::uint16_t port_ = 0;
  bool verbunden_ = false;
};

// Listens for TCP connections; `annehmen` from one thread, `schliessen` from any.
class TcpLauscher final : public Lauscher {
 public:
  // Nothing when the address cannot be bound.
  static std::unique_ptr<TcpLauscher> oeffnen(const std::string& adresse, std::uint16_t port);
  // Takes over a bound, listening, non-blocking socket.
  TcpLauscher(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
  ~TcpLauscher() override;

  std::uint16_t port() const override { return port_; }
  std::unique_ptr<Transport> annehmen(std::optional<Zeitpunkt> frist) override;
  void schliessen() override;

 private:
  int fd_;
  std::uint16_t port_;
  std::atomic<bool> geschlossen_{false};
};

}  // namespace vyn
