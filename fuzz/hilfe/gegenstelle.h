// A connection whose far end is the fuzz target itself. The code under test reads the bytes the target
// put in; when they are used up the target's `nachschub` runs on the reading thread and may add more
// (after looking at what the code wrote, for instance a greeting whose key it needs), or end the stream.
// Everything the code writes is kept. Nothing here waits on a clock: a read never blocks beyond
// `nachschub`, so an input can never hang on a time limit.
//
// Threads: as for every `Transport`: one reader, one writer, `schliessen` from anywhere; the target's
// side (`Gegenstelle`) from any thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "basis/bytes.h"
#include "plattform/transport.h"

namespace vyn::fuzz {

class Gegenstelle final {
 public:
  // Runs when the code has read everything put in so far; false ends the stream there.
  using Nachschub = std::function<bool(Gegenstelle&)>;

  // The transport for the code under test (to be wrapped in a `Kanal`) and the target's side of it.
  static std::pair<std::unique_ptr<Transport>, std::shared_ptr<Gegenstelle>> paar(Nachschub nachschub = {});

  void einspeisen(BytesSicht daten);
  // Waits (real time, at most 10 s) until the code has written at least `anzahl` bytes in all; the
  // bytes written so far, or nothing when the connection closed or the time ran out first.
  std::optional<Bytes> warteAufAusgang(std::size_t anzahl);
  // Everything written so far.
  Bytes ausgang();
  bool geschlossen();

 private:
  friend class GegenstellenTransport;
  explicit Gegenstelle(Nachschub nachschub) : nachschub_(std::move(nachschub)) {}

  Nachschub nachschub_;
  std::mutex sperre_;
  std::condition_variable geschrieben_;
  Bytes eingang_;
  std::size_t gelesen_ = 0;
  Bytes ausgang_;
  bool zu_ = false;
};

}  // namespace vyn::fuzz
