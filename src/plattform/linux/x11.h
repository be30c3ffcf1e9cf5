// Shared X11 plumbing: every thread that talks to the X server opens a connection of its own.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace vyn::x11 {

struct AnzeigeSchliessen {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using Anzeige = std::unique_ptr<Display, AnzeigeSchliessen>;

// Opens a connection to `name` (empty: $DISPLAY). Before the first connection of the process it turns
// on Xlib's thread support and installs an error handler that logs instead of ending the process.
// Nothing when the display cannot be opened.
Anzeige oeffnen(const std::string& name = {});

}  // namespace vyn::x11
