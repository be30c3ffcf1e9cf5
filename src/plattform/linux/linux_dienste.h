// Factories of the Linux implementations; `linuxEinrichten` installs them.
#pragma once

#include <memory>

#include "plattform/arbeitsplatz.h"
#include "plattform/pfade.h"
#include "plattform/transport.h"

namespace vyn {

std::shared_ptr<Pfade> xdgPfade();
std::shared_ptr<Arbeitsplatz> gioArbeitsplatz();
std::shared_ptr<Netzzugang> linuxNetzzugang();

}  // namespace vyn
