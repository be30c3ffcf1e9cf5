// Ends a connection in a test and waits until its sender and reader threads have let go of it and are
// gone, so that no such thread is still running (or still tearing down its thread-local state) when the
// test process tears down its shared services and the leak checker looks.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "basis/verbindung.h"

namespace vyn::test {

// The names of this process's threads that are among `namen`, one entry per thread.
inline std::vector<std::string> fadenMit(const std::vector<std::string>& namen) {
  std::vector<std::string> gefunden;
  DIR* ordner = ::opendir("/proc/self/task");
  if (!ordner) return gefunden;
  while (auto* eintrag = ::readdir(ordner)) {
    if (eintrag->d_name[0] == '.') continue;
    std::ifstream datei(std::string("/proc/self/task/") + eintrag->d_name + "/comm");
    std::string name;
    if (std::getline(datei, name) && std::find(namen.begin(), namen.end(), name) != namen.end()) {
      gefunden.push_back(name);
    }
  }
  ::closedir(ordner);
  return gefunden;
}

// Whether a thread of one of these names still runs in this process.
inline bool fadenDa(const std::vector<std::string>& namen) { return !fadenMit(namen).empty(); }

// Waits until `frei` holds, calling `weiter` between looks (about 10 s in all); whether it came to
// hold. Reading /proc/self/task while threads come and go can miss an entry, and a thread just made
// still carries its maker's name, so a free state counts only when a second look a moment later agrees.
template <class Frei, class Weiter>
bool bisFrei(Frei frei, Weiter weiter) {
  using namespace std::chrono_literals;
  for (int i = 0; i < 1000; ++i) {
    if (frei()) {
      std::this_thread::sleep_for(5ms);
      if (frei()) return true;
    }
    weiter();
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

inline bool senderFadenDa() { return fadenDa({"vyn.senden", "vyn.lesen"}); }

// Closes the given connections, drops them and waits. Every connection of the test must be among them:
// the wait ends only when no sender thread is left at all.
template <class... Verbindungen>
bool loslassen(Verbindungen&... verbindungen) {
  using namespace std::chrono_literals;
  (([&](std::shared_ptr<Verbindung>& v) {
     if (v) v->schliessen();
   })(verbindungen),
   ...);
  std::vector<std::weak_ptr<Verbindung>> schwach = {verbindungen...};
  (verbindungen.reset(), ...);
  const auto frei = [&] {
    return std::all_of(schwach.begin(), schwach.end(), [](const auto& w) { return w.expired(); }) && !senderFadenDa();
  };
  return bisFrei(frei, [] {});
}

}  // namespace vyn::test
