// Unpacks an archive that came from outside (a settings backup, an update) into a private folder, and
// refuses it whole at the first entry that could write outside that folder, replace what it wrote,
// hide what it is or fill the disk. Any thread; one call at a time per target folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vyn {

// What one archive may hold at most.
struct EntpackGrenzen {
  std::size_t eintraege = 10'000;
  std::uint64_t eintrag = 64ull << 20;  // bytes of one entry, counted while they are written
  std::uint64_t gesamt = 256ull << 20;  // bytes of all entries together, counted the same way
  std::size_t nameLaenge = 1'024;       // bytes of an entry's name
};

class Entpacker final {
 public:
  // The one switch between the archives this program reads.
  enum class Verweise {
    // No link of either kind (settings backups).
    keine,
    // Relative symbolic links whose target stays inside the tree, and hard links to a regular file
    // that the archive itself unpacked before (install trees of updates).
    imBaum,
  };

  using Grenzen = EntpackGrenzen;

  struct Ergebnis {
    bool ok = false;
    // Why the archive was refused, for the log (German, as the log is); empty when it was unpacked.
    std::string grund;
    // The top-level names that were unpacked, in the archive's order.
    std::vector<std::string> oben;
  };

  // Unpacks the ZIP or tar archive (gzip or xz compressed) at `archiv` into `ziel`, an existing empty
  // folder. Entries whose top-level name `auslassen` names are checked like all others but not
  // written. Owner, times and permission bits beyond "executable" are not restored; set-id bits, device
  // nodes, FIFOs, sockets, encrypted entries, absolute names, "..", names that occur twice and names
  // over the length limit refuse the archive. After a refusal `ziel` is empty again.
  static Ergebnis entpacken(const std::filesystem::path& archiv, const std::filesystem::path& ziel,
                            Verweise verweise, const Grenzen& grenzen = {},
                            const std::function<bool(const std::string& oben)>& auslassen = {});
};

// A private folder "<praefix>XXXXXX" (0700) in `in` (the temporary directory when empty), removed with
// everything in it when the object goes.
class Arbeitsordner final {
 public:
  explicit Arbeitsordner(const std::string& praefix, const std::filesystem::path& in = {});
  ~Arbeitsordner();
  Arbeitsordner(const Arbeitsordner&) = delete;
  Arbeitsordner& operator=(const Arbeitsordner&) = delete;

  // Empty when the folder could not be made.
  const std::filesystem::path& pfad() const { return pfad_; }

 private:
  std::filesystem::path pfad_;
};

}  // namespace vyn
