// The settings file "einstellungen.json" as the settings store loads it at start: the input is the
// file's content.
//
// What must hold: no crash, no allocation far beyond the input; the file the store writes back holds a
// JSON object; every key of a readable file keeps its value ("favoriten" keeps its objects without a
// clear-text "pw"); a file that cannot be read is kept beside the new one byte for byte; and what the
// store wrote, loaded again, gives the same values and the same file.
#include <filesystem>
#include <fstream>
#include <string>

#include "basis/daten.h"
#include "plattform/datei.h"
#include "plattform/json_lesen.h"
#include "speicherwache.h"
#include "umgebung.h"

namespace {

using namespace vyn;

// The copies of damaged files that a load put aside.
std::vector<std::filesystem::path> beiseitegelegt() {
  std::vector<std::filesystem::path> dateien;
  for (const auto& eintrag : std::filesystem::directory_iterator(Daten::ordner())) {
    if (eintrag.path().filename().string().starts_with("einstellungen.json.defekt-")) dateien.push_back(eintrag.path());
  }
  return dateien;
}

void aufraeumen() {
  std::error_code fehler;
  for (const auto& datei : beiseitegelegt()) std::filesystem::remove(datei, fehler);
  std::filesystem::remove(Daten::ordner() / "einstellungen.json", fehler);
}

}  // namespace

VYN_FUZZ_NUR_UMGEBUNG()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  const std::string inhalt(reinterpret_cast<const char*>(daten), groesse);
  const auto datei = Daten::ordner() / "einstellungen.json";
  {
    std::ofstream(datei, std::ios::binary) << inhalt;
  }
  {
    fuzz::Speicherwache wache((std::size_t{2} << 20) + 64 * groesse);
    // Readable by the rule for text from outside (nested no deeper than the limit).
    const auto vorher = jsonLesen(inhalt);
    const Daten geladen;

    const auto geschrieben = ganzLesen(datei);
    VYN_FUZZ_PRUEFEN(geschrieben.has_value());
    const auto neu = jsonLesen(*geschrieben);
    VYN_FUZZ_PRUEFEN(neu.is_object());
    if (vorher.is_object()) {
      VYN_FUZZ_PRUEFEN(beiseitegelegt().empty());
      for (const auto& [schluessel, wert] : vorher.items()) {
        if (schluessel == "favoriten") continue;
        VYN_FUZZ_PRUEFEN(geladen.roh(schluessel) == wert);
        VYN_FUZZ_PRUEFEN(neu.at(schluessel) == wert);
      }
    } else {
      const auto kopien = beiseitegelegt();
      VYN_FUZZ_PRUEFEN(kopien.size() == 1);
      VYN_FUZZ_PRUEFEN(ganzLesen(kopien.front()) == inhalt);
    }
    for (const auto& favorit : geladen.favoriten()) VYN_FUZZ_PRUEFEN(favorit.is_object() && !favorit.contains("pw"));

    const Daten wieder;
    VYN_FUZZ_PRUEFEN(ganzLesen(datei) == geschrieben);
    for (const auto& [schluessel, wert] : neu.items()) VYN_FUZZ_PRUEFEN(wieder.roh(schluessel) == wert);
  }
  aufraeumen();
  return 0;
}
