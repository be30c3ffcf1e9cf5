// Factories of the Linux implementations; `linuxEinrichten` installs them.
#pragma once

#include <memory>

#include <string>

#include "plattform/arbeitsplatz.h"
#include "plattform/bildschirme.h"
#include "plattform/pfade.h"
#include "plattform/tonsystem.h"

namespace vyn {

std::shared_ptr<Pfade> xdgPfade();
std::shared_ptr<Arbeitsplatz> gioArbeitsplatz();
// The displays of an X display (empty name: $DISPLAY).
std::shared_ptr<Bildschirme> x11Bildschirme(std::string anzeige = {});
// Sound through the sound server at `server` (a server address such as "unix:/run/…/native"; empty:
// the user's own server as the desktop session announces it).
std::shared_ptr<TonSystem> pulseTonSystem(std::string server = {});

}  // namespace vyn
