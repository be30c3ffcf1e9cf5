#include "fenster/betrachter_nutzlast.h"

#include <algorithm>
#include <cmath>

namespace vyn {

namespace {

// Commands whose one text goes to the host as it is.
struct TextBefehl {
  std::string_view name;
  const char* schluessel;
  const char* standard;
  NachrichtenArt art;
};
constexpr TextBefehl textBefehle[] = {
    {"text", "text", "", NachrichtenArt::ablageText},
    {"app", "was", "", NachrichtenArt::appBefehl},
    {"chat", "text", "", NachrichtenArt::chatText},
    // "min" hides the host's help window; anything else brings it to the front.
    {"gastFenster", "w", "min", NachrichtenArt::gastFensterBefehl},
};

}  // namespace

BetrachterNutzlast::Maus BetrachterNutzlast::maus(const json& p) {
  const auto wert = [&p](const char* k) { return Json::ganzeZahl(p, k).oder(0); };
  return {wert("x"), wert("y"), wert("a"), wert("d")};
}

std::optional<Zeigerfeld::Feld> BetrachterNutzlast::zeigerFeld(const json& p) {
  const auto rechteck = [](const json& o) -> std::optional<Zeigerfeld::Rechteck> {
    if (!o.is_object()) return std::nullopt;
    const auto wert = [&o](const char* k) {
      const auto w = Json::zahl(o, k).oder(0);
      return std::isfinite(w) ? w : 0.0;
    };
    return Zeigerfeld::Rechteck{wert("x"), wert("y"), wert("b"), wert("h")};
  };
  const auto bild = rechteck(Json::objektFeld(p, "bild").oder(nullptr));
  if (!bild || bild->b <= 0 || bild->h <= 0) return std::nullopt;
  Zeigerfeld::Feld feld;
  feld.bild = *bild;
  feld.flaeche = rechteck(Json::objektFeld(p, "flaeche").oder(nullptr)).value_or(Zeigerfeld::Rechteck{});
  for (const auto& l : Json::liste(p, "luecken").oder(json::array())) {
    if (const auto r = rechteck(l)) feld.luecken.push_back(*r);
  }
  feld.an = Json::schalter(p, "an").oder(false);
  return feld;
}

BetrachterNutzlast::Taste BetrachterNutzlast::taste(const json& p) {
  // Beyond the int range it is no key code either.
  const auto vk = Json::ganzeZahl(p, "vk").oder(0);
  return {vk < 1 || vk > 0xffff ? 0 : static_cast<int>(vk), Json::schalter(p, "r").oder(false)};
}

std::string BetrachterNutzlast::kombi(const json& p) { return Json::zeichen(p, "k").oder(""); }

std::optional<BetrachterNutzlast::Text> BetrachterNutzlast::text(std::string_view name, const json& p) {
  for (const auto& t : textBefehle) {
    if (t.name == name) return Text{t.art, Json::zeichen(p, t.schluessel).oder(t.standard)};
  }
  return std::nullopt;
}

bool BetrachterNutzlast::chatOffen(const json& p) { return Json::schalter(p, "an").oder(false); }

BetrachterNutzlast::Ausschnitt BetrachterNutzlast::ausschnitt(const json& p) {
  return {Json::zeichen(p, "aktion").oder(""), Json::zeichen(p, "png").oder("")};
}

std::string BetrachterNutzlast::pfad(const json& p) { return Json::zeichen(p, "pfad").oder(""); }

std::optional<std::string> BetrachterNutzlast::zeigePfad(const json& p) { return Json::zeichen(p, "pfad").wert; }

std::int64_t BetrachterNutzlast::nummer(const json& p) { return Json::ganzeZahl(p, "nr").oder(0); }

bool BetrachterNutzlast::sprechen(const json& p) { return Json::schalter(p, "an").oder(false); }

std::int64_t BetrachterNutzlast::lautstaerke(const json& p) {
  return std::clamp<std::int64_t>(Json::ganzeZahl(p, "lautstaerke").oder(100), leisesteLautstaerke,
                                  lautesteLautstaerke);
}

}  // namespace vyn
