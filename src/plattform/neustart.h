// Starting this program again: the relaunch after a newly granted permission, a settings import or a
// restart button. The relaunch itself goes through a shell that waits one second, so the new copy
// finds the ports and the inhibitor free; every descriptor of ours is close-on-exec, so the shell and
// the new copy inherit none of them.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "plattform/ablage.h"

namespace vyn {

// Runs `/bin/sh -c 'sleep 1; exec "$0"' <programm>` in a session of its own: the path is the shell's
// $0, a separate argument, so blanks and quotes in it need no quoting. False when the shell could not
// be started.
bool neuStartenNach(const std::filesystem::path& programm);

// The path of the running program.
std::filesystem::path eigenesProgramm();

// The seam between relaunching and ending: tests record the two steps instead of running them. The
// program entry installs the real one with the way its process ends. Main thread.
class Neustart {
 public:
  static constexpr const char* dienstName = "Neustart";
  virtual ~Neustart() = default;

  // Arranges that `programm` starts again once this process has gone; false when it could not.
  [[nodiscard]] virtual bool nachEndeStarten(const std::filesystem::path& programm) = 0;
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
