// The code Windows would report for a key under a given keyboard layout (its virtual-key code), the
// language of the helper's key messages. The viewer makes the codes of the keys typed into it from its
// own layout; the host inverts the same function under its own layout. So the same layout on both
// sides gives every character as typed, and letters and digits arrive as typed whatever the layouts.
//
// Letters go by the letter a key gives on its own, digits by the digit row; the keys between the letters
// by the character they give, as the US and German layouts code them; what is left by its place on a US
// keyboard, or else by a spare code. Each key of a layout gets a code of its own, the same one on every
// run. Pure functions; any thread.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "plattform/tastenbelegung.h"

namespace vyn {

class Tastencodes final {
 public:
  enum class Art {
    // A key the helper's key messages carry to the host's key table.
    taste,
    // Shift, Control, Alt, AltGr, the Windows keys: they become the host's modifier flags.
    modifikator,
    // Reported, but without a place in the host's key table (Print, Pause, the locks, the menu key,
    // F13 and up).
    sonst,
  };
  struct Eintrag {
    std::string name;
    int vk = 0;
    Art art = Art::taste;
  };

  // The keys of `belegung` that have a code, in a fixed order: the fixed keys first (Enter before the
  // keypad's Enter, so the inverse of 13 is Enter), then the digit row, then the keys between the letters.
  static std::vector<Eintrag> alle(const Tastenbelegung& belegung);
  // Key position → code, for the viewer.
  static std::unordered_map<std::string, int> nachName(const Tastenbelegung& belegung);
};

}  // namespace vyn
