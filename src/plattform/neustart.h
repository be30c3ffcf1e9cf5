// Starts this program again one second after the current process has gone.
#pragma once

#include <filesystem>

namespace vyn {

// Runs `/bin/sh -c 'sleep 1; exec "$0"' <programm>`: the path is the shell's $0, a separate
// argument, so blanks and quotes in it need no quoting. False when the shell could not be started.
bool neuStartenNach(const std::filesystem::path& programm);

// The path of the running program.
std::filesystem::path eigenesProgramm();

}  // namespace vyn
