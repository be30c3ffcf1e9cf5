// The main page's commands before they run: the input is the text the page posted. A text that is no
// page message still serves, as the values of "setzen" and "favUmbenennen" the bridge itself would
// have refused (invalid UTF-8, any length), so the rule is tried on what only a broken bridge passes.
//
// What must hold: no crash, no allocation far beyond the input; the refused key is exactly the first
// one (in key order) whose text is too long or no UTF-8 by the JSON writer's own strict check, or, for
// "setzen", whose "w" cannot be written as JSON within the limit; and without such a key none is named.
#include <optional>
#include <string>

#include "fenster/bruecken_nachricht.h"
#include "fenster/hauptseiten_eingabe.h"
#include "speicherwache.h"
#include "umgebung.h"

namespace {

using namespace vyn;

constexpr auto grenze = HauptseitenEingabe::hoechstLaenge;

// The JSON writer's text of a value, which refuses invalid UTF-8 anywhere inside.
std::optional<std::string> geschrieben(const json& wert) {
  try {
    return wert.dump();
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

bool untauglich(const std::string& name, const std::string& schluessel, const json& wert) {
  if (wert.is_string()) {
    return wert.get_ref<const std::string&>().size() > grenze || !geschrieben(wert);
  }
  if (name != "setzen" || schluessel != "w") return false;
  const auto text = geschrieben(wert);
  return !text || text->size() > grenze;
}

void pruefen(const std::string& name, const json& parameter) {
  std::optional<std::string> erwartet;
  for (const auto& [schluessel, wert] : parameter.items()) {
    if (untauglich(name, schluessel, wert)) {
      erwartet = schluessel;
      break;
    }
  }
  VYN_FUZZ_PRUEFEN(HauptseitenEingabe::untauglich(name, parameter) == erwartet);
}

}  // namespace

VYN_FUZZ_NUR_UMGEBUNG()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  fuzz::Speicherwache wache((std::size_t{1} << 20) + 64 * groesse);
  const std::string text(reinterpret_cast<const char*>(daten), groesse);

  if (const auto nachricht = BrueckenNachricht::entschluesseln(text)) {
    pruefen(nachricht->name, nachricht->parameter);
    return 0;
  }
  pruefen("setzen", {{"k", "qualitaet"}, {"w", text}});
  pruefen("setzen", {{"k", "qualitaet"}, {"w", json::array({text, 1})}});
  pruefen("favUmbenennen", {{"id", "111111111"}, {"name", text}});
  return 0;
}
