// The network seam under the byte channel: one connection (`Transport`), a TCP listener (`Lauscher`)
// and the service that makes them (`Netzzugang`). The Linux implementation speaks TCP and TLS over
// POSIX sockets; tests use an in-memory pair. Time limits are points on the `Uhr`: the socket
// implementations wait in real time and so belong with the system clock, the in-memory pair waits on
// whatever clock is installed.
//
// Threads: a connection is started by one thread; afterwards one thread may read while another writes.
// `schliessen` may come from any thread at any time and wakes every blocked call; the socket itself is
// released only when the object is destroyed, so a woken call never touches a reused descriptor.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "plattform/ablage.h"
#include "plattform/uhr.h"

namespace vyn {

class Transport {
 public:
  using Zeitpunkt = Uhr::Zeitpunkt;

  virtual ~Transport() = default;

  // Connects (and shakes hands, for TLS) until `frist`; an accepted connection is ready at once.
  [[nodiscard]] virtual bool starten(Zeitpunkt frist) = 0;
  // Blocks until some bytes are there and puts up to `ziel.size()` of them into `ziel`. Gives their
  // number, or 0 at the end of the stream, on an error, at `frist` or after `schliessen`.
  virtual std::size_t lesen(std::span<std::uint8_t> ziel, std::optional<Zeitpunkt> frist) = 0;
  // Hands all of `daten` to the connection; false on an error, at `frist` or after `schliessen`.
  [[nodiscard]] virtual bool schreiben(std::span<const std::uint8_t> daten, Zeitpunkt frist) = 0;
  // Hands all of `teile` to the connection in their order; false as for `schreiben`. A connection that
  // can gathers them into one write, so a few frames cost one system call instead of one each.
  [[nodiscard]] virtual bool schreibenAlle(std::span<const std::span<const std::uint8_t>> teile, Zeitpunkt frist) {
    for (const auto teil : teile) {
      if (!schreiben(teil, frist)) return false;
    }
    return true;
  }
  // Ends both directions and wakes every blocked call. Safe to call more than once.
  virtual void schliessen() = 0;
  // Whether the connection has ended: the other side closed or reset it, or `schliessen` was called.
  // Bytes waiting to be read do not count, none are taken, and it never blocks, so the thread that
  // waits for the local user while the other side waits for the answer can look in on it. A transport
  // that cannot tell answers false.
  virtual bool beendet() { return false; }
  // The other side's network address as the log shows it ("192.0.2.7:51234", "[2001:db8::1]:51234");
  // empty where there is none to tell (a pipe in memory). Any thread.
  virtual std::string gegenstelle() const { return {}; }
};

class Lauscher {
 public:
  using Zeitpunkt = Uhr::Zeitpunkt;

  virtual ~Lauscher() = default;

  virtual std::uint16_t port() const = 0;
  // The next incoming connection, ready to use; nothing at `frist` or after `schliessen`.
  virtual std::unique_ptr<Transport> annehmen(std::optional<Zeitpunkt> frist) = 0;
  // Stops listening and wakes a blocked `annehmen`.
  virtual void schliessen() = 0;
};

class Netzzugang {
 public:
  static constexpr const char* dienstName = "Netzzugang";

  virtual ~Netzzugang() = default;

  // A plain TCP connection with no-delay, not yet started.
  virtual std::unique_ptr<Transport> tcp(const std::string& host, std::uint16_t port) = 0;
  // TLS over TCP with no-delay and keep-alive, not yet started. The server's chain is checked against
  // the system's trust store and `zusatzCA` (a PEM file, for self-hosted servers), its name against
  // `host`.
  virtual std::unique_ptr<Transport> tls(const std::string& host, std::uint16_t port,
                                         const std::optional<std::filesystem::path>& zusatzCA) = 0;
  // Listens on `adresse` (empty: every interface) and `port` (0: a free one); nothing when that fails.
  virtual std::unique_ptr<Lauscher> lauschen(const std::string& adresse, std::uint16_t port) = 0;

  static Netzzugang& gemeinsam() { return Ablage<Netzzugang>::gemeinsam(); }
  static std::shared_ptr<Netzzugang> einsetzen(std::shared_ptr<Netzzugang> zugang) {
    return Ablage<Netzzugang>::einsetzen(std::move(zugang));
  }
};

}  // namespace vyn
