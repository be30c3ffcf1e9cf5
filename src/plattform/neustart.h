// Starting this program again: the relaunch after a newly granted permission, a settings import, a
// restart button or an installed update. The relaunch itself goes through a shell that waits a moment
// (a second, one and a half after an update), so the new copy finds the ports and the inhibitor free;
// every descriptor of ours is close-on-exec, so the shell and the new copy inherit none of them.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "plattform/ablage.h"

namespace vyn {

// Runs `/bin/sh -c 'sleep <warten>; exec "$0"' <programm>` in a session of its own: the path is the
// shell's $0, a separate argument, so blanks and quotes in it need no quoting. False when the shell
// could not be started.
bool neuStartenNach(const std::filesystem::path& programm,
                    std::chrono::milliseconds warten = std::chrono::seconds(1));

// The path of the running program as it was at the first call. The program entry calls it at start:
// after an update has swapped the install tree, /proc/self/exe names the old tree.
std::filesystem::path eigenesProgramm();

// The seam between relaunching and ending: tests record the two steps instead of running them. The
// program entry installs the real one with the way its process ends. `nachEndeStarten` runs on the
// main thread or on the update install's worker; `beenden` on the main thread.
class Neustart {
 public:
  static constexpr const char* dienstName = "Neustart";
  virtual ~Neustart() = default;

  // Arranges that `programm` starts again `warten` after now, by when this process should have gone;
  // false when it could not.
  [[nodiscard]] virtual bool nachEndeStarten(const std::filesystem::path& programm, std::chrono::milliseconds warten) = 0;
  // Ends this process (no confirmation, no clean-up step).
  virtual void beenden() = 0;

  static Neustart& gemeinsam() { return Ablage<Neustart>::gemeinsam(); }
  static std::shared_ptr<Neustart> einsetzen(std::shared_ptr<Neustart> n) {
    return Ablage<Neustart>::einsetzen(std::move(n));
  }
};

// `neuStartenNach` for the relaunch and `ende` to end the process.
std::shared_ptr<Neustart> prozessNeustart(std::function<void()> ende);

}  // namespace vyn
