// The settings backup of the main page: "sicherungExport" packs the program folder into a ZIP the
// user names, "sicherungImport" brings such a ZIP back and relaunches the program. Each answers the
// page once with {"ok": Bool, "text": String}. Main thread only; the file work runs there too, as it
// is small (the settings, previews and the log).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "basis/json.h"

namespace vyn {

class Daten;

class Sicherung final {
 public:
  using Antwort = std::function<void(json)>;

  static constexpr const char* marke = "vyn-remote-sicherung.json";
  static constexpr const char* sicherungenOrdner = "VYN Remote macOS Sicherungen";
  static constexpr std::chrono::milliseconds neustartNach{1200};
  // The largest settings file an import reads; a larger one makes the archive no backup.
  static constexpr std::uintmax_t einstellungenHoechstens = 16 * 1024 * 1024;

  explicit Sicherung(Daten& daten) : daten_(daten) {}

  // Shows the save panel over `eltern` (a window as `Panel.eltern` takes it, or none) and exports to
  // the file chosen; a cancelled panel answers {"ok": false, "text": ""} and writes nothing.
  void exportFragen(void* eltern, Antwort antwort);
  // Shows the open panel and imports the file chosen, the same way.
  void importFragen(void* eltern, Antwort antwort);

  // The program folder into `zip` (".zip" appended when missing): the settings as they are in memory
  // without any saved password, the marker, and the folder's files; links are not followed.
  json exportieren(std::filesystem::path zip);
  // Checks and unpacks `zip`, saves the folder as it is into a safety copy, then replaces the folder's
  // items of the archive's names all together or not at all; after that the settings store writes
  // nothing, and the program relaunches `neustartNach` later.
  json importieren(const std::filesystem::path& zip);

  // Called before each move of the replacement with its number from 0; false makes that move fail, so
  // tests can see a replacement that breaks halfway.
  std::function<bool(std::size_t schritt)> vorVerschieben;

 private:
  Daten& daten_;
};

}  // namespace vyn
