// Deadlines for the transports' timed calls, on the shared clock.
#pragma once

#include "plattform/uhr.h"

namespace vyn::test {

inline Uhr::Zeitpunkt in(Uhr::Dauer dauer) { return Uhr::gemeinsam().jetzt() + dauer; }

}  // namespace vyn::test
