// Factories of the Linux implementations; `linuxEinrichten` installs them.
#pragma once

#include <memory>

#include <string>

#include "plattform/arbeitsplatz.h"
#include "plattform/bildschirme.h"
#include "plattform/geheimnisse.h"
#include "plattform/pfade.h"

namespace vyn {

std::shared_ptr<Pfade> xdgPfade();
std::shared_ptr<Arbeitsplatz> gioArbeitsplatz();
// The displays of an X display (empty name: $DISPLAY).
std::shared_ptr<Bildschirme> x11Bildschirme(std::string anzeige = {});
// The Secret Service on the session bus (libsecret).
std::shared_ptr<Geheimnisse> secretServiceGeheimnisse();

}  // namespace vyn
