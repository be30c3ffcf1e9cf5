#include "basis/design.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace vyn {

namespace {

std::atomic<const Design*>& aktuellesDesign() {
  static std::atomic<const Design*> d{&Design::alle().front()};
  return d;
}

Empfaengerliste<Design>& wechselEmpfaenger() {
  static Empfaengerliste<Design> liste;
  return liste;
}

int hexZiffer(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string Farbe::hex() const {
  const auto stufe = [](double wert) {
    return static_cast<unsigned>(std::lround(std::clamp(wert, 0.0, 1.0) * 255.0));
  };
  char puffer[8];
  std::snprintf(puffer, sizeof puffer, "#%02x%02x%02x", stufe(rot), stufe(gruen), stufe(blau));
  return puffer;
}

Design::Design(std::string schluessel, std::string name, std::string nameEn, bool hell,
               std::initializer_list<std::string_view> farben)
    : schluessel(std::move(schluessel)), name(std::move(name)), nameEn(std::move(nameEn)), hell(hell) {
  Farbe* felder[] = {&hg, &flaeche, &flaeche2, &text, &text2, &akzent, &akzentText, &linie, &auswahl};
  std::size_t i = 0;
  for (auto text : farben) {
    if (i == std::size(felder)) break;
    *felder[i++] = farbe(text);
  }
}

std::vector<std::pair<std::string_view, Farbe>> Design::farbenMitNamen() const {
  return {{"hg", hg},         {"flaeche", flaeche}, {"flaeche2", flaeche2},
          {"text", text},     {"text2", text2},     {"akzent", akzent},
          {"akzentText", akzentText}, {"linie", linie}, {"auswahl", auswahl}};
}

const std::vector<Design>& Design::alle() {
  static const std::vector<Design> tabelle = {
      {"vyn", "VYN", "VYN", false,
       {"#070d16", "#0c1624", "#12203a", "#e6f3ff", "#8fa7c2", "#18c8ff", "#04121c", "#1b2d47", "#0f3554"}},
      {"dunkel", "Dunkel", "Dark", false,
       {"#151618", "#1d1f22", "#26292d", "#ececec", "#9a9ea5", "#5aa9ff", "#08121e", "#30343a", "#2b3a4f"}},
      {"hell", "Hell", "Light", true,
       {"#eef2f7", "#ffffff", "#f3f6fa", "#16202c", "#5d6b7c", "#0a72d6", "#ffffff", "#dde3ea", "#dcebfb"}},
      {"oled", "OLED-Schwarz", "OLED black", false,
       {"#000", "#000", "#0d0d0d", "#f2f2f2", "#8a8a8a", "#18c8ff", "#000", "#1c1c1c", "#0b2533"}},
      {"ozean", "Ozean", "Ocean", false,
       {"#06191d", "#0a242a", "#0f3139", "#ddf6f4", "#86b3b0", "#2fe0c4", "#03201b", "#164149", "#0f4a4b"}},
      {"wald", "Wald", "Forest", false,
       {"#0d1510", "#131f17", "#1a2a1f", "#e5f1e6", "#93ab97", "#6fdc7d", "#0b1d0e", "#25392b", "#21422a"}},
      {"abend", "Abendrot", "Sunset", false,
       {"#170f1c", "#21152a", "#2c1c37", "#f6e9f2", "#b39bb0", "#ff8a3d", "#1e0d02", "#3a2747", "#46284a"}},
      {"rubin", "Rubin", "Ruby", false,
       {"#140a0d", "#1e0f14", "#2a151c", "#f7e7ea", "#b8949b", "#ff4d6d", "#22030a", "#3a1d26", "#4a1a27"}},
      {"sand", "Sand", "Sand", true,
       {"#f3ede2", "#fbf7f0", "#f1e9dc", "#2b241a", "#7a6b55", "#b5651d", "#fff", "#e2d6c3", "#f0dcc0"}},
      {"lavendel", "Lavendel", "Lavender", true,
       {"#f1eef9", "#ffffff", "#f6f3fd", "#231d33", "#6c6487", "#7b4fe0", "#fff", "#e3ddf3", "#e8defc"}},
      {"silbermuschel", "Silbermuschel", "Silver shell", true,
       {"#e6d9b4", "#f8f1df", "#efe3c4", "#1f3d2a", "#5e6a4c", "#2f5d3a", "#f8f1df", "#d6c48f", "#ead8a0"}},
      {"kontrast", "Hoher Kontrast", "High contrast", false,
       {"#000", "#000", "#111", "#fff", "#ffe500", "#ffe500", "#000", "#fff", "#333"}},
  };
  return tabelle;
}

const Design& Design::fuer(std::string_view schluessel) {
  for (const auto& d : alle()) {
    if (d.schluessel == schluessel) return d;
  }
  return alle().front();
}

Farbe Design::farbe(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  while (!text.empty() && text.back() == '#') text.remove_suffix(1);
  std::string ziffern(text);
  if (ziffern.size() == 3) ziffern = {ziffern[0], ziffern[0], ziffern[1], ziffern[1], ziffern[2], ziffern[2]};
  // Read by hand: strtoul would accept a blank, a sign or "0x" in front and wrap negative numbers.
  if (ziffern.empty()) return {};
  std::uint64_t wert = 0;
  for (char c : ziffern) {
    const int z = hexZiffer(c);
    if (z < 0) return {};
    wert = wert * 16 + static_cast<unsigned>(z);
    if (wert > 0xffffffffu) return {};
  }
  return Farbe::ausWert(static_cast<std::uint32_t>(wert));
}

const Design& Design::aktuell() { return *aktuellesDesign().load(std::memory_order_acquire); }

void Design::aktuellSetzen(std::string_view schluessel) {
  const Design& neu = fuer(schluessel);
  aktuellesDesign().store(&neu, std::memory_order_release);
  wechselEmpfaenger().senden(neu);
}

Abo Design::beiWechsel(std::function<void(const Design&)> empfaenger) {
  return wechselEmpfaenger().abonnieren(std::move(empfaenger));
}

}  // namespace vyn
