// The title and the instructions of each permission, in the interface language. On X11 nothing is
// asked: a permission is missing only on a Wayland login (the screen) or on an X server without XTEST
// (control), and the instructions say how to get out of that. A granted permission gets one line that
// nothing is to be done. Any thread; the language is read at the call.
#pragma once

#include <string>
#include <vector>

#include "plattform/freigaben.h"

namespace vyn {

class Anleitungstext final {
 public:
  static std::string titel(FreigabeArt art);
  static std::vector<std::string> schritte(FreigabeArt art, bool frei);
};

}  // namespace vyn
