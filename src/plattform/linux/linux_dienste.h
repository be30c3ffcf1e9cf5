// Factories of the Linux implementations; `linuxEinrichten` installs them.
#pragma once

#include <chrono>
#include <memory>

#include <string>

#include "plattform/arbeitsplatz.h"
#include "plattform/bildschirme.h"
#include "plattform/pfade.h"
#include "plattform/tonsystem.h"
#include "plattform/zwischenablage.h"

namespace vyn {

std::shared_ptr<Pfade> xdgPfade();
std::shared_ptr<Arbeitsplatz> gioArbeitsplatz();
// The displays of an X display (empty name: $DISPLAY).
std::shared_ptr<Bildschirme> x11Bildschirme(std::string anzeige = {});
// Sound through the sound server at `server` (a server address such as "unix:/run/…/native"; empty:
// the user's own server as the desktop session announces it).
std::shared_ptr<TonSystem> pulseTonSystem(std::string server = {});
// The X clipboard through GTK on the main loop; `frist` bounds every read of another program's text.
// It sets itself up on the main thread once the program's display is open.
std::shared_ptr<Zwischenablage> gtkZwischenablage(std::chrono::milliseconds frist = std::chrono::seconds(2));

}  // namespace vyn
