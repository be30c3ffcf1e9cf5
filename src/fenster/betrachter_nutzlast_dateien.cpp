// The host's file messages as the viewer reads them.
#include <algorithm>
#include <limits>

#include "basis/netz.h"
#include "fenster/betrachter_nutzlast.h"

namespace vyn {

namespace {

// The transfer number that starts a piece.
constexpr std::size_t nummernLaenge = 4;

}  // namespace

std::optional<BetrachterNutzlast::DateiKopf> BetrachterNutzlast::dateiKopf(BytesSicht nutzlast) {
  const auto kopf = Json::objekt(alsText(nutzlast));
  const auto nr = Json::ganzzahl(kopf, "nr").wert;
  if (!nr || *nr < std::numeric_limits<std::int32_t>::min() || *nr > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  // As on the host: a size with a fraction counts with its whole part, a negative one as unknown (0).
  return DateiKopf{*nr, std::max<std::int64_t>(Json::ganzerTeil(kopf, "groesse").oder(0), 0),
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
