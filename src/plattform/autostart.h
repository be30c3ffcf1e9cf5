// The login item: whether the program starts by itself when the user's desktop session begins. The
// status is read afresh at every call, so a change made outside the program counts at once. Main
// thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "plattform/ablage.h"

namespace vyn {

class Autostart {
 public:
  static constexpr const char* dienstName = "Autostart";
  virtual ~Autostart() = default;

  virtual bool an() const = 0;
  // Switches it on or off; nothing when that worked, else what went wrong, for the log.
  virtual std::optional<std::string> setzen(bool an) = 0;

  static Autostart& gemeinsam() { return Ablage<Autostart>::gemeinsam(); }
  static std::shared_ptr<Autostart> einsetzen(std::shared_ptr<Autostart> a) {
    return Ablage<Autostart>::einsetzen(std::move(a));
  }
};

// The desktop's autostart folder (XDG): the file "<kennung>.desktop" in the "autostart" folder of the
// user's configuration folder (`Pfade::konfiguration`, read at every call) starts `programm`. On means
// the file is there and does not say "Hidden=true".
std::shared_ptr<Autostart> xdgAutostart(std::filesystem::path programm, std::string kennung);

// One argument of a desktop entry's Exec line as the file holds it: quoted where the quoting rules
// ask for it, "%" doubled, and the escapes of string values applied on top.
std::string execArgument(std::string_view argument);

}  // namespace vyn
