// The user-defaults file "vorgaben.json" as the program's store loads it: the input is the file's
// content.
//
// What must hold: no crash, no allocation far beyond the input; every key of a readable file keeps its
// value and the typed reads agree with its type; a file that cannot be read is left as it is; and
// after a change, the file the store wrote, loaded again, gives every value back.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "plattform/datei.h"
#include "plattform/json_lesen.h"
#include "plattform/pfade.h"
#include "plattform/vorgaben.h"
#include "speicherwache.h"
#include "umgebung.h"

namespace {

using namespace vyn;
using nlohmann::json;

constexpr const char* marke = "vynFuzzMarke";

}  // namespace

VYN_FUZZ_NUR_UMGEBUNG()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  const std::string inhalt(reinterpret_cast<const char*>(daten), groesse);
  const auto ordner = Pfade::gemeinsam().konfiguration() / "VYN Remote macOS";
  const auto datei = ordner / "vorgaben.json";
  std::filesystem::create_directories(ordner);
  {
    std::ofstream(datei, std::ios::binary) << inhalt;
  }
  {
    fuzz::Speicherwache wache((std::size_t{2} << 20) + 64 * groesse);
    // Readable by the rule for text from outside (nested no deeper than the limit).
    auto vorher = jsonLesen(inhalt);
    const auto vorgaben = standardVorgaben();
    if (vorher.is_object()) {
      for (const auto& [schluessel, wert] : vorher.items()) {
        VYN_FUZZ_PRUEFEN(vorgaben->wert(schluessel) == wert);
        VYN_FUZZ_PRUEFEN(vorgaben->text(schluessel).has_value() == wert.is_string());
        VYN_FUZZ_PRUEFEN(vorgaben->schalter(schluessel).has_value() == wert.is_boolean());
        // Compared exactly: nlohmann compares a large unsigned value equal to its wrapped signed one.
        const bool inInt64 = wert.is_number_integer() &&
                             (!wert.is_number_unsigned() || wert.get<std::uint64_t>() <= std::uint64_t{INT64_MAX});
        const auto zahl = vorgaben->ganzzahl(schluessel);
        VYN_FUZZ_PRUEFEN(zahl.has_value() == inInt64);
        if (zahl) VYN_FUZZ_PRUEFEN(wert.is_number_unsigned() ? *zahl == static_cast<std::int64_t>(wert.get<std::uint64_t>())
                                                              : *zahl == wert.get<std::int64_t>());
      }
    } else {
      VYN_FUZZ_PRUEFEN(ganzLesen(datei) == inhalt);
      vorher = json::object();
    }

    vorgaben->setzen(marke, 1);
    vorher[marke] = 1;
    const auto wieder = standardVorgaben();
    for (const auto& [schluessel, wert] : vorher.items()) VYN_FUZZ_PRUEFEN(wieder->wert(schluessel) == wert);
  }
  std::error_code fehler;
  std::filesystem::remove(datei, fehler);
  return 0;
}
