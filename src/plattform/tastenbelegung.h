// A keyboard layout as it stands: each key by its position name and the platform's code for it, with the
// character it gives on its own in the layout's active group. What a layout puts on the keys is read from
// the platform; what a key means to the other device is worked out from this description alone, so the
// viewer and the host read a key the same way whenever their layouts are the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vyn {

struct Tastenbelegung {
  struct Taste {
    // XKB's position name: "AC01" is the key right of Caps Lock, whatever it carries.
    std::string name;
    // The platform's code of the key (an X keycode).
    std::uint32_t code = 0;
    // The character the key gives without a modifier; a dead key gives the accent it adds. 0: none
    // (a function key, a modifier, or a symbol without a character).
    char32_t zeichen = 0;
    // The key that selects the layout's third level (AltGr).
    bool dritteEbene = false;
    bool operator==(const Taste&) const = default;
  };
  std::vector<Taste> tasten;
  bool operator==(const Tastenbelegung&) const = default;
};

}  // namespace vyn
