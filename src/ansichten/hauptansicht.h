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

#include "dienst/chat_zeile.h"
#include "dienst/uebertragung.h"
#include "plattform/beschreibung.h"
#include "plattform/freigaben.h"

namespace vyn {

class Hauptansicht final {
 public:
  // The window's title, in the language of the moment.
  static std::string titel();
  static constexpr double breite = 910;
  static constexpr double spalte = 430;
  static constexpr std::chrono::milliseconds tourNachErscheinen{600};
  // The symbol name of the program's own icon.
  static constexpr const char* programmSymbol = "programm";
  // How long the request card must have been on screen before Return answers it: the service raises the
  // window when a request comes, and a Return typed for another program must not grant control.
  static constexpr std::chrono::seconds anfrageTasteNach{1};

  // What the content shows.
  struct Stand {
    std::string id{};
    std::string passwort{};
    std::string server{};
    std::string heimnetzFehler{};  // empty while the home network reaches this computer
    bool erlauben = true;
    bool bildschirmFrei = false;
    bool steuerungFrei = false;
    std::string design{};
    std::string sprache{};
    std::string version{};
    // The helper who waits for an answer, and whether Return may answer yet.
    std::optional<std::string> anfrage{};
    bool anfrageTaste = false;
    // The running session.
    std::optional<std::string> sitzungName{};
    std::vector<ChatZeile> chat{};
    bool helferSpricht = false;
    bool mikroAn = false;
    std::string nachricht{};  // the chat field's draft (view state)
    std::vector<Uebertragung> uebertragungen{};
    // The offered update.
    struct Update {
      bool anzeigen = false;
      bool laeuft = false;
      std::string server{};
      std::string hinweis{};  // in the interface language
      double fortschritt = -1;
      std::string fehler{};         // of the last install started here (view state)
      bool beschaeftigt = false;  // an install started here has not returned yet
      std::string webHost{};
    } update{};
  };

  // The header row: icon, name and version, "Einrichtung", the relay state.
  static Element kopf(const Stand& stand);
  static Karte hilfeKarte(const Stand& stand);
  static Karte freigabenKarte(const Stand& stand);
  static Element freigabe(FreigabeArt art, bool frei);
  static Karte einstellungenKarte(const Stand& stand);
  // Shown while a helper waits: the peer's name goes in as plain text.
  static Karte anfrageKarte(const std::string& name, bool mitTaste);
  static Karte sitzungKarte(const std::string& name, const Stand& stand);
  static Element mikroKnopf(bool an);
  static Karte dateienKarte(const std::vector<Uebertragung>& uebertragungen);
  static Element uebertragungZeile(const Uebertragung& u);
  static Karte updateKarte(const Stand::Update& update);
  // The rows the transfers card lists: the last ones, oldest first.
  static constexpr std::size_t uebertragungenGezeigt = 3;
  // The left column (help and permissions) and the right one: request, session, transfers and update
  // while there is one, then settings.
  static std::vector<Karte> linkeSpalte(const Stand& stand);
  static std::vector<Karte> rechteSpalte(const Stand& stand);

  // Whether the tour opens by itself when the content appears: only while a permission is missing.
  // With both granted nothing would be left to set up, so it opens only from "Einrichtung".
  static bool tourBeimErscheinen(bool bildschirmFrei, bool steuerungFrei);
};

}  // namespace vyn
