// A few worker threads that run pieces of work side by side for one owner, who awaits each piece by
// its ticket. A connection seals and opens its large frames here, so that AES-GCM, which runs on one
// core per frame, no longer bounds the byte rate of a file transfer: frames are sealed (or opened)
// several at a time and still written (or delivered) in their order, which the owner keeps.
//
// Usage:
//   Werkbank bank("vyn.siegel", 2);
//   const auto ticket = bank.einreihen([&rahmen] { ... });   // any thread; never blocks for long
//   bank.abwarten(ticket);                                   // the work has run; its data may go
//
// The work's data belongs to the owner, who keeps it alive until it has awaited the ticket. The threads
// start with the first work; when a thread cannot be started, the work runs at once on the caller.
// Work that no worker has taken yet when its owner awaits it runs on the owner's thread: an owner never
// sleeps while its own work waits for a worker to wake, and on a busy machine, where the workers get no
// core at once, it does the work itself instead of waiting for them. A thread with nothing to do
// sleeps until work comes; none spins.
// Threads: any thread queues and awaits; the destructor runs what is still queued, then joins, so it
// must not run on a worker (no work holds its bank's owner).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vyn {

class Werkbank final {
 public:
  using Arbeit = std::function<void()>;

  Werkbank(std::string name, unsigned faeden);
  ~Werkbank();
  Werkbank(const Werkbank&) = delete;
  Werkbank& operator=(const Werkbank&) = delete;

  std::uint64_t einreihen(Arbeit arbeit);
  // Returns once the work of `ticket` has run (at once for a ticket that has run already); runs it here
  // when no worker has taken it yet.
  void abwarten(std::uint64_t ticket);
  // Whether the work of `ticket` has run; never waits for it.
  bool erledigt(std::uint64_t ticket);

 private:
  void schleife();

  const std::string name_;
  const unsigned faeden_;
  std::mutex sperre_;
  std::condition_variable arbeitDa_;
  std::condition_variable fertig_;
  std::deque<std::pair<std::uint64_t, Arbeit>> schlange_;
  // Tickets queued or running.
  std::set<std::uint64_t> offen_;
  std::uint64_t naechstes_ = 0;
  bool ende_ = false;
  std::vector<std::thread> arbeiter_;
};

}  // namespace vyn
