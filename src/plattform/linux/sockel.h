// One TCP socket as the TCP and TLS connections share it: connecting with name resolution under one
// time limit, waiting for readiness, and the close that wakes every blocked call. The descriptor is
// opened close-on-exec and non-blocking and is closed only by the destructor, so a call that wakes from
// `schliessen` never meets a descriptor number that something else has reused.
//
// Threads: `verbinden` runs on the starting thread; afterwards a reader and a writer wait with `warten`
// at the same time; `schliessen` may come from any thread.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plattform/uhr.h"

namespace vyn {

// One resolved address of the other side.
struct Adresse {
  sockaddr_storage roh{};
  socklen_t laenge = 0;
};

struct Aufloesung;

class Sockel final {
 public:
  using Zeitpunkt = Uhr::Zeitpunkt;

  Sockel() = default;
  // An accepted, connected socket; it gets no-delay here.
  explicit Sockel(int fd);
  ~Sockel();
  Sockel(const Sockel&) = delete;
  Sockel& operator=(const Sockel&) = delete;

  // Resolves `host` and connects until `frist`. A refused or unreachable attempt is no failure yet:
  // the attempts repeat until `frist`, because the other side may still be coming up.
  bool verbinden(const std::string& host, std::uint16_t port, Zeitpunkt frist, bool keepAlive);
  // Waits until the socket is ready for `ereignis` (POLLIN or POLLOUT), or has an error or hang-up;
  // false at `frist` or after `schliessen`.
  bool warten(short ereignis, std::optional<Zeitpunkt> frist) const;
  void schliessen();
  bool geschlossen() const { return geschlossen_.load(); }
  // Closed here, or the other side has shut down its sending or reset the connection; never blocks
  // and takes no bytes.
  bool beendet() const;
  int fd() const { return fd_; }

 private:
  // The addresses of `host`; none when it does not resolve before `frist` or the socket is closed.
  std::vector<Adresse> aufloesen(const std::string& host, std::uint16_t port, Zeitpunkt frist);
  bool versuchen(const Adresse& adresse, Zeitpunkt frist, bool keepAlive);
  void verwerfen();

  mutable std::mutex sperre_;
  std::condition_variable pause_;
  int fd_ = -1;
  std::atomic<bool> geschlossen_{false};
  std::shared_ptr<Aufloesung> aufloesung_;
};

// What is left of the time until `frist` on the installed clock (zero when it has passed).
Uhr::Dauer restzeit(Uhr::Zeitpunkt frist);
// Waits with poll until `fd` is ready for `ereignis`, has an error or hang-up; false at `frist`, when
// `geschlossen` is set, or on a poll error.
bool warteAuf(int fd, short ereignis, std::optional<Uhr::Zeitpunkt> frist, const std::atomic<bool>& geschlossen);

}  // namespace vyn
