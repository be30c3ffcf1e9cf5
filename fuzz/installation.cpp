// An update's install archive as the updater checks it before the install trees change places: the
// input is the downloaded archive (its signature already checked, so this is what the maker's server,
// or whoever holds its key, can send). The running program's tree is a small one of its own; the step
// that would swap the trees is replaced by a check of what it was handed, which then refuses, so the
// running tree stays.
//
// What must hold: no crash, no allocation far beyond the input; the tree that reaches the swap lies in
// the private folder beside the running tree, carries this program's manifest with a newer version and
// an executable program, and every link in it resolves inside it; and afterwards the folder of the
// install trees is as it was: the running tree untouched, the private folder gone.
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "basis/json.h"
#include "plattform/json_lesen.h"
#include "plattform/test/test_hauptschleife.h"
#include "dateien.h"
#include "speicherwache.h"
#include "umgebung.h"
#include "updates/updates.h"
#include "updates/vyn_server.h"
#include "vyn/bau.h"

namespace {

using namespace vyn;
namespace fs = std::filesystem;

std::shared_ptr<TestHauptschleife> schleife;

const fs::path& eltern() {
  static const fs::path ordner = fuzz::wurzel() / "programme";
  return ordner;
}

void baumAnlegen() {
  const auto baum = eltern() / "vyn";
  fuzz::dateiSchreiben(baum / "bin" / "vyn-remote", "#!/bin/sh\n");
  fs::permissions(baum / "bin" / "vyn-remote", fs::perms::owner_all);
  fuzz::dateiSchreiben(baum / "share" / "vyn-remote" / "programm.json",
                       R"({"kennung":")" + std::string(bau::anwendungsId) + R"(","version":"1.0.0"})");
}

std::map<std::string, std::string> bestand() {
  std::map<std::string, std::string> liste;
  for (auto it = fs::recursive_directory_iterator(eltern()); it != fs::recursive_directory_iterator(); ++it) {
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0) continue;
    liste[it->path().string()] = std::to_string(info.st_mode) + "/" + std::to_string(info.st_size) + "/" +
                                 std::to_string(info.st_mtim.tv_nsec);
  }
  return liste;
}

// What the swap is handed: checked here, then refused.
bool tauschPruefen(const fs::path& neu, const fs::path& wurzel, std::error_code& fehler) {
  VYN_FUZZ_PRUEFEN(wurzel == eltern() / "vyn");
  VYN_FUZZ_PRUEFEN(neu.parent_path().parent_path() == eltern());
  VYN_FUZZ_PRUEFEN(neu.parent_path().filename().string().starts_with(".vyn.neu-"));
  struct stat info {};
  VYN_FUZZ_PRUEFEN(::lstat((neu / "bin" / "vyn-remote").c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                   (info.st_mode & S_IXUSR));
  const auto manifest = jsonLesen(fuzz::dateiInhalt(neu / "share" / "vyn-remote" / "programm.json"));
  VYN_FUZZ_PRUEFEN(Json::zeichen(manifest, "kennung").wert == std::string(bau::anwendungsId));
  VYN_FUZZ_PRUEFEN(VYNServer::neuer(Json::zeichen(manifest, "version").oder(""), "1.0.0"));
  const auto echt = fs::canonical(neu);
  for (auto it = fs::recursive_directory_iterator(neu); it != fs::recursive_directory_iterator(); ++it) {
    VYN_FUZZ_PRUEFEN(::lstat(it->path().c_str(), &info) == 0);
    VYN_FUZZ_PRUEFEN((info.st_mode & (S_ISUID | S_ISGID)) == 0);
    if (S_ISLNK(info.st_mode)) VYN_FUZZ_PRUEFEN(fuzz::liegtIn(fs::weakly_canonical(it->path()), echt));
  }
  fehler = std::make_error_code(std::errc::operation_not_permitted);
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::umgebungEinrichten();
  schleife = std::make_shared<TestHauptschleife>(std::make_shared<TestUhr>());
  Hauptschleife::einsetzen(schleife);
  baumAnlegen();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  fuzz::Speicherwache wache((std::size_t{16} << 20) + 64 * groesse);
  const auto archiv = fuzz::wurzel() / "update.tar";
  fuzz::dateiSchreiben(archiv, std::string(reinterpret_cast<const char*>(daten), groesse));
  const auto vorher = bestand();

  Updates::Einstellungen einstellungen;
  einstellungen.version = "1.0.0";
  einstellungen.programm = eltern() / "vyn" / "bin" / "vyn-remote";
  einstellungen.ladeOrdner = fuzz::wurzel() / "laden";
  einstellungen.papierkorb = false;
  einstellungen.tauschen = tauschPruefen;
  Updates updates(einstellungen);
  const auto fehler = updates.ersetzen(archiv);
  VYN_FUZZ_PRUEFEN(fehler.has_value());
  schleife->abarbeiten();
  VYN_FUZZ_PRUEFEN(bestand() == vorher);
  return 0;
}
