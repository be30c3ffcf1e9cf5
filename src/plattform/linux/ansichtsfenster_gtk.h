// The native window on gtkmm: a fixed-width, not resizable window with a title-less header bar
// (minimise and close only) in the window background, which closing only hides. Main thread; needs
// GTK opened and gtkmm's internals initialised.
#pragma once

#include <memory>
#include <string>

#include "plattform/ansichtsfenster.h"

namespace vyn {

// Once, after GTK is open: gtkmm's wrappers for the C objects.
void gtkmmEinrichten();
std::unique_ptr<Ansichtsfenster> gtkAnsichtsfenster(std::string titel);

}  // namespace vyn
