#include "fenster/betrachter_nutzlast.h"

#include <algorithm>
#include <limits>

#include "basis/netz.h"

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

constexpr std::size_t nummernLaenge = 4;

}  // namespace

BetrachterNutzlast::Maus BetrachterNutzlast::maus(const json& p) {
  const auto wert = [&p](const char* k) { return Json::ganzeZahl(p, k).oder(0); };
  return {wert("x"), wert("y"), wert("a"), wert("d")};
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

std::optional<BetrachterNutzlast::DateiKopf> BetrachterNutzlast::dateiKopf(BytesSicht nutzlast) {
  const auto kopf = Json::objekt(alsText(nutzlast));
  const auto nr = Json::ganzzahl(kopf, "nr").wert;
  if (!nr || *nr < std::numeric_limits<std::int32_t>::min() || *nr > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return DateiKopf{*nr, std::max<std::int64_t>(Json::ganzeZahl(kopf, "groesse").oder(0), 0),
                   Json::zeichen(kopf, "name").oder("datei"), Json::zeichen(kopf, "art").wert};
}

std::optional<BetrachterNutzlast::DateiStueck> BetrachterNutzlast::dateiStueck(BytesSicht nutzlast) {
  if (nutzlast.size() < nummernLaenge) return std::nullopt;
  return DateiStueck{Netz::le32(nutzlast, 0), nutzlast.subspan(nummernLaenge)};
}

std::optional<std::int64_t> BetrachterNutzlast::dateiNummer(BytesSicht nutzlast) {
  return Json::ganzzahl(Json::objekt(alsText(nutzlast)), "nr").wert;
}

}  // namespace vyn
