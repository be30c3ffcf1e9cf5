// The one GTK style provider of the native views: it names the colours of the current theme (`@hg`,
// `@flaeche`, `@flaeche2`, `@text`, `@text2`, `@akzent`, `@akzentText`, `@linie`, `@auswahl`, `@ok`,
// `@gefahr`), gives windows the theme's background and text, and asks GTK for the dark or light variant
// of its own theme. It follows `Design::aktuell()`. Widget rules of the views use these names and go
// into `css` beside them. Main thread.
#pragma once

#include <string>

#include "basis/design.h"

namespace vyn {

class DesignStil final {
 public:
  // The style sheet for a theme.
  static std::string css(const Design& design);
  // Installs the provider for the default screen (once; later calls do nothing) and keeps it on
  // the current theme. Needs an open display.
  static void einrichten();
};

}  // namespace vyn
