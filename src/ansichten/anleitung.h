// The guide for one permission: its title with the "Erteilt" badge, the numbered instructions and a
// "Schließen" that Escape also reaches. The tour shows the same title row and list for its first two
// steps. Plain descriptions; any thread, in the language of the call.
#pragma once

#include "plattform/beschreibung.h"
#include "plattform/freigaben.h"

namespace vyn {

class EinzelAnleitung final {
 public:
  static Blatt beschreiben(FreigabeArt art, bool frei);
  // The title (with the kind's symbol when `mitSymbol`), a flexible space and, when granted, the badge.
  static Element titelZeile(FreigabeArt art, bool frei, double groesse, bool mitSymbol);
  // The instructions, one numbered row each.
  static Element schrittListe(FreigabeArt art, bool frei);
  static std::string symbol(FreigabeArt art);
};

// The names a permission kind travels under in an action's `wert`.
const char* artName(FreigabeArt art);
FreigabeArt artAusName(const std::string& name);

}  // namespace vyn
