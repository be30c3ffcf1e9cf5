#include "plattform/bildlage.h"

#include <algorithm>
#include <cmath>

namespace vyn {

std::optional<Bildplatz> bildPlatz(const Bildlage& lage, int bildBreite, int bildHoehe, double zoom, int skalierung) {
  if (bildBreite < 1 || bildHoehe < 1 || !(zoom > 0) || skalierung < 1) return std::nullopt;
  const auto& b = lage.bild;
  const auto& f = lage.feld;
  if (!(b.b > 0) || !(b.h > 0) || !(f.b > 0) || !(f.h > 0)) return std::nullopt;
  // To whole device pixels: a corner between two would blur a picture shown 1:1 into its neighbour.
  const auto geraet = [skalierung](double wert) { return std::round(wert * skalierung) / skalierung; };
  Bildplatz p;
  // Both edges, so that neighbouring edges (the picture's and the area's) land on the same pixel.
  p.x = geraet(b.x * zoom);
  p.y = geraet(b.y * zoom);
  const double breite = geraet((b.x + b.b) * zoom) - p.x;
  const double hoehe = geraet((b.y + b.h) * zoom) - p.y;
  p.massX = breite / bildBreite;
  p.massY = hoehe / bildHoehe;
  p.eins = breite == bildBreite && hoehe == bildHoehe;
  const double links = std::max(p.x, geraet(f.x * zoom));
  const double oben = std::max(p.y, geraet(f.y * zoom));
  const double rechts = std::min(p.x + breite, geraet((f.x + f.b) * zoom));
  const double unten = std::min(p.y + hoehe, geraet((f.y + f.h) * zoom));
  if (rechts <= links || unten <= oben) return std::nullopt;
  p.sicht = {links, oben, rechts - links, unten - oben};
  for (const auto& l : lage.luecken) {
    // Outward to whole device pixels: not a sliver of the picture may stay over the page's part.
    const double x0 = std::max(links, std::floor(l.x * zoom * skalierung) / skalierung);
    const double y0 = std::max(oben, std::floor(l.y * zoom * skalierung) / skalierung);
    const double x1 = std::min(rechts, std::ceil((l.x + l.b) * zoom * skalierung) / skalierung);
    const double y1 = std::min(unten, std::ceil((l.y + l.h) * zoom * skalierung) / skalierung);
    if (x1 > x0 && y1 > y0) p.luecken.push_back({x0, y0, x1 - x0, y1 - y0});
  }
  return p;
}

}  // namespace vyn
