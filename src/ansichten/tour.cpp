#include "tour.h"

#include <string>

#include "ansichten/anleitung.h"
#include "basis/sprache.h"
#include "plattform/hauptschleife.h"

namespace vyn {

namespace {

// One status line of the last step.
Element zustand(std::string text, bool ok) {
  return {Text{.text = std::move(text),
               .farbe = ok ? Farbrolle::ok : Farbrolle::warnung,
               .symbol = ok ? "checkmark.circle.fill" : "exclamationmark.circle"}};
}

}  // namespace

Tour::Tour() = default;

void Tour::setzen(int schritt) {
  *schritt_ = schritt;
  if (*geaendert_) (*geaendert_)();
}

void Tour::spaeterSetzen(int schritt) {
  Hauptschleife::gemeinsam().spaeter(
      weiterNach, [schwach = std::weak_ptr<int>(schritt_), geaendert = std::weak_ptr(geaendert_), schritt] {
        auto stand = schwach.lock();
        auto handler = geaendert.lock();
        if (!stand || !handler) return;
        *stand = schritt;
        if (*handler) (*handler)();
      });
}

void Tour::erscheinen() { setzen(0); }

void Tour::bildschirmGeaendert(bool frei) {
  if (frei && schritt() == 0) spaeterSetzen(1);
}

void Tour::steuerungGeaendert(bool frei) {
  if (frei && schritt() == 1) spaeterSetzen(2);
}

void Tour::weiter() {
  if (schritt() < letzterSchritt) setzen(schritt() + 1);
}

void Tour::zurueck() {
  if (schritt() > 0) setzen(schritt() - 1);
}

Blatt Tour::beschreiben(bool bildschirmFrei, bool steuerungFrei) const {
  const int s = schritt();
  Blatt blatt;

  Stapel kopf{.reihe = true};
  kopf.glieder.push_back({Text{.text = Sprache::text("Einrichtung von VYN Remote", "VYN Remote setup"),
                               .groesse = 16,
                               .fett = true,
                               .symbol = "wand.and.stars"}});
  kopf.glieder.push_back({Luecke{}});
  for (int i = 0; i <= letzterSchritt; ++i) {
    const auto farbe = i == s ? Farbrolle::akzent : i < s ? Farbrolle::ok : Farbrolle::linie;
    kopf.glieder.push_back({Punkt{.groesse = 9, .farbe = farbe}});
  }
  blatt.inhalt.push_back({std::move(kopf)});
  const auto nummer = std::to_string(s + 1);
  blatt.inhalt.push_back({Text{.text = Sprache::text("Schritt " + nummer + " von 3", "Step " + nummer + " of 3"),
                               .groesse = 12,
                               .farbe = Farbrolle::text2}});

  if (s >= letzterSchritt) {
    blatt.inhalt.push_back(
        {Text{.text = Sprache::text("Freigaben unter X11", "Permissions on X11"), .groesse = 14, .fett = true}});
    blatt.inhalt.push_back(
        {Text{.text = Sprache::text("Unter X11 braucht VYN Remote keine Freigaben. Fehlt oben eine, hilft "
                                    "„Einrichten“ im Hilfefenster. Sonst kann sich dein Helfer mit VYN-ID und "
                                    "Passwort verbinden.",
                                    "On X11 VYN Remote needs no permissions. If one above is missing, “Set up” "
                                    "in the help window helps. Otherwise your helper can connect with VYN ID and "
                                    "password."),
              .umbrechen = true}});
    blatt.inhalt.push_back(zustand(Sprache::text("Bildschirmaufnahme", "Screen recording"), bildschirmFrei));
    blatt.inhalt.push_back(zustand(Sprache::text("Bedienungshilfen", "Accessibility"), steuerungFrei));
  } else {
    const auto art = s == 0 ? FreigabeArt::bildschirm : FreigabeArt::steuerung;
    const bool frei = s == 0 ? bildschirmFrei : steuerungFrei;
    blatt.inhalt.push_back(EinzelAnleitung::titelZeile(art, frei, 14, false));
    blatt.inhalt.push_back(EinzelAnleitung::schrittListe(art, frei));
  }

  Stapel knoepfe{.reihe = true};
  knoepfe.glieder.push_back({Knopf{.titel = Sprache::text("Später", "Later"),
                                   .tipp = Sprache::text("Tour schließen, über „Einrichtung“ jederzeit wieder öffnen",
                                                         "Close the tour, reopen any time via “Setup”"),
                                   .taste = Tastenrolle::escape,
                                   .aktion = {AktionsArt::tourFertig, {}}}});
  knoepfe.glieder.push_back({Luecke{}});
  if (s >= 1) {
    knoepfe.glieder.push_back({Knopf{.titel = Sprache::text("Zurück", "Back"),
                                     .tipp = Sprache::text("Vorheriger Schritt", "Previous step"),
                                     .aktion = {AktionsArt::tourZurueck, {}}}});
  }
  if (s >= letzterSchritt) {
    knoepfe.glieder.push_back({Knopf{.titel = Sprache::text("Fertig", "Done"),
                                     .art = Knopfart::haupt,
                                     .tipp = Sprache::text("Tour schließen", "Close the tour"),
                                     .taste = Tastenrolle::eingabe,
                                     .aktion = {AktionsArt::tourFertig, {}}}});
  } else {
    knoepfe.glieder.push_back({Knopf{.titel = Sprache::text("Weiter", "Next"),
                                     .art = Knopfart::haupt,
                                     .tipp = Sprache::text("Nächster Schritt", "Next step"),
                                     .taste = Tastenrolle::eingabe,
                                     .aktion = {AktionsArt::tourWeiter, {}}}});
  }
  blatt.inhalt.push_back({std::move(knoepfe)});
  return blatt;
}

}  // namespace vyn
