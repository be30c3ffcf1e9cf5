// Reads the keyboard layout of an X display from XKB: each key's position name, keycode and character
// on its own. Used by the host's injector (its own connection) and by the viewer's web windows (GDK's
// connection, on the main thread); the caller owns the connection and its thread.
#pragma once

#include <X11/Xlib.h>

#include <optional>

#include "plattform/tastenbelegung.h"

namespace vyn::x11 {

// The layout in `gruppe` (nothing: the group in force now); empty when the display has no XKB.
Tastenbelegung belegungLesen(Display* anzeige, std::optional<int> gruppe = std::nullopt);

// The character of an X key symbol as a key gives it on its own: Latin-1 and Unicode symbols as
// themselves, dead keys as the accent they add; 0 for everything else.
char32_t zeichenVon(KeySym symbol);

}  // namespace vyn::x11
