#include "fenster/schema_pfad.h"

#include "basis/text.h"

namespace vyn {

std::optional<std::string> SchemaPfad::entschluesseln(std::string_view text) { return prozentDekodiert(text); }

SchemaPfad SchemaPfad::aus(std::string_view adresse) {
  // The fragment never reaches the program; cut it off should an engine pass it on.
  if (auto raute = adresse.find('#'); raute != std::string_view::npos) adresse = adresse.substr(0, raute);
  SchemaPfad ergebnis;
  if (auto frage = adresse.find('?'); frage != std::string_view::npos) {
    ergebnis.abfrage = std::string(adresse.substr(frage + 1));
    adresse = adresse.substr(0, frage);
  }
  // "scheme://host/path": the path starts at the first "/" after the authority; "scheme:path" has none.
  std::string_view pfad;
  if (auto doppelpunkt = adresse.find(':'); doppelpunkt != std::string_view::npos) {
    auto rest = adresse.substr(doppelpunkt + 1);
    if (rest.starts_with("//")) {
      rest.remove_prefix(2);
      auto schraeg = rest.find('/');
      pfad = schraeg == std::string_view::npos ? std::string_view{} : rest.substr(schraeg);
    } else {
      pfad = rest;
    }
  } else {
    pfad = adresse;
  }
  auto entschluesselt = entschluesseln(pfad);
  if (!entschluesselt) {
    ergebnis.kaputt = true;
    ergebnis.pfad = std::string(pfad);
    return ergebnis;
  }
  ergebnis.pfad = std::move(*entschluesselt);
  if (ergebnis.pfad.starts_with('/')) ergebnis.pfad.erase(0, 1);
  if (ergebnis.pfad.empty()) ergebnis.pfad = "index.html";
  return ergebnis;
}

}  // namespace vyn
