#include "hauptansicht.h"

#include <algorithm>

#include "ansichten/anleitung.h"
#include "ansichten/bytezahl.h"
#include "basis/design.h"
#include "basis/kennung.h"
#include "basis/programm.h"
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

std::string Hauptansicht::titel() {
  return std::string(Programm::name) + " – " + Sprache::text("Hilfe bekommen", "Get help");
}

Element Hauptansicht::kopf(const Stand& stand) {
  const bool verbunden = stand.server == "verbunden";
  Stapel zeile{.reihe = true, .abstand = 10};
  zeile.glieder.push_back({Text{.text = "", .groesse = 34, .symbol = std::string(Hauptansicht::programmSymbol)}});
  Stapel name{.abstand = 1};
  name.glieder.push_back({Text{.text = Programm::name, .groesse = 17, .fett = true}});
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
  const bool heimnetz = stand.heimnetzFehler.empty();
  std::string tipp = verbunden ? Sprache::text("Mit dem VYN-Server verbunden", "Connected to the VYN server")
                               : Sprache::text("VYN-Server nicht erreichbar", "VYN server not reachable");
  if (!heimnetz) tipp += " · " + Sprache::text("Heimnetz: ", "Home network: ") + stand.heimnetzFehler;
  Stapel relais{.reihe = true, .abstand = 6, .tipp = std::move(tipp)};
  relais.glieder.push_back({Punkt{.groesse = 8,
                                  .farbe = verbunden  ? Farbrolle::ok
                                           : heimnetz ? Farbrolle::text2
                                                      : Farbrolle::warnung}});
  relais.glieder.push_back({Text{
      .text = verbunden ? Sprache::text("Übers Internet erreichbar", "Reachable over the internet")
              : heimnetz ? Sprache::text("Nur im Heimnetz", "Home network only")
                         : Sprache::text("Auch im Heimnetz nicht erreichbar", "Not reachable on the home network either"),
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
                                   .tipp = Sprache::text("Aus: Niemand kann sich mit diesem Rechner verbinden",
                                                         "Off: nobody can connect to this computer"),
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
  Karte karte{Sprache::text("Freigaben auf diesem Rechner", "Permissions on this computer"), "lock.shield", {}};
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
                  .tipp = Sprache::text("Farben von VYN Remote auswählen", "Choose the colors of VYN Remote"),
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

Karte Hauptansicht::anfrageKarte(const std::string& name, bool mitTaste) {
  Karte karte{name + Sprache::text(" möchte sich verbinden", " wants to connect"), "person.wave.2", {}};
  karte.inhalt.push_back(
      {Text{.text = Sprache::text("Der Helfer sieht deinen Bildschirm und kann ihn steuern. Du kannst jederzeit trennen.",
                                  "The helper sees your screen and can control it. You can disconnect at any time."),
            .groesse = 12.5,
            .farbe = Farbrolle::text2,
            .umbrechen = true}});
  Stapel knoepfe{.reihe = true};
  knoepfe.glieder.push_back({Knopf{.titel = Sprache::text("Ablehnen", "Decline"),
                                   .tipp = Sprache::text("Verbindung ablehnen", "Decline the connection"),
                                   .aktion = {AktionsArt::anfrageAblehnen, {}}}});
  knoepfe.glieder.push_back({Knopf{.titel = Sprache::text("Erlauben", "Allow"),
                                   .art = Knopfart::haupt,
                                   .tipp = Sprache::text("Helfer verbinden lassen", "Let the helper connect"),
                                   .taste = mitTaste ? Tastenrolle::eingabe : Tastenrolle::keine,
                                   .aktion = {AktionsArt::anfrageErlauben, {}}}});
  karte.inhalt.push_back({std::move(knoepfe)});
  return karte;
}

Element Hauptansicht::mikroKnopf(bool an) {
  return {Knopf{.titel = an ? Sprache::text("Mikro aus", "Mic off") : Sprache::text("Mikro an", "Mic on"),
                .symbol = an ? "mic.fill" : "mic.slash",
                .art = an ? Knopfart::haupt : Knopfart::schlicht,
                .tipp = an ? Sprache::text("Mikrofon ausschalten, der Helfer hört dich nicht mehr",
                                           "Turn the microphone off, the helper no longer hears you")
                           : Sprache::text("Mikrofon einschalten, damit der Helfer dich hört",
                                           "Turn the microphone on so the helper can hear you"),
                .aktion = {AktionsArt::mikroUmschalten, {}}}};
}

Karte Hauptansicht::sitzungKarte(const std::string& name, const Stand& stand) {
  Karte karte{Sprache::text("Verbunden mit ", "Connected to ") + name, "link", {}};
  if (stand.helferSpricht) {
    karte.inhalt.push_back({Text{.text = Sprache::text("Helfer spricht", "Helper is speaking"),
                                 .groesse = 12.5,
                                 .farbe = Farbrolle::akzent,
                                 .symbol = "speaker.wave.2.fill"}});
  }
  Verlauf verlauf{.hoehe = 130};
  for (const auto& z : stand.chat) verlauf.zeilen.push_back({z.text, !z.vonHelfer});
  karte.inhalt.push_back({std::move(verlauf)});
  Stapel senden{.reihe = true};
  senden.glieder.push_back({Textfeld{.text = stand.nachricht,
                                    .platzhalter = Sprache::text("Nachricht an den Helfer…", "Message to the helper…"),
                                    .aendern = {AktionsArt::nachrichtAendern, {}},
                                    .senden = {AktionsArt::nachrichtSenden, {}}}});
  senden.glieder.push_back({Knopf{.titel = Sprache::text("Senden", "Send"),
                                  .art = Knopfart::haupt,
                                  .tipp = Sprache::text("Nachricht an den Helfer senden", "Send the message to the helper"),
                                  .aktion = {AktionsArt::nachrichtSenden, {}}}});
  karte.inhalt.push_back({std::move(senden)});
  Stapel steuerung{.reihe = true};
  steuerung.glieder.push_back(mikroKnopf(stand.mikroAn));
  steuerung.glieder.push_back({Knopf{.titel = Sprache::text("Datei senden…", "Send file…"),
                                     .symbol = "doc.badge.arrow.up",
                                     .tipp = Sprache::text("Eine Datei von diesem Rechner an den Helfer schicken",
                                                           "Send a file from this computer to the helper"),
                                     .aktion = {AktionsArt::dateiSenden, {}}}});
  steuerung.glieder.push_back({Luecke{}});
  steuerung.glieder.push_back({Knopf{.titel = Sprache::text("Trennen", "Disconnect"),
                                     .art = Knopfart::gefahr,
                                     .tipp = Sprache::text("Verbindung zum Helfer beenden", "End the connection to the helper"),
                                     .aktion = {AktionsArt::trennen, {}}}});
  karte.inhalt.push_back({std::move(steuerung)});
  return karte;
}

Element Hauptansicht::uebertragungZeile(const Uebertragung& u) {
  Stapel zeile{.reihe = true, .abstand = 10};
  zeile.glieder.push_back({Text{.text = "",
                                .groesse = 16,
                                .farbe = Farbrolle::akzent,
                                .symbol = u.eingehend ? "arrow.down.circle" : "arrow.up.circle"}});
  Stapel mitte{.abstand = 3};
  // The file name is the peer's: plain text, one line.
  mitte.glieder.push_back({Text{.text = u.name, .groesse = 12.5, .mitteKuerzen = true}});
  const bool laeuft = u.zustand == "laeuft";
  if (laeuft) {
    const auto gesamt = std::max<std::int64_t>(u.groesse, 1);
    mitte.glieder.push_back({Fortschritt{.anteil = static_cast<double>(u.fertig) / static_cast<double>(gesamt)}});
  }
  std::string status;
  if (u.zustand == "fertig") {
    status = (u.eingehend ? Sprache::text("Empfangen", "Received") : Sprache::text("Gesendet", "Sent")) + " · " +
             Bytezahl::text(u.groesse);
  } else if (u.zustand == "abgebrochen") {
    status = Sprache::text("Abgebrochen", "Cancelled");
  } else if (u.zustand == "fehler") {
    status = Sprache::text("Fehler bei der Übertragung", "Transfer failed");
  } else {
    status = Bytezahl::text(u.fertig) + " / " + Bytezahl::text(u.groesse);
  }
  mitte.glieder.push_back(
      {Text{.text = status, .groesse = 11, .farbe = u.zustand == "fehler" ? Farbrolle::gefahr : Farbrolle::text2}});
  zeile.glieder.push_back({std::move(mitte)});
  zeile.glieder.push_back({Luecke{}});
  if (laeuft) {
    zeile.glieder.push_back({Knopf{.titel = Sprache::text("Abbrechen", "Cancel"),
                                   .art = Knopfart::gefahr,
                                   .tipp = Sprache::text("Übertragung abbrechen", "Cancel the transfer"),
                                   .aktion = {AktionsArt::uebertragungAbbrechen, u.id}}});
  } else if (u.zustand == "fertig" && u.eingehend && u.ziel) {
    zeile.glieder.push_back({Knopf{.titel = Sprache::text("Zeigen", "Show"),
                                   .tipp = Sprache::text("Datei im Dateimanager zeigen", "Show the file in the file manager"),
                                   .aktion = {AktionsArt::dateiZeigen, u.id}}});
  }
  return {zeile};
}

Karte Hauptansicht::dateienKarte(const std::vector<Uebertragung>& uebertragungen) {
  Karte karte{Sprache::text("Dateien", "Files"), "arrow.up.arrow.down.circle", {}};
  const auto erste = uebertragungen.size() > uebertragungenGezeigt ? uebertragungen.size() - uebertragungenGezeigt : 0;
  for (auto i = erste; i < uebertragungen.size(); ++i) karte.inhalt.push_back(uebertragungZeile(uebertragungen[i]));
  karte.inhalt.push_back({Text{.text = Sprache::text("Empfangene Dateien liegen in Downloads › VYN Remote.",
                                                     "Received files are saved in Downloads › VYN Remote."),
                               .groesse = 11.5,
                               .farbe = Farbrolle::text2,
                               .umbrechen = true}});
  return karte;
}

Karte Hauptansicht::updateKarte(const Stand::Update& update) {
  Karte karte{Sprache::text("Neue Version ", "New version ") + update.server, "arrow.down.circle", {}};
  if (!update.hinweis.empty()) {
    karte.inhalt.push_back(
        {Text{.text = update.hinweis, .groesse = 12, .farbe = Farbrolle::text2, .umbrechen = true, .zeilen = 8}});
  }
  if (update.laeuft) {
    // Negative while idle, and not a number at worst: both stand at 0.
    karte.inhalt.push_back({Fortschritt{.anteil = update.fortschritt > 0 ? update.fortschritt : 0}});
  }
  if (!update.fehler.empty()) {
    karte.inhalt.push_back(
        {Text{.text = update.fehler, .groesse = 11.5, .farbe = Farbrolle::gefahr, .umbrechen = true}});
  }
  // From the press until the install returns, not only while the download runs: the install steps run
  // with `laeuft` false, and a second press would start a second download over the first.
  const bool frei = !update.laeuft && !update.beschaeftigt;
  Stapel knoepfe{.reihe = true};
  knoepfe.glieder.push_back({Knopf{.titel = Sprache::text("Später", "Later"),
                                   .tipp = Sprache::text("Bis zur nächsten Version nicht mehr anzeigen",
                                                         "Do not show again until the next version"),
                                   .aktiv = frei,
                                   .aktion = {AktionsArt::updateSpaeter, {}}}});
  knoepfe.glieder.push_back({Luecke{}});
  knoepfe.glieder.push_back(
      {Knopf{.titel = Sprache::text("Jetzt aktualisieren", "Update now"),
             .art = Knopfart::haupt,
             .tipp = Sprache::text("Update von " + update.webHost + " laden, Prüfsumme prüfen, installieren und neu starten",
                                   "Download the update from " + update.webHost +
                                       ", verify the checksum, install and restart"),
             .aktiv = frei,
             .aktion = {AktionsArt::updateInstallieren, {}}}});
  karte.inhalt.push_back({std::move(knoepfe)});
  return karte;
}

std::vector<Karte> Hauptansicht::linkeSpalte(const Stand& stand) { return {hilfeKarte(stand), freigabenKarte(stand)}; }

std::vector<Karte> Hauptansicht::rechteSpalte(const Stand& stand) {
  std::vector<Karte> karten;
  if (stand.anfrage) karten.push_back(anfrageKarte(*stand.anfrage, stand.anfrageTaste));
  if (stand.sitzungName) karten.push_back(sitzungKarte(*stand.sitzungName, stand));
  if (!stand.uebertragungen.empty()) karten.push_back(dateienKarte(stand.uebertragungen));
  if (stand.update.anzeigen || stand.update.laeuft) karten.push_back(updateKarte(stand.update));
  karten.push_back(einstellungenKarte(stand));
  return karten;
}

bool Hauptansicht::tourBeimErscheinen(bool bildschirmFrei, bool steuerungFrei) {
  return !(bildschirmFrei && steuerungFrei);
}

}  // namespace vyn
