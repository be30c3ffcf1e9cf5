// The sound system: one playback stream and one capture stream per use, in 32-bit float mono. `Ton`
// holds the streams; it alone decides what is played and what a captured block becomes.
// Any thread may open a stream. A playback stream is written by one thread at a time (the owner
// serialises); capture blocks arrive on the sound system's own thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "plattform/ablage.h"

namespace vyn {

// A running playback stream in the playback format (float, 16,000 Hz, mono). Destroying it stops it.
class TonWiedergabe {
 public:
  virtual ~TonWiedergabe() = default;
  // Queues the samples behind everything queued before and returns at once, never waiting for the
  // sound server: what does not fit into the stream's bounded buffer is dropped. False when the
  // stream no longer plays (the server went away); the owner then starts a new one.
  virtual bool schreiben(std::span<const float> proben) = 0;
};

// An opened, not yet running capture of the default input, mono float at 16,000 Hz: the sound system
// converts the input's own rate. Destroying it stops it; once the destructor has returned no block is delivered any more, and
// a block being delivered at that moment has finished.
class TonAufnahme {
 public:
  using Block = std::function<void(std::span<const float>)>;
  virtual ~TonAufnahme() = default;
  // The rate the blocks come in (16,000 Hz); 0 when there is no usable input.
  virtual std::uint32_t rate() const = 0;
  // Installs the block handler (called on the sound system's thread with blocks of exactly
  // `blockFrames` frames) and starts the capture. False when it does not start; the handler is then
  // removed again.
  virtual bool starten(std::size_t blockFrames, Block handler) = 0;
};

class TonSystem {
 public:
  static constexpr const char* dienstName = "TonSystem";
  virtual ~TonSystem() = default;

  struct WiedergabeErgebnis {
    std::unique_ptr<TonWiedergabe> strom;
    // Why it did not start, in the sound system's words; empty on success.
    std::string fehler;
  };
  // Starts a playback stream to the default output.
  virtual WiedergabeErgebnis wiedergabeStarten() = 0;
  // Opens the capture of the default input (a microphone, never the echo of an output); nothing when
  // the sound system cannot be reached. A stream whose `rate()` is 0 has no usable input.
  virtual std::unique_ptr<TonAufnahme> aufnahmeOeffnen() = 0;
  // Asks whether this program may use the microphone, where a system asks the user; `antwort` runs
  // once, on any thread, possibly before this returns. A desktop sound server asks nobody: access is
  // granted at once.
  virtual void mikrofonZugang(std::function<void(bool erlaubt)> antwort) { antwort(true); }

  static TonSystem& gemeinsam() { return Ablage<TonSystem>::gemeinsam(); }
  static std::shared_ptr<TonSystem> teilen() { return Ablage<TonSystem>::teilen(); }
  static std::shared_ptr<TonSystem> einsetzen(std::shared_ptr<TonSystem> t) {
    return Ablage<TonSystem>::einsetzen(std::move(t));
  }
};

}  // namespace vyn
