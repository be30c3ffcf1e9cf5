// The user defaults: identity inputs, the access flag, the relay address, update and cloud keys.
// One JSON object per store; safe from any thread (the identity reads it on connection, discovery and
// relay threads while the main thread writes).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "plattform/ablage.h"

namespace vyn {

class Vorgaben {
 public:
  static constexpr const char* dienstName = "Vorgaben";
  virtual ~Vorgaben() = default;

  // The raw value, for keys whose absence means something other than a type's default.
  virtual std::optional<nlohmann::json> wert(const std::string& schluessel) const = 0;
  // A JSON null removes the key, like `entfernen`.
  virtual void setzen(const std::string& schluessel, nlohmann::json wert) = 0;
  virtual void entfernen(const std::string& schluessel) = 0;

  // Typed reads: nothing when the key is missing or holds another type.
  std::optional<std::string> text(const std::string& schluessel) const;
  std::optional<bool> schalter(const std::string& schluessel) const;
  // Only integers count (a fraction or a Boolean is another type here).
  std::optional<std::int64_t> ganzzahl(const std::string& schluessel) const;

  // The standard store.
  static Vorgaben& gemeinsam() { return Ablage<Vorgaben>::gemeinsam(); }
  static std::shared_ptr<Vorgaben> einsetzen(std::shared_ptr<Vorgaben> v) {
    return Ablage<Vorgaben>::einsetzen(std::move(v));
  }
};

// A store in one file: read at creation, rewritten atomically (mode 0600) after every change.
// A file that cannot be read or parsed counts as empty and is left untouched until the next write.
std::shared_ptr<Vorgaben> vorgabenDatei(std::filesystem::path datei);
// The standard store of this program: `konfiguration`/"VYN Remote macOS"/"vorgaben.json".
std::shared_ptr<Vorgaben> standardVorgaben();
// Another program's store of the same form, by its suite name; nothing when it has no file.
std::shared_ptr<Vorgaben> suiteVorgaben(const std::string& suite);
// A store in memory only, for tests.
std::shared_ptr<Vorgaben> speicherVorgaben();

}  // namespace vyn
