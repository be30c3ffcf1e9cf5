// A settings backup brought back: the input is the ZIP the user picked. It is unpacked beside the
// program folder, checked for its settings file, and its items replace the program folder's; the
// relaunch that follows a success is left waiting on the target's clock.
//
// What must hold: no crash, no allocation far beyond the input; the answer is {"ok", "text"}; nothing
// changes beside the program folder but the safety copy in the backups folder; no unpacking folder is
// left behind; and after a success the program folder holds a settings file with a JSON object.
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "basis/daten.h"
#include "dateien.h"
#include "fenster/sicherung.h"
#include "plattform/json_lesen.h"
#include "plattform/test/test_hauptschleife.h"
#include "speicherwache.h"
#include "umgebung.h"

namespace {

using namespace vyn;
namespace fs = std::filesystem;

// Everything below the folder that holds the program folder, except the program folder and the
// backups folder, with type, size and time.
std::map<std::string, std::string> bestand() {
  const auto programm = Daten::ordner();
  const auto sicherungen = programm.parent_path() / Sicherung::sicherungenOrdner;
  std::map<std::string, std::string> liste;
  for (auto it = fs::recursive_directory_iterator(programm.parent_path()); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path() == programm || it->path() == sicherungen) {
      it.disable_recursion_pending();
      continue;
    }
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0) continue;
    liste[it->path().string()] = std::to_string(info.st_mode) + "/" + std::to_string(info.st_size) + "/" +
                                 std::to_string(info.st_mtim.tv_nsec);
  }
  return liste;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::umgebungEinrichten();
  ::umask(022);
  fuzz::dateiSchreiben(Daten::ordner().parent_path() / "nachbar" / "datei", "bleibt");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  // Each input starts from the same small program folder: what an earlier input imported would
  // otherwise go into every later safety copy, and inputs would not reproduce alone.
  std::error_code egal;
  fs::remove_all(Daten::ordner(), egal);
  fuzz::dateiSchreiben(Daten::ordner() / "einstellungen.json", R"({"sprache":"de"})");
  const auto zip = fuzz::wurzel() / "import.zip";
  fuzz::dateiSchreiben(zip, std::string(reinterpret_cast<const char*>(daten), groesse));
  bool gelungen = false;
  {
    // A small archive may unpack to a settings file at its size limit, which is read whole; unpacking,
    // the safety copy and the settings store work with buffers of their own besides.
    fuzz::Speicherwache wache(Sicherung::einstellungenHoechstens + (std::size_t{1} << 20) + 64 * groesse);
    const TestZeit zeit;
    const auto vorher = bestand();
    Daten gespeichert;
    Sicherung sicherung(gespeichert);
    const auto antwort = sicherung.importieren(zip);
    VYN_FUZZ_PRUEFEN(antwort.is_object() && antwort.size() == 2 && antwort["ok"].is_boolean() &&
                     antwort["text"].is_string());
    VYN_FUZZ_PRUEFEN(bestand() == vorher);
    gelungen = antwort["ok"].get<bool>();
  }
  // Read back outside the budget: the budget is the program's, and this check reads the whole file.
  if (gelungen) VYN_FUZZ_PRUEFEN(jsonLesen(fuzz::dateiInhalt(Daten::ordner() / "einstellungen.json")).is_object());
  std::error_code fehler;
  fs::remove_all(Daten::ordner().parent_path() / Sicherung::sicherungenOrdner, fehler);
  return 0;
}
