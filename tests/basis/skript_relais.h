// A relay played by the test, for the timing rules of the relay clients: installed as the network seam,
// every TLS connection the code under test opens becomes an in-memory pair, whose far end the test
// takes with `annehmen` and drives frame by frame. The code's waits run on the installed clock, so a
// `TestUhr` decides its time limits; the test's own reads wait in real time (at most 10 s), so a fault
// fails the test instead of hanging it. Frames are read and written here on their own, not with the
// code under test.
//
// Threads: the code under test calls the seam from its threads; each `Gegenstelle` belongs to the test
// thread that took it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "basis/json.h"
#include "basis/kanal.h"
#include "plattform/test/speicher_transport.h"
#include "plattform/transport.h"

namespace vyn::test {

// The 4-byte little-endian length of `n`, for frames a test writes by hand.
std::string laengenfeld(std::uint32_t n);
// A whole control frame: the length and the compact JSON text.
std::string rahmenBytes(const json& nachricht);

// The relay's end of one connection.
class Gegenstelle final {
 public:
  Gegenstelle(std::unique_ptr<Transport> transport, std::shared_ptr<Schreibventil> ventilKlient);

  // Exactly `anzahl` bytes; nothing when the client closed first or 10 s passed (then it closes).
  std::optional<std::string> bytes(std::size_t anzahl);
  // The opening bytes of a relay channel.
  bool gruss();
  // One control frame; a body that is not JSON arrives as a discarded value. Nothing when no
  // complete frame came.
  std::optional<json> rahmen();
  bool senden(const json& nachricht);
  bool roh(const std::string& bytes);
  // True when the client closes its end within 10 s; what it writes meanwhile is dropped.
  bool endet();
  void schliessen();
  // The valve of the client's writes: closed, it holds them as a relay that stops reading would.
  Schreibventil& ventilKlient() { return *ventil_; }

 private:
  std::unique_ptr<Kanal> kanal_;
  std::shared_ptr<Schreibventil> ventil_;
};

class SkriptRelais final : public Netzzugang {
 public:
  struct Versuch {
    Uhr::Zeitpunkt zeit;  // on the installed clock
    std::string host;
    std::uint16_t port;
  };

  std::unique_ptr<Transport> tcp(const std::string& host, std::uint16_t port) override;
  std::unique_ptr<Transport> tls(const std::string& host, std::uint16_t port,
                                 const std::optional<std::filesystem::path>& zusatzCA) override;
  std::unique_ptr<Lauscher> lauschen(const std::string& adresse, std::uint16_t port) override;

  // Whether connections succeed; a refused one fails at once.
  void erreichbarSetzen(bool erreichbar);
  // The next connection the code opened (in order), waiting up to 10 s.
  std::unique_ptr<Gegenstelle> annehmen();
  // Every attempt to open a TLS connection so far, refused ones included.
  std::vector<Versuch> versuche() const;
  // Waits (real time, at most 10 s) until there have been at least `anzahl` attempts.
  bool warteAufVersuche(std::size_t anzahl) const;

 private:
  mutable std::mutex sperre_;
  mutable std::condition_variable neu_;
  bool erreichbar_ = true;
  std::vector<Versuch> versuche_;
  std::deque<std::unique_ptr<Gegenstelle>> warten_;
};

}  // namespace vyn::test
