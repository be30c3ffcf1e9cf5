// The desktop's file manager and default applications: open a folder, reveal a file, open an address.
// Callable from any thread; nothing here ever goes through a shell.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "plattform/ablage.h"

namespace vyn {

class Arbeitsplatz {
 public:
  static constexpr const char* dienstName = "Arbeitsplatz";
  virtual ~Arbeitsplatz() = default;

  virtual void ordnerOeffnen(const std::filesystem::path& ordner) = 0;
  // Shows the file selected in a file-manager window.
  virtual void dateiZeigen(const std::filesystem::path& datei) = 0;
  virtual void adresseOeffnen(const std::string& uri) = 0;

  static Arbeitsplatz& gemeinsam() { return Ablage<Arbeitsplatz>::gemeinsam(); }
  static std::shared_ptr<Arbeitsplatz> einsetzen(std::shared_ptr<Arbeitsplatz> a) {
    return Ablage<Arbeitsplatz>::einsetzen(std::move(a));
  }
};

}  // namespace vyn
