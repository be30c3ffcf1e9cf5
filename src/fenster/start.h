// The program's start: what `main` of vyn-remote runs, also callable by a benchmark that watches the
// start-up from inside the process. One program per user: the first copy registers the application
// ID on the session bus and runs; a second start only brings the first copy's main window to the front
// and ends. Main thread.
#pragma once

namespace vyn {

// Runs the program until it ends; the exit status. "--im-terminal" prints the device's ID and password
// on standard output at start and at every change, for hosts whose screen nobody sees.
int vynRemoteAusfuehren(int argc, char** argv);

}  // namespace vyn
