// Where the user's folders are: the data home that stands for Application Support, the Desktop,
// Documents, Downloads and Pictures folders, and the cache home. Tests point every one of them into a temporary folder.
#pragma once

#include <filesystem>
#include <memory>

#include "plattform/ablage.h"

namespace vyn {

class Pfade {
 public:
  static constexpr const char* dienstName = "Pfade";
  virtual ~Pfade() = default;

  // The user's home folder.
  virtual std::filesystem::path heim() const = 0;
  virtual std::filesystem::path datenHeim() const = 0;
  virtual std::filesystem::path konfiguration() const = 0;
  virtual std::filesystem::path schreibtisch() const = 0;
  virtual std::filesystem::path dokumente() const = 0;
  virtual std::filesystem::path downloads() const = 0;
  virtual std::filesystem::path bilder() const = 0;
  // The user's cache folder: what may be lost, such as a downloaded update.
  virtual std::filesystem::path zwischenspeicher() const = 0;

  static Pfade& gemeinsam() { return Ablage<Pfade>::gemeinsam(); }
  static std::shared_ptr<Pfade> einsetzen(std::shared_ptr<Pfade> p) {
    return Ablage<Pfade>::einsetzen(std::move(p));
  }
};

// All folders below one root (the root is the home folder), as "daten", "konfiguration", "Schreibtisch", "Dokumente", "Downloads",
// "Bilder" and "zwischenspeicher"; for tests and for anything that must not touch the user's real folders.
std::shared_ptr<Pfade> pfadeUnter(std::filesystem::path wurzel);

}  // namespace vyn
