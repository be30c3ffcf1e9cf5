// The main loop on GLib's default main context; the thread that runs g_main_loop is the main thread.
#pragma once

#include <memory>

#include "plattform/hauptschleife.h"

namespace vyn {

// `hauptthread` is the thread that will run the default main context (the one that creates it, at
// the program entry).
std::shared_ptr<Hauptschleife> glibHauptschleife();

}  // namespace vyn
