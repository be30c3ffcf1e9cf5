// Factories of the Linux implementations; `linuxEinrichten` installs them.
#pragma once

#include <memory>

#include <string>

#include "plattform/arbeitsplatz.h"
#include "plattform/bildquelle.h"
#include "plattform/bildschirme.h"
#include "plattform/pfade.h"

namespace vyn {

std::shared_ptr<Pfade> xdgPfade();
std::shared_ptr<Arbeitsplatz> gioArbeitsplatz();
// The displays of an X display (empty name: $DISPLAY).
std::shared_ptr<Bildschirme> x11Bildschirme(std::string anzeige = {});
// Screen capture of an X display: MIT-SHM grabs where the server shares memory with us (and
// `geteilterSpeicher` allows it), plain image requests otherwise.
std::shared_ptr<Bildquelle> x11Bildquelle(std::string anzeige = {}, bool geteilterSpeicher = true);

}  // namespace vyn
