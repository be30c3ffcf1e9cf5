// Which entries of the mount table count as volumes a user would browse.
#pragma once

#include <string>

namespace vyn {

// One entry of the mount table, as far as the choice needs it.
struct Einhaengung {
  std::string pfad;
  std::string typ;
  // The folder of the mounted filesystem that appears at `pfad`: "/" unless a part of it was bound there.
  std::string wurzel = "/";
  std::string geraet;
  // GIO's own verdict: below /media, /run/media/<user> or the home folder, and reachable.
  bool gioZeigt = false;
};

// The system's own mounts (by path, filesystem type or device), anything inside a hidden folder and
// bind mounts of a part of a filesystem are never volumes; network shares are, wherever they are
// mounted; everything else only where GIO would show it.
bool laufwerkZeigen(const Einhaengung& e);

}  // namespace vyn
