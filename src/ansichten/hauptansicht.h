// The help window's content as descriptions: the header, the "Hilfe bekommen" card, the permissions
// card with its two rows and the settings card, from a plain snapshot of what the host service
// publishes. The window reads the service into a `Stand` and describes again after every change; the
// controls' actions come back as `Aktion` values that `Hauptansicht::ausfuehren` (the window's side)
// applies. Any thread for the descriptions; the language is read at the call.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "plattform/beschreibung.h"
#include "plattform/freigaben.h"

namespace vyn {

class Hauptansicht final {
 public:
  static constexpr const char* titel = "VYN Remote macOS – Hilfe bekommen";
  static constexpr double breite = 910;
  static constexpr double spalte = 430;
  static constexpr std::chrono::milliseconds tourNachErscheinen{600};

  // What the content shows.
  struct Stand {
    std::string id;
    std::string passwort;
    std::string server;
    bool erlauben = true;
    bool bildschirmFrei = false;
    bool steuerungFrei = false;
    std::string design;
    std::string sprache;
    std::string version;
  };

  // The header row: icon, name and version, "Einrichtung", the relay state.
  static Element kopf(const Stand& stand);
  static Karte hilfeKarte(const Stand& stand);
  static Karte freigabenKarte(const Stand& stand);
  static Element freigabe(FreigabeArt art, bool frei);
  static Karte einstellungenKarte(const Stand& stand);
  // The left column (help and permissions) and the right one (this far: settings).
  static std::vector<Karte> linkeSpalte(const Stand& stand);
  static std::vector<Karte> rechteSpalte(const Stand& stand);

  // Whether the tour opens by itself when the content appears: only while a permission is missing.
  // With both granted nothing would be left to set up, so it opens only from "Einrichtung".
  static bool tourBeimErscheinen(bool bildschirmFrei, bool steuerungFrei);
};

}  // namespace vyn
