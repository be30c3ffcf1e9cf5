// Writes a ZIP archive of a folder (settings backups, their safety copies). Any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vyn {

class Packer final {
 public:
  // An entry that comes from memory, not from the folder.
  struct Eintrag {
    std::string name;
    std::string inhalt;
  };

  // Packs the regular files and folders below `ordner` at the archive's top level (no enclosing
  // folder, names sorted), and the entries `zusaetzlich` from memory; a file of the same top-level name
  // as such an entry, or one that `auslassen` names, stays out. Links are not followed and, like
  // devices and pipes, not packed. The archive is written beside `ziel` and renamed over it only when
  // complete, so a failure leaves whatever was there; something other than a regular file at `ziel` is
  // never replaced. False on any failure.
  static bool zipSchreiben(const std::filesystem::path& ziel, const std::filesystem::path& ordner,
                           const std::vector<Eintrag>& zusaetzlich,
                           const std::function<bool(const std::string& oben)>& auslassen = {});
};

}  // namespace vyn
