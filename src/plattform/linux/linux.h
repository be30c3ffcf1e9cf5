// Installs the Linux implementations of the platform services; the program entry calls it once,
// before any other thread starts.
#pragma once

namespace vyn {

void linuxEinrichten();

}  // namespace vyn
