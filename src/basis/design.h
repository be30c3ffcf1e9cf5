// The colour themes: twelve fixed themes chosen by key, the theme in force, and the two signal colours
// that stay the same in every theme. Plain data, so the host service sets the theme without knowing a
// view; the views read `Design::aktuell()` and follow `beiWechsel`.
//
// Threads: the table and the fixed colours are read from any thread. `aktuellSetzen` and `beiWechsel`
// belong to the main thread; `aktuell` may be read anywhere (it always names an entry of the table).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "basis/beobachtbar.h"

namespace vyn {

// An opaque sRGB colour, each channel 0…1.
struct Farbe {
  double rot = 0;
  double gruen = 0;
  double blau = 0;

  // From a 24-bit value 0xRRGGBB (higher bits are not read).
  static constexpr Farbe ausWert(std::uint32_t wert) {
    return {((wert >> 16) & 0xff) / 255.0, ((wert >> 8) & 0xff) / 255.0, (wert & 0xff) / 255.0};
  }
  // "#rrggbb", each channel rounded to the nearest of 256 steps.
  std::string hex() const;

  friend bool operator==(const Farbe&, const Farbe&) = default;

  // Granted permissions, connected state, completed steps.
  static const Farbe ok;
  // Errors, buttons of dangerous actions.
  static const Farbe gefahr;
};

inline constexpr Farbe Farbe::ok{0.2, 0.85, 0.45};
inline constexpr Farbe Farbe::gefahr{0.95, 0.35, 0.35};

struct Design {
  static constexpr const char* standard = "vyn";

  std::string schluessel;
  std::string name;
  std::string nameEn;
  // Light theme: native views ask for the light colour scheme, else the dark one.
  bool hell = false;
  Farbe hg;
  Farbe flaeche;
  Farbe flaeche2;
  Farbe text;
  Farbe text2;
  Farbe akzent;
  Farbe akzentText;
  Farbe linie;
  Farbe auswahl;

  // The colour texts fill `hg` to `auswahl` in that order, each read with `farbe`; missing ones stay black.
  Design(std::string schluessel, std::string name, std::string nameEn, bool hell,
         std::initializer_list<std::string_view> farben);

  // The colours by their field names, in field order ("hg" … "auswahl"), for style sheets built from them.
  std::vector<std::pair<std::string_view, Farbe>> farbenMitNamen() const;

  // The twelve themes in picker order.
  static const std::vector<Design>& alle();
  // The first theme with that key, else the first theme.
  static const Design& fuer(std::string_view schluessel);
  // A colour text: every "#" at either end removed, three characters doubled, the rest read as one
  // unsigned 32-bit hexadecimal number whose low 24 bits are red, green and blue. Anything that is not
  // such a number (empty, a blank, a sign, "0x", other characters, more than 32 bits) is black.
  static Farbe farbe(std::string_view text);

  // The theme in force; the first theme until one is set.
  static const Design& aktuell();
  // Main thread: makes `fuer(schluessel)` the current theme and tells every `beiWechsel` receiver.
  static void aktuellSetzen(std::string_view schluessel);
  // Main thread: the receiver gets every newly set theme (after it became `aktuell`).
  static Abo beiWechsel(std::function<void(const Design&)> empfaenger);
};

}  // namespace vyn
