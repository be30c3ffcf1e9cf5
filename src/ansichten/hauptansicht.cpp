#include "hauptansicht.h"

#include "ansichten/anleitung.h"
#include "basis/design.h"
#include "basis/kennung.h"
#include "basis/sprache.h"

namespace vyn {

namespace {

struct Artentext {
  const char* titelDe;
  const char* titelEn;
  const char* untertitelDe;
  const char* untertitelEn;
};

const Artentext& artentext(FreigabeArt art) {
  static const Artentext bildschirm{"Bildschirmaufnahme", "Screen recording", "Damit der Helfer deinen Bildschirm sieht",
                                    "So the helper can see your screen"};
  static const Artentext steuerung{"Bedienungshilfen", "Accessibility",
                                   "Damit der Helfer Maus und Tastatur bedienen kann",
                                   "So the helper can use mouse and keyboard"};
  return art == FreigabeArt::bildschirm ? bildschirm : steuerung;
}

// A caption over its value, as in the ID and password blocks.
Element block(std::string beschriftung, Text wert) {
  Stapel s{.abstand = 2};
  s.glieder.push_back({Text{.text = std::move(beschriftung), .groesse = 11, .farbe = Farbrolle::text2}});
  s.glieder.push_back({std::move(wert)});
  return {s};
}

}  // namespace

Element Hauptansicht::kopf(const Stand& stand) {
  const bool verbunden = stand.server == "verbunden";
  Stapel zeile{.reihe = true, .abstand = 10};
  Stapel name{.abstand = 1};
  name.glieder.push_back({Text{.text = "VYN Remote macOS", .groesse = 17, .fett = true}});
  name.glieder.push_back({Text{.text = Sprache::text("Hilfe bekommen", "Get help") + " · " + stand.version,
                               .groesse = 11.5,
                               .farbe = Farbrolle::text2}});
  zeile.glieder.push_back({std::move(name)});
  zeile.glieder.push_back({Luecke{}});
  zeile.glieder.push_back({Knopf{.titel = Sprache::text("Einrichtung", "Setup"),
                                 .symbol = "wand.and.stars",
                                 .tipp = Sprache::text("Einrichtungs-Tour für die Freigaben erneut starten",
                                                       "Start the permission setup tour again"),
                                 .aktion = {AktionsArt::tourOeffnen, {}}}});
  Stapel relais{.reihe = true,
                .abstand = 6,
                .tipp = verbunden ? Sprache::text("Mit dem VYN-Server verbunden", "Connected to the VYN server")
                                  : Sprache::text("VYN-Server nicht erreichbar", "VYN server not reachable")};
  relais.glieder.push_back({Punkt{.groesse = 8, .farbe = verbunden ? Farbrolle::ok : Farbrolle::text2}});
  relais.glieder.push_back(
      {Text{.text = verbunden ? Sprache::text("Übers Internet erreichbar", "Reachable over the internet")
                              : Sprache::text("Nur im Heimnetz", "Home network only"),
            .groesse = 11.5,
            .farbe = Farbrolle::text2}});
  zeile.glieder.push_back({std::move(relais)});
  return {zeile};
}

Karte Hauptansicht::hilfeKarte(const Stand& stand) {
  Karte karte{Sprache::text("Hilfe bekommen", "Get help"), "lifepreserver", {}};
  karte.inhalt.push_back({Text{.text = Sprache::text("Gib dem Helfer diese VYN-ID und das Passwort.",
                                                     "Give the helper this VYN ID and the password."),
                               .groesse = 12.5,
                               .farbe = Farbrolle::text2,
                               .umbrechen = true}});
  Stapel werte{.reihe = true, .abstand = 24};
  werte.glieder.push_back(block(Sprache::text("VYN-ID", "VYN ID"),
                                Text{.text = Kennung::formatiert(stand.id), .groesse = 26, .fett = true, .waehlbar = true}));
  werte.glieder.push_back(block(
      Sprache::text("Passwort", "Password"),
      Text{.text = stand.passwort, .groesse = 26, .fett = true, .farbe = Farbrolle::akzent, .waehlbar = true}));
  karte.inhalt.push_back({std::move(werte)});
  Stapel knoepfe{.reihe = true};
  knoepfe.glieder.push_back({Knopf{.titel = Sprache::text("ID kopieren", "Copy ID"),
                                   .tipp = Sprache::text("VYN-ID in die Zwischenablage kopieren",
                                                         "Copy the VYN ID to the clipboard"),
                                   .aktion = {AktionsArt::idKopieren, {}}}});
  knoepfe.glieder.push_back({Knopf{.titel = Sprache::text("Neues Passwort", "New password"),
                                   .tipp = Sprache::text("Ein neues Passwort erzeugen, das alte gilt dann nicht mehr",
                                                         "Create a new password, the old one stops working"),
                                   .aktion = {AktionsArt::passwortNeu, {}}}});
  karte.inhalt.push_back({std::move(knoepfe)});
  karte.inhalt.push_back({Schalter{.titel = Sprache::text("Fernzugriff erlauben", "Allow remote access"),
                                   .an = stand.erlauben,
                                   .tipp = Sprache::text("Aus: Niemand kann sich mit diesem Mac verbinden",
                                                         "Off: nobody can connect to this Mac"),
                                   .aktion = {AktionsArt::erlaubenSetzen, {}}}});
  return karte;
}

Element Hauptansicht::freigabe(FreigabeArt art, bool frei) {
  const auto& t = artentext(art);
  const auto titel = Sprache::text(t.titelDe, t.titelEn);
  Stapel zeile{.reihe = true, .abstand = 10};
  zeile.glieder.push_back({Text{.text = "",
                                .groesse = 16,
                                .farbe = frei ? Farbrolle::ok : Farbrolle::warnung,
                                .symbol = frei ? "checkmark.circle.fill" : "exclamationmark.circle"}});
  Stapel texte{.abstand = 1};
  texte.glieder.push_back({Text{.text = titel, .fett = true}});
  texte.glieder.push_back(
      {Text{.text = Sprache::text(t.untertitelDe, t.untertitelEn),
            .groesse = 11.5,
            .farbe = Farbrolle::text2,
            .umbrechen = true}});
  zeile.glieder.push_back({std::move(texte)});
  zeile.glieder.push_back({Luecke{}});
  zeile.glieder.push_back({Knopf{.titel = Sprache::text("Einrichten", "Set up"),
                                 .tipp = Sprache::text("Kurze Anleitung öffnen und " + titel + " einrichten",
                                                       "Open a short guide and set up " + titel),
                                 .aktion = {AktionsArt::anleitungOeffnen, artName(art)}}});
  if (frei) zeile.glieder.push_back({Text{.text = Sprache::text("Erteilt", "Granted"), .groesse = 12, .farbe = Farbrolle::ok}});
  return {zeile};
}

Karte Hauptansicht::freigabenKarte(const Stand& stand) {
  Karte karte{Sprache::text("Freigaben am Mac", "Permissions on this Mac"), "lock.shield", {}};
  karte.inhalt.push_back(
      {Text{.text = Sprache::text("Unter X11 braucht es keine Freigaben. Fehlt eine, zeigt „Einrichten“, was zu tun ist.",
                                  "X11 needs no permissions. If one is missing, “Set up” shows what to do."),
            .groesse = 12.5,
            .farbe = Farbrolle::text2,
            .umbrechen = true}});
  karte.inhalt.push_back(freigabe(FreigabeArt::bildschirm, stand.bildschirmFrei));
  karte.inhalt.push_back(freigabe(FreigabeArt::steuerung, stand.steuerungFrei));
  return karte;
}

Karte Hauptansicht::einstellungenKarte(const Stand& stand) {
  Karte karte{Sprache::text("Einstellungen", "Settings"), "gearshape", {}};
  Auswahl designs{.gewaehlt = stand.design,
                  .tipp = Sprache::text("Farben von VYN Remote macOS auswählen", "Choose the colors of VYN Remote macOS"),
                  .aktion = {AktionsArt::designSetzen, {}}};
  for (const auto& d : Design::alle()) designs.eintraege.push_back({d.schluessel, Sprache::text(d.name, d.nameEn)});
  Auswahl sprachen{.eintraege = {{"de", "Deutsch"}, {"en", "English"}},
                   .gewaehlt = stand.sprache,
                   .segmente = true,
                   .tipp = Sprache::text("Sprache der Oberfläche", "Language of the user interface"),
                   .aktion = {AktionsArt::spracheSetzen, {}}};
  auto reihe = [](std::string links, Element rechts) {
    Stapel s{.reihe = true};
    s.glieder.push_back({Text{.text = std::move(links)}});
    s.glieder.push_back({Luecke{}});
    s.glieder.push_back(std::move(rechts));
    return Element{std::move(s)};
  };
  karte.inhalt.push_back(reihe(Sprache::text("Design", "Theme"), {std::move(designs)}));
  karte.inhalt.push_back(reihe(Sprache::text("Sprache", "Language"), {std::move(sprachen)}));
  Stapel protokoll{.reihe = true};
  protokoll.glieder.push_back({Luecke{}});
  protokoll.glieder.push_back({Knopf{.titel = Sprache::text("Protokoll anzeigen", "Show log"),
                                     .tipp = Sprache::text("Sitzungsprotokoll im Dateimanager zeigen",
                                                           "Show the session log in the file manager"),
                                     .aktion = {AktionsArt::protokollZeigen, {}}}});
  karte.inhalt.push_back({std::move(protokoll)});
  return karte;
}

std::vector<Karte> Hauptansicht::linkeSpalte(const Stand& stand) { return {hilfeKarte(stand), freigabenKarte(stand)}; }

std::vector<Karte> Hauptansicht::rechteSpalte(const Stand& stand) { return {einstellungenKarte(stand)}; }

bool Hauptansicht::tourBeimErscheinen(bool bildschirmFrei, bool steuerungFrei) {
  return !(bildschirmFrei && steuerungFrei);
}

}  // namespace vyn
