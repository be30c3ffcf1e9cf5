#include "helfer/sitzungs_einstellungen.h"

#include <utility>

namespace vyn {

namespace {

json oder(const json& objekt, const char* schluessel, json standard) {
  const auto it = objekt.find(schluessel);
  return it != objekt.end() ? *it : std::move(standard);
}

}  // namespace

SitzungsEinstellungen::SitzungsEinstellungen(const json& gespeichert, const std::string& qualitaet)
    : werte_(gespeichert.is_object() ? gespeichert : json::object()) {
  werte_["qualitaet"] = oder(werte_, "qualitaet", qualitaet);
  werte_["fps"] = oder(werte_, "fps", 15);
  werte_["anpassen"] = oder(werte_, "anpassen", "einpassen");
  werte_["steuern"] = true;
  werte_["zwischenablage"] = oder(werte_, "zwischenablage", false);
  werte_["chatOffen"] = oder(werte_, "chatOffen", false);
  werte_["monitor"] = 0;
}

void SitzungsEinstellungen::uebernehmen(const json& p) {
  if (!p.is_object()) return;
  for (const char* schluessel : seitenSchluessel) {
    const auto it = p.find(schluessel);
    if (it != p.end() && !it->is_null()) werte_[schluessel] = *it;
  }
}

void SitzungsEinstellungen::setzen(const std::string& schluessel, json wert) { werte_[schluessel] = std::move(wert); }

json SitzungsEinstellungen::gemerkt() const {
  return {{"qualitaet", oder(werte_, "qualitaet", "mittel")},
          {"fps", oder(werte_, "fps", 15)},
          {"anpassen", oder(werte_, "anpassen", "einpassen")},
          {"zwischenablage", oder(werte_, "zwischenablage", false)},
          {"chatOffen", oder(werte_, "chatOffen", false)}};
}

Bytes SitzungsEinstellungen::nachricht(const std::string& design, bool h264) const {
  const json objekt = {{"qualitaet", oder(werte_, "qualitaet", "mittel")},
                       {"fps", oder(werte_, "fps", 15)},
                       {"monitor", oder(werte_, "monitor", 0)},
                       {"zwischenablage", zwischenablage()},
                       {"design", design},
                       {"bildOk", true},
                       {"h264", h264}};
  return alsNutzlast(Json::text(objekt));
}

bool SitzungsEinstellungen::steuern() const { return Json::schalter(werte_, "steuern").wert != false; }

bool SitzungsEinstellungen::zwischenablage() const { return Json::schalter(werte_, "zwischenablage").wert == true; }

}  // namespace vyn
