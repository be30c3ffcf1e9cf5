// The painter of the benchmarks that follow a changing screen to the helper: on a private X display it
// changes the whole screen about 60 times a second, at random moments (10 to 23 ms apart), so that no
// fixed phase between the painter and the capture decides the delay. Each frame carries a marker in the
// top left corner, its number in 16 white or black blocks and below them their inverse as a check, and
// the painter notes when it handed each frame to the X server, so whoever sees a picture of the screen
// can tell which change it shows and how long after that change it saw it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace vyn::bench {

// The marker: 16 blocks for the frame number's bits, below them 16 for the inverse.
constexpr int markeX = 16;
constexpr int markeY = 16;
constexpr int markeBlock = 24;
constexpr int markeBits = 16;
// The part of a picture (from its top left corner) that holds the marker with its grey frame.
constexpr int markeBreite = markeX + markeBits * markeBlock + 8;
constexpr int markeHoehe = markeY + 2 * markeBlock + 8;

inline std::int64_t nanos(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

class Maler final {
 public:
  // Starts painting the whole screen of `anzeige` (its size `breite` × `hoehe`) on a thread of its own.
  Maler(std::string anzeige, int breite, int hoehe);
  ~Maler();
  Maler(const Maler&) = delete;
  Maler& operator=(const Maler&) = delete;

  // The first frame is on the screen.
  bool bereit() const { return bereit_; }
  // When the frame with that number (modulo 2^16) was handed to the X server, in ns of the steady
  // clock; 0 when not yet.
  std::int64_t gemalt(std::uint32_t nr) const {
    return (*gemalt_)[nr % gemalt_->size()].load(std::memory_order_acquire);
  }

 private:
  void laufen();

  const std::string anzeige_;
  const int breite_;
  const int hoehe_;
  // By frame number modulo 2^16; on the heap, as it is half a megabyte.
  const std::unique_ptr<std::array<std::atomic<std::int64_t>, 1 << markeBits>> gemalt_ =
      std::make_unique<std::array<std::atomic<std::int64_t>, 1 << markeBits>>();
  std::atomic<bool> halt_{false};
  std::atomic<bool> bereit_{false};
  std::thread faden_;
};

// The frame number a picture shows, or nothing when the marker cannot be read with certainty.
// `hell(x, y)` gives the brightness (0 to 255) of the picture's pixel at x, y, counted from its top left
// corner; only pixels inside `markeBreite` × `markeHoehe` are asked for.
template <class Hell>
std::optional<std::uint32_t> markeLesen(Hell hell) {
  auto mittel = [&](int x, int y) {
    int summe = 0;
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) summe += hell(x + dx, y + dy);
    }
    return summe / 25;
  };
  std::uint32_t nr = 0;
  for (int i = 0; i < markeBits; ++i) {
    const int x = markeX + i * markeBlock + markeBlock / 2;
    const int oben = mittel(x, markeY + markeBlock / 2);
    const int unten = mittel(x, markeY + markeBlock + markeBlock / 2);
    // A bit counts only when its block and the inverse block below clearly disagree.
    if (std::abs(oben - unten) < 96) return std::nullopt;
    if (oben > unten) nr |= 1u << i;
  }
  return nr;
}

}  // namespace vyn::bench
