// Parts of the XInput2 pointer watch that tests reach directly.
#pragma once

namespace vyn {

// Whether a raw motion with this valuator mask moved the pointer: valuators 0 and 1 are x and y on
// every pointer device; the others (scrolling, pressure) do not move it.
bool xi2ZeigtBewegung(const unsigned char* maske, int laenge);

}  // namespace vyn
