// Posts synthetic pointer, wheel and key events on this desktop, as if a person used its mouse and
// keyboard. One injector per host session, with a connection of its own; the session's receive thread
// posts, the session thread releases at the end. Implementations serialise their calls, so any thread
// may call any operation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "plattform/tastenbelegung.h"

namespace vyn {

class Eingeber {
 public:
  struct Punkt {
    int x = 0;
    int y = 0;
    bool operator==(const Punkt&) const = default;
  };

  // The mouse events of the helper's model. Dragging is moving with a button held; presses and
  // releases happen at their point.
  enum class Maus {
    bewegt,
    linksGezogen,
    rechtsGezogen,
    mitteGezogen,
    linksRunter,
    linksHoch,
    rechtsRunter,
    rechtsHoch,
    mitteRunter,
    mitteHoch,
  };

  // Modifier flags: they hold for every event posted after `flaggen` until the next `flaggen`.
  using Flaggen = std::uint64_t;
  static constexpr Flaggen umschalt = 0x20000;  // Shift
  static constexpr Flaggen control = 0x40000;   // the helper host's Control key
  static constexpr Flaggen wahl = 0x80000;      // Option
  static constexpr Flaggen befehl = 0x100000;   // Command
  // The right Option key on its own: the key that reaches a layout's third level (AltGr), so "@" or
  // "€" typed with it on the helper's side arrive as those characters on a host with the same layout.
  static constexpr Flaggen wahlRechts = 0x200000;

  virtual ~Eingeber() = default;

  // `ort` in pixels of the desktop's global space. `klickZahl` is the click count of a left-button
  // sequence (1 to 3); where the platform has no such field it is only informative.
  virtual void maus(Maus art, Punkt ort, int klickZahl) = 0;
  // Wheel notches where the pointer is: positive scrolls up, negative down.
  virtual void rad(int rasten) = 0;
  // A key by its XKB key name, which names a physical position ("AC01" is the key right of Caps Lock).
  // Names the keyboard does not have are ignored.
  virtual void taste(std::string_view name, bool runter) = 0;
  virtual void flaggen(Flaggen flaggen) = 0;
  // Where the pointer is now; nothing when it cannot be read.
  virtual std::optional<Punkt> zeiger() = 0;
  // Grows with every change of the display layout the injector has seen, so its user knows when
  // display bounds it keeps are stale. Cheap: no round trip to the display server.
  virtual std::uint64_t anordnungsStand() = 0;
  // The keyboard layout the keys are typed under now; the same object for as long as the layout stays,
  // a new one once the injector has seen it change. Cheap: no round trip to the display server.
  virtual std::shared_ptr<const Tastenbelegung> belegung() = 0;
};

}  // namespace vyn
