// Audio of one peer connection: plays the other side's microphone and records this desktop's
// microphone, both in the wire format (signed 16-bit little-endian PCM, mono, 16,000 Hz). It knows
// nothing of connections or messages and applies no volume of its own.
// `abspielen` runs on the owner's receive thread, `mikroStarten`/`mikroStoppen` on whichever thread
// switches the microphone, `ende` on the thread that ends the connection; all of them take `sperre`.
// Recorded chunks reach the owner's callback on the sound system's thread, which never takes `sperre`,
// so stopping (which waits for a running block to finish) cannot deadlock with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "basis/bytes.h"
#include "plattform/tonsystem.h"

namespace vyn {

class Ton final {
 public:
  using Empfaenger = std::function<void(Bytes)>;

  // `Ton.format`: what the playback stream plays and what the microphone records; the sound system
  // converts the microphone's own rate to it with its own resampler.
  struct Format {
    std::uint32_t rate;
    int kanaele;
  };
  static constexpr Format format{16'000, 1};
  // Frames of one microphone block, the unit of sending: the length of a 4096-frame block of a 48 kHz
  // microphone (about 85 ms), which is what peers are used to get.
  static constexpr std::size_t blockFrames = 1365;

  // Uses the installed sound system.
  Ton();
  explicit Ton(std::shared_ptr<TonSystem> system);
  // Ends playback and capture.
  ~Ton();
  Ton(const Ton&) = delete;
  Ton& operator=(const Ton&) = delete;

  // Plays one chunk of wire samples after those before. Never fails towards the caller: a playback
  // that does not start is logged and tried again with the next chunk.
  void abspielen(BytesSicht daten);
  // Asks the sound system whether the microphone may be used; `antwort` runs once, on any thread,
  // possibly before this returns. Without a sound system the answer is yes: starting will tell.
  void zugangAnfragen(std::function<void(bool erlaubt)> antwort);
  // Starts the microphone (a running one is stopped first); `rueckruf` then gets one chunk of wire
  // samples per microphone block, on the sound system's thread. False when it cannot start, also when
  // the capture would not be in the wire's rate.
  bool mikroStarten(Empfaenger rueckruf);
  void mikroStoppen();
  // Stops the microphone, then playback. The object can be used again afterwards.
  void ende();

  // The wire conversions. Playback: each complete little-endian sample ÷ 32768, a trailing odd byte
  // ignored. Capture: limited to −1 … 1, × 32767, truncated toward zero; 32767 for x ≥ 1 or NaN.
  static std::vector<float> alsProben(BytesSicht pcm);
  static std::int16_t alsPcmProbe(float x);
  static Bytes alsPcm(std::span<const float> proben);

 private:
  void stoppenGesperrt();

  std::shared_ptr<TonSystem> system_;
  std::unique_ptr<TonWiedergabe> wiedergabe_;
  std::unique_ptr<TonAufnahme> aufnahme_;
  std::mutex sperre_;
};

}  // namespace vyn
