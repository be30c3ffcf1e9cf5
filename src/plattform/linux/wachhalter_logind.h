// The keep-awake hold as a systemd-logind inhibitor lock of the kind "idle", held as the descriptor
// logind hands out: closing it releases the lock, and the system drops it with the process.
#pragma once

#include <memory>
#include <string>

#include "plattform/wachhalter.h"

namespace vyn {

// `busAdresse` empty: the system bus.
std::shared_ptr<Wachhalter> logindWachhalter(std::string busAdresse = {});

}  // namespace vyn
