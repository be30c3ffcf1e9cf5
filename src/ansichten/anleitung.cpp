#include "anleitung.h"

#include <string>

#include "ansichten/anleitungstext.h"
#include "basis/sprache.h"

namespace vyn {

const char* artName(FreigabeArt art) { return art == FreigabeArt::bildschirm ? "bildschirm" : "steuerung"; }

FreigabeArt artAusName(const std::string& name) {
  return name == "bildschirm" ? FreigabeArt::bildschirm : FreigabeArt::steuerung;
}

std::string EinzelAnleitung::symbol(FreigabeArt art) {
  return art == FreigabeArt::bildschirm ? "rectangle.dashed.badge.record" : "hand.point.up.left";
}

Element EinzelAnleitung::titelZeile(FreigabeArt art, bool frei, double groesse, bool mitSymbol) {
  Stapel zeile{.reihe = true};
  zeile.glieder.push_back({Text{.text = Anleitungstext::titel(art),
                                .groesse = groesse,
                                .fett = true,
                                .symbol = mitSymbol ? symbol(art) : std::string()}});
  zeile.glieder.push_back({Luecke{}});
  if (frei) {
    zeile.glieder.push_back(
        {Text{.text = Sprache::text("Erteilt", "Granted"), .farbe = Farbrolle::ok, .symbol = "checkmark.circle.fill"}});
  }
  return {zeile};
}

Element EinzelAnleitung::schrittListe(FreigabeArt art, bool frei) {
  Stapel liste{.abstand = 9};
  int nummer = 0;
  for (auto& schritt : Anleitungstext::schritte(art, frei)) {
    Stapel zeile{.reihe = true, .abstand = 10};
    zeile.glieder.push_back({Punkt{.groesse = 22, .farbe = Farbrolle::akzent, .text = std::to_string(++nummer)}});
    zeile.glieder.push_back({Text{.text = std::move(schritt), .umbrechen = true}});
    liste.glieder.push_back({std::move(zeile)});
  }
  return {liste};
}

Blatt EinzelAnleitung::beschreiben(FreigabeArt art, bool frei) {
  Blatt blatt;
  blatt.inhalt.push_back(titelZeile(art, frei, 16, true));
  blatt.inhalt.push_back(schrittListe(art, frei));
  Stapel unten{.reihe = true};
  unten.glieder.push_back({Luecke{}});
  unten.glieder.push_back({Knopf{.titel = Sprache::text("Schließen", "Close"),
                                 .tipp = Sprache::text("Anleitung schließen", "Close the guide"),
                                 .taste = Tastenrolle::escape,
                                 .aktion = {AktionsArt::anleitungSchliessen, {}}}});
  blatt.inhalt.push_back({std::move(unten)});
  return blatt;
}

}  // namespace vyn
