// One network connection with a blocking interface: start it, read exactly n bytes, write a block, each
// under a time limit. Three kinds exist: a plain TCP connection made by the helper side (`tcp`), a
// connection accepted by the LAN listener (made from the listener's transport), and a TLS connection
// to the relay server (`zumServer`). Every failing operation closes the channel before it returns, and
// a closed channel stays closed; failures are nothing or false, never an exception or a log line.
//
// Threads: worker threads only, never the main thread. One thread may read while another writes;
// `schliessen`, `offen` and `beendet` may be called from any thread, and `schliessen` wakes a blocked read or
// write at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "basis/bytes.h"
#include "plattform/transport.h"
#include "plattform/uhr.h"

namespace vyn {

class Kanal final {
 public:
  using Dauer = Uhr::Dauer;

  // Limits that belong to the channel itself.
  static constexpr Dauer schreibFrist = std::chrono::seconds(30);
  static constexpr Dauer serverStartFrist = std::chrono::seconds(12);
  // The four bytes that open every relay channel.
  static constexpr std::string_view serverGruss = "VYNR";

  // Takes over a connection that is not started yet (or one the listener accepted).
  explicit Kanal(std::unique_ptr<Transport> verbindung);
  ~Kanal();
  Kanal(const Kanal&) = delete;
  Kanal& operator=(const Kanal&) = delete;

  // Starts the connection and waits until it is ready. A refused or unreachable connection is not a
  // failure at once: it keeps being tried until `zeit` has passed, then the result is false.
  [[nodiscard]] bool starten(Dauer zeit);
  // Exactly `anzahl` bytes. `zeit` bounds the whole read: bytes that come after it are too late even
  // when the first ones came at once. Nothing on time-out, end of stream, error or a closed channel.
  // Zero bytes are always there, even on a closed channel.
  std::optional<Bytes> lesen(std::size_t anzahl, std::optional<Dauer> zeit = std::nullopt);
  // The same into `daten`, which then holds exactly `anzahl` bytes: the room it has is used (a kept
  // buffer is filled without being cleared first); beyond it, it grows only as bytes come. False
  // where `lesen` gives nothing (`daten` is garbage then).
  // With `da` > 0 the first `da` bytes of `daten` are there already (`da` <= `anzahl`, `daten.size()`)
  // and only the rest is read behind them.
  [[nodiscard]] bool lesenIn(Bytes& daten, std::size_t anzahl, std::optional<Dauer> zeit = std::nullopt,
                             std::size_t da = 0);
  // Whatever the connection has, up to `ziel.size()`, but at least `mindestens` bytes (1 … the span's
  // size); gives their number, 0 where `lesen` gives nothing. `zeit` bounds the whole read.
  std::size_t lesenMindestens(std::span<std::uint8_t> ziel, std::size_t mindestens,
                              std::optional<Dauer> zeit = std::nullopt);
  // Hands all bytes to the connection within `schreibFrist`.
  [[nodiscard]] bool schreiben(BytesSicht daten);
  // All of `teile` in their order, as one write where the connection can; as `schreiben` otherwise.
  [[nodiscard]] bool schreiben(std::span<const BytesSicht> teile);
  // Safe to call more than once, from any thread.
  void schliessen();
  bool offen() const { return offen_.load(); }
  // Closed here or by the other side (see `Transport::beendet`); never blocks, takes no bytes. Any
  // thread.
  bool beendet() { return !offen() || verbindung_->beendet(); }
  // The other side's address for the log (see `Transport::gegenstelle`); any thread.
  std::string gegenstelle() const { return verbindung_->gegenstelle(); }

  // Plain TCP with no-delay, not started.
  static std::unique_ptr<Kanal> tcp(const std::string& host, std::uint16_t port);
  // TLS to the relay server at "host:port" (the relay port when none is given), started within
  // `serverStartFrist` and opened with `serverGruss`; nothing on any failure. The server's chain is
  // checked against the system's trust store and the CA file named by the user default "serverCA".
  static std::unique_ptr<Kanal> zumServer(std::string_view adresse);

 private:
  std::unique_ptr<Transport> verbindung_;
  std::atomic<bool> offen_{true};
};

}  // namespace vyn
