// The settings store: the choices made in the pages (theme, language, viewer settings, folders,
// favourites) as one JSON object in "einstellungen.json" in the program folder. One instance per
// process. Reads come from any thread; changes come from the main thread. `sperre` guards only the
// object: file work, JSON conversion and callers' closures run outside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "basis/json.h"

namespace vyn {

class Daten final {
 public:
  // Loads the file, fills the defaults and writes the file back.
  Daten();

  std::string text(const std::string& schluessel, const std::string& standard) const;
  bool schalter(const std::string& schluessel) const;
  // Any number, cut toward zero; a Boolean gives 0 or 1; anything else, or a number outside 64 bits,
  // gives `standard`.
  std::int64_t zahl(const std::string& schluessel, std::int64_t standard) const;
  // The stored value as it is, for keys whose default is not the type's ("cmdAlsStrg" is true).
  std::optional<json> roh(const std::string& schluessel) const;
  // Nothing or a JSON null removes the key; then the file is rewritten.
  void setzen(const std::string& schluessel, std::optional<json> wert);

  json sitzung() const;
  json favoriten() const;
  std::optional<json> favorit(const std::string& id) const;
  void verbunden(const std::string& id, const std::string& name, const std::string& typ, const std::string& adresse);
  void favoritAendern(const std::string& id, const std::function<void(json&)>& aendern);
  // The change that renaming makes: an empty name falls back to the device's own name.
  static std::function<void(json&)> umbenennen(std::string neuerName);

  // The whole settings object as it is now.
  json kopie() const;
  // Writes the object to the file now, atomically, as every change does.
  void speichern();
  // From now on changes stay in memory and the file is left alone: an imported settings file waits
  // untouched for the relaunch that reads it.
  void schreibenAnhalten();

  std::filesystem::path vorschauDatei(const std::string& id) const;
  std::string dateiOrdner() const;
  std::filesystem::path datei() const { return datei_; }

  static std::filesystem::path ordner();
  // The folder `name` under `basis`, created with its parents (a failure is ignored).
  static std::filesystem::path ordnerIn(const std::filesystem::path& basis, const std::string& name);
  static std::string standardDateiOrdner();
  static std::string screenshotOrdner();
  // The characters of `text` that are Unicode numbers: the digits of a typed or grouped ID.
  static std::string ziffern(std::string_view text);
  // Opens a folder or reveals a file. A missing path becomes a folder only when `anlegen` is set;
  // otherwise its nearest existing parent is opened.
  static void zeigen(const std::string& pfad, bool anlegen);

 private:
  void laden();

  std::filesystem::path datei_;
  mutable std::mutex sperre_;
  json werte_ = json::object();
  // Held across "copy the object, write the file", so files never land out of order.
  std::mutex schreibSperre_;
  bool angehalten_ = false;  // under `schreibSperre_`
};

}  // namespace vyn
