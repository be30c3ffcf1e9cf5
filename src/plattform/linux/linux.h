// Installs the Linux implementations of the platform services and sets what the whole process keeps
// (SIGPIPE ignored, one allocator arena); the program entry calls it once, before any other thread
// starts.
#pragma once

namespace vyn {

void linuxEinrichten();

}  // namespace vyn
