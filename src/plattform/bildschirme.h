// The displays of this desktop, main display first. Capture, the session hello and the input mapping
// share this one model, so a display number means the same thing to all three. Any thread may ask.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plattform/ablage.h"

namespace vyn {

struct Bildschirm {
  // Stays the same while the display exists, across mode and layout changes.
  std::uint32_t id = 0;
  // Position and size in pixels in the desktop's global space (origin top-left of the root window).
  int x = 0;
  int y = 0;
  int breite = 0;
  int hoehe = 0;
  bool haupt = false;
  std::string name;

  bool operator==(const Bildschirm&) const = default;
};

class Bildschirme {
 public:
  static constexpr const char* dienstName = "Bildschirme";
  virtual ~Bildschirme() = default;

  // The current displays, main display first; empty when they cannot be read.
  virtual std::vector<Bildschirm> liste() = 0;

  // The display with that ID as it is now.
  std::optional<Bildschirm> finden(std::uint32_t id);

  // Marks the main display and moves it to the front, keeping the others' order: the one flagged as
  // primary, else the one at (0, 0), else the first.
  static std::vector<Bildschirm> hauptZuerst(std::vector<Bildschirm> bildschirme);

  static Bildschirme& gemeinsam() { return Ablage<Bildschirme>::gemeinsam(); }
  static std::shared_ptr<Bildschirme> einsetzen(std::shared_ptr<Bildschirme> b) {
    return Ablage<Bildschirme>::einsetzen(std::move(b));
  }
};

// A fixed list, for tests and for code that must not touch a display.
std::shared_ptr<Bildschirme> festeBildschirme(std::vector<Bildschirm> bildschirme);

}  // namespace vyn
