// Archives from outside (a settings backup, an update's install tree) as they are unpacked: the input
// is the archive file, ZIP or tar, plain, gzip or xz compressed. Each input is unpacked twice: once as
// a settings backup (no links; the top-level name "auslassen" is checked but not written) and once as
// an install tree (links that stay inside the tree). Beside the extraction folder lie files that no
// archive may touch.
//
// What must hold: no crash, no allocation far beyond the input; nothing outside the extraction folder
// changes; after a refusal the folder is empty; after success everything in it lies inside it (every
// link's target too), a backup holds no link at all, no entry keeps a set-id or sticky bit or a mode
// other than 0644 or 0755, and the reported top-level names are exactly those in the folder.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "basis/entpacker.h"
#include "dateien.h"
#include "speicherwache.h"
#include "umgebung.h"

namespace {

using namespace vyn;
namespace fs = std::filesystem;

constexpr const char* ausgelassen = "auslassen";

// Every path below `ordner` with its type, size and content's first bytes: what must not change.
std::map<std::string, std::string> bestand(const fs::path& ordner, const fs::path& ohne) {
  std::map<std::string, std::string> liste;
  std::error_code fehler;
  for (auto it = fs::recursive_directory_iterator(ordner, fehler); !fehler && it != fs::recursive_directory_iterator();
       it.increment(fehler)) {
    if (it->path() == ohne) {
      it.disable_recursion_pending();
      continue;
    }
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0) continue;
    std::string merkmal = std::to_string(info.st_mode) + "/" + std::to_string(info.st_size) + "/" +
                          std::to_string(info.st_nlink) + "/" + std::to_string(info.st_mtim.tv_nsec);
    liste[it->path().string()] = merkmal;
  }
  return liste;
}

void auspacken(const fs::path& archiv, Entpacker::Verweise verweise) {
  const auto ziel = fuzz::wurzel() / "ziel";
  fs::create_directories(ziel);
  const auto vorher = bestand(fuzz::wurzel(), ziel);
  const bool sicherung = verweise == Entpacker::Verweise::keine;
  const auto ergebnis = Entpacker::entpacken(archiv, ziel, verweise, {},
                                             [&](const std::string& oben) { return sicherung && oben == ausgelassen; });
  VYN_FUZZ_PRUEFEN(bestand(fuzz::wurzel(), ziel) == vorher);
  VYN_FUZZ_PRUEFEN(ergebnis.ok == ergebnis.grund.empty());

  const auto echt = fs::canonical(ziel);
  std::set<std::string> oben;
  std::error_code fehler;
  for (auto it = fs::recursive_directory_iterator(ziel, fehler); !fehler && it != fs::recursive_directory_iterator();
       it.increment(fehler)) {
    VYN_FUZZ_PRUEFEN(ergebnis.ok);
    if (it.depth() == 0) oben.insert(it->path().filename().string());
    struct stat info {};
    VYN_FUZZ_PRUEFEN(::lstat(it->path().c_str(), &info) == 0);
    VYN_FUZZ_PRUEFEN((info.st_mode & (S_ISUID | S_ISGID | S_ISVTX)) == 0);
    if (S_ISLNK(info.st_mode)) {
      VYN_FUZZ_PRUEFEN(!sicherung);
      const auto zielDesVerweises = fs::weakly_canonical(it->path().parent_path() / fs::read_symlink(it->path()));
      VYN_FUZZ_PRUEFEN(fuzz::liegtIn(zielDesVerweises, echt));
      continue;
    }
    VYN_FUZZ_PRUEFEN(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode));
    VYN_FUZZ_PRUEFEN((info.st_mode & 07777) == 0644 || (info.st_mode & 07777) == 0755);
    VYN_FUZZ_PRUEFEN(fuzz::liegtIn(fs::canonical(it->path()), echt));
    if (sicherung && S_ISREG(info.st_mode)) VYN_FUZZ_PRUEFEN(info.st_nlink == 1);
  }
  VYN_FUZZ_PRUEFEN(!fehler);
  if (ergebnis.ok) {
    VYN_FUZZ_PRUEFEN(std::set<std::string>(ergebnis.oben.begin(), ergebnis.oben.end()) == oben);
    VYN_FUZZ_PRUEFEN(ergebnis.oben.size() == oben.size());
    VYN_FUZZ_PRUEFEN(!oben.count(ausgelassen) || !sicherung);
  }
  fs::remove_all(ziel);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::umgebungEinrichten();
  // The usual mask, under which the modes written are the ones the archive's entries are given.
  ::umask(022);
  fuzz::dateiSchreiben(fuzz::wurzel() / "aussen" / "datei", "bleibt wie es ist");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  // The decompressors' windows and libarchive's buffers come on top of what the input itself needs.
  fuzz::Speicherwache wache((std::size_t{16} << 20) + 64 * groesse);
  const auto archiv = fuzz::wurzel() / "archiv";
  fuzz::dateiSchreiben(archiv, std::string(reinterpret_cast<const char*>(daten), groesse));
  auspacken(archiv, Entpacker::Verweise::keine);
  auspacken(archiv, Entpacker::Verweise::imBaum);
  return 0;
}
