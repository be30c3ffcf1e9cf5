#include "fenster/hauptseiten_eingabe.h"

#include "basis/text.h"

namespace vyn {

namespace {

// The compact JSON text of a value; nothing when it holds invalid UTF-8.
std::optional<std::string> jsonText(const json& wert) {
  try {
    return wert.dump();
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> HauptseitenEingabe::untauglich(const std::string& name, const json& parameter) {
  for (const auto& [schluessel, wert] : parameter.items()) {
    bool tauglich = true;
    if (wert.is_string()) {
      const auto& text = wert.get_ref<const std::string&>();
      tauglich = text.size() <= hoechstLaenge && gueltigesUtf8(text);
    } else if (name == "setzen" && schluessel == "w") {
      const auto text = jsonText(wert);
      tauglich = text && text->size() <= hoechstLaenge;
    }
    if (!tauglich) return schluessel;
  }
  return std::nullopt;
}

}  // namespace vyn
