// One line of an answer's head as the HTTPS client gets it from the transfer (a whole line, its line
// break included): what the client reads from it. Only three kinds of line matter: a status line
// starts a new head (after an interim 1xx answer), "Location" names a redirect's target, and the empty
// line ends the head. No state; any thread.
#pragma once

#include <string>
#include <string_view>

namespace vyn {

struct Kopfzeile {
  enum class Art { status, weiter, ende, andere };

  Art art = Art::andere;
  // `weiter` only: the field's value without blanks and tabs in front and without blanks, tabs and
  // the line break at its end.
  std::string wert;

  static Kopfzeile lesen(std::string_view zeile);
};

}  // namespace vyn
