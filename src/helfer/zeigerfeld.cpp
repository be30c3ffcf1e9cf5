#include "helfer/zeigerfeld.h"

#include <algorithm>
#include <cmath>

#include "helfer/eingabeschlange.h"

namespace vyn {

namespace {

// The action of message 20 that presses each button of the view; the next number releases it.
int druecken(int knopf) {
  switch (knopf) {
    case 1:
      return 1;
    case 2:
      return 5;
    case 3:
      return 3;
    default:
      return 0;
  }
}

// Limited before rounding: a page's rectangle may be as small or as far off as a JSON number allows.
std::int64_t achse(double wert, double anfang, double groesse) {
  return std::lround(std::clamp((wert - anfang) / groesse, 0.0, 1.0) * 65535);
}

}  // namespace

void Zeigerfeld::setzen(std::optional<Feld> feld) {
  if (feld && (feld->bild.b <= 0 || feld->bild.h <= 0)) feld.reset();
  feld_ = std::move(feld);
}

void Zeigerfeld::vergessen() {
  gedrueckt_.clear();
  radRest_ = 0;
}

bool Zeigerfeld::amBild(double x, double y) const {
  if (!feld_ || !feld_->flaeche.enthaelt(x, y)) return false;
  return std::none_of(feld_->luecken.begin(), feld_->luecken.end(), [&](const Rechteck& r) { return r.enthaelt(x, y); });
}

bool Zeigerfeld::steuert(double x, double y) const { return feld_ && feld_->an && amBild(x, y); }

Bytes Zeigerfeld::maus(const ZeigerEreignis& e, int aktion, int rad) {
  const auto& r = feld_->bild;
  letztesX_ = achse(e.x, r.x, r.b);
  letztesY_ = achse(e.y, r.y, r.h);
  return Eingabeschlange::maus(letztesX_, letztesY_, aktion, rad);
}

std::vector<Bytes> Zeigerfeld::ereignis(const ZeigerEreignis& e) {
  const int aktion = e.art == ZeigerEreignis::Art::runter || e.art == ZeigerEreignis::Art::hoch ? druecken(e.knopf) : 0;
  switch (e.art) {
    case ZeigerEreignis::Art::bewegt:
      if (!feld_ || !(steuert(e.x, e.y) || (feld_->an && !gedrueckt_.empty()))) return {};
      return {maus(e, Eingabeschlange::bewegen)};
    case ZeigerEreignis::Art::runter:
      if (aktion == 0 || !steuert(e.x, e.y)) return {};
      gedrueckt_.insert(e.knopf);
      return {maus(e, Eingabeschlange::bewegen), maus(e, aktion)};
    case ZeigerEreignis::Art::hoch:
      // Released wherever it is; with no picture to map by any more, where the host's pointer last was.
      if (gedrueckt_.erase(e.knopf) == 0) return {};
      if (!feld_) return {Eingabeschlange::maus(letztesX_, letztesY_, aktion + 1, 0)};
      return {maus(e, aktion + 1)};
    case ZeigerEreignis::Art::rad: {
      if (!steuert(e.x, e.y)) return {};
      // Turning back starts afresh.
      if (radRest_ != 0 && (radRest_ > 0) != (e.rad > 0)) radRest_ = 0;
      radRest_ += e.rad * raste;
      std::vector<Bytes> aus;
      while (std::abs(radRest_) >= raste) {
        const int schritt = radRest_ > 0 ? raste : -raste;
        aus.push_back(maus(e, Eingabeschlange::rad, schritt));
        radRest_ -= schritt;
      }
      return aus;
    }
  }
  return {};
}

}  // namespace vyn
