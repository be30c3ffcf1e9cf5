// The floating notice panel on gtkmm: an undecorated notification window kept above the others, on
// every workspace, out of task bar and pager, that never takes the focus; 460 wide, as tall as its text
// needs, at the top centre of the primary monitor's work area. Rounded and see-through where a
// compositor runs, opaque otherwise. Main thread; needs GTK open and gtkmm initialised.
#pragma once

#include <memory>

#include "plattform/hinweisflaeche.h"

namespace vyn {

std::shared_ptr<Hinweisflaeche> gtkHinweisflaeche();

}  // namespace vyn
