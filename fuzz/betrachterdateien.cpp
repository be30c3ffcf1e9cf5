// The host's file messages as the viewer reads them: the input's first byte is the message type (52
// start, 53 piece, 54 end, 56 stop; as text "4", "5", "6", "8"), the rest its payload. A start's name is
// carried on into the receive folder as the viewer stores a file: cleaned by the viewer's rules and
// created there.
//
// What must hold: no crash, no allocation far beyond the input; a start is taken exactly when its
// payload is a JSON object with an integer "nr" that the pieces' signed 32 bits carry, with a size of
// at least 0 (the host's when it is a whole number) and the host's name and kind when they are texts;
// a piece is its first four bytes as a little-endian signed number and the rest unchanged; an end or a
// stop names the integer "nr" of its object; and whatever name the host announces, the file is created
// right inside the receive folder under a name of at most 255 bytes (and so is every further name tried
// when it is taken) that is valid UTF-8, never hidden, never "." or "..", and holds no separator, no ":"
// and no NUL.
#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "basis/empfangsdatei.h"
#include "fenster/betrachter_nutzlast.h"
#include "json_werte.h"
#include "plattform/json_lesen.h"
#include "speicherwache.h"
#include "umgebung.h"

namespace {

using namespace vyn;
namespace fs = std::filesystem;
using B = BetrachterNutzlast;

const fs::path& empfangsOrdner() {
  static const fs::path ordner = [] {
    const auto pfad = fuzz::wurzel() / "empfang";
    fs::create_directories(pfad);
    return pfad;
  }();
  return ordner;
}

// A name the viewer may create: one plain, visible component that the page's reports carry unchanged
// (the JSON writer refuses invalid UTF-8).
void namePruefen(const std::string& name) {
  VYN_FUZZ_PRUEFEN(!name.empty() && name != "." && name != "..");
  VYN_FUZZ_PRUEFEN(name.front() != '.');
  VYN_FUZZ_PRUEFEN(name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos);
  try {
    static_cast<void>(json(name).dump());
  } catch (const json::exception&) {
    fuzz::verletzt("the name holds invalid UTF-8");
  }
}

void kopf(BytesSicht nutzlast) {
  const auto gelesen = B::dateiKopf(nutzlast);
  const auto objekt = jsonLesen(alsText(nutzlast));
  const auto nr = fuzz::ganzzahlWert(objekt, "nr", false);
  const bool passt = nr && *nr >= std::numeric_limits<std::int32_t>::min() &&
                     *nr <= std::numeric_limits<std::int32_t>::max();
  VYN_FUZZ_PRUEFEN(gelesen.has_value() == passt);
  if (!gelesen) return;
  VYN_FUZZ_PRUEFEN(gelesen->nr == *nr);
  VYN_FUZZ_PRUEFEN(gelesen->groesse == std::max<std::int64_t>(fuzz::ganzerTeilWert(objekt, "groesse").value_or(0), 0));
  VYN_FUZZ_PRUEFEN(gelesen->name == fuzz::textWert(objekt, "name").value_or("datei"));
  VYN_FUZZ_PRUEFEN(gelesen->art == fuzz::textWert(objekt, "art"));

  const auto name = Empfangsdatei::bereinigen(gelesen->name, Empfangsdatei::betrachterRegeln());
  namePruefen(name);
  // The names tried when the first is taken.
  for (const int n : {2, 99'999}) {
    const auto weiterer = Empfangsdatei::kandidat(name, n);
    VYN_FUZZ_PRUEFEN(weiterer.size() <= Empfangsdatei::namensGrenze);
    namePruefen(weiterer);
  }
  auto datei = Empfangsdatei::anlegen(empfangsOrdner(), gelesen->name, Empfangsdatei::betrachterRegeln());
  VYN_FUZZ_PRUEFEN(datei.has_value());
  const auto angelegt = datei->pfad.filename().string();
  VYN_FUZZ_PRUEFEN(datei->pfad.parent_path() == empfangsOrdner());
  VYN_FUZZ_PRUEFEN(angelegt.size() <= Empfangsdatei::namensGrenze);
  namePruefen(angelegt);
  VYN_FUZZ_PRUEFEN(fs::is_regular_file(fs::symlink_status(datei->pfad)));
  static_cast<void>(datei->griff.schliessen());
  fs::remove(datei->pfad);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::umgebungEinrichten();
  empfangsOrdner();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  fuzz::Speicherwache wache((std::size_t{1} << 20) + 64 * groesse);
  if (groesse == 0) return 0;
  const BytesSicht nutzlast(daten + 1, groesse - 1);
  switch (static_cast<NachrichtenArt>(daten[0])) {
    case NachrichtenArt::dateiKopf:
      kopf(nutzlast);
      break;
    case NachrichtenArt::dateiStueck: {
      const auto stueck = B::dateiStueck(nutzlast);
      VYN_FUZZ_PRUEFEN(stueck.has_value() == (nutzlast.size() >= 4));
      if (!stueck) break;
      const auto le = std::uint32_t{nutzlast[0]} | std::uint32_t{nutzlast[1]} << 8 | std::uint32_t{nutzlast[2]} << 16 |
                      std::uint32_t{nutzlast[3]} << 24;
      VYN_FUZZ_PRUEFEN(stueck->nr == static_cast<std::int32_t>(le));
      VYN_FUZZ_PRUEFEN(stueck->inhalt.data() == nutzlast.data() + 4 && stueck->inhalt.size() == nutzlast.size() - 4);
      break;
    }
    case NachrichtenArt::dateiSchluss:
    case NachrichtenArt::dateiStopp:
      VYN_FUZZ_PRUEFEN(B::dateiNummer(nutzlast) == fuzz::ganzzahlWert(jsonLesen(alsText(nutzlast)), "nr", false));
      break;
    default:
      break;
  }
  return 0;
}
