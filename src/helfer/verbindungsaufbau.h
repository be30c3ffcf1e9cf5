// Connecting to another device as its helper, from the main page's "verbinden" to a logged-in
// connection: the request is fixed on the main thread (`anfrage`), the routes are tried on a thread of
// its own (`wegSuchen`: direct address, LAN search, relay, the favourite's stored address, which is
// tried at once beside the others), and the outcome is applied on the main thread again (favourite,
// keychain, log). Each step is reported as soon as it is known (`Schritt`), so the person waiting sees
// what was tried and what failed, and when the other side has the request. What the owner does with a
// success (the viewer window, the page's answer) is its own: it gets the opened connection back.
//
// Threads: `anfrage` and `starten` on the main thread; `wegSuchen` blocks its caller for minutes and
// runs on the request's thread "vyn.verbinden" (one per request, since several may run at once and a
// bounded pool would be blocked by them); the result comes back through the main loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basis/daten.h"
#include "basis/heimnetz.h"
#include "basis/json.h"
#include "helfer/helfer.h"

namespace vyn {

class Verbindungsaufbau final {
 public:
  // How long a direct TCP connection may take to start, and how long the LAN is searched.
  static constexpr auto startFrist = std::chrono::seconds(6);
  static constexpr int suchMs = 1200;

  // Everything the routes need, fixed before any network work.
  struct Anfrage {
    // "ziel" without the spaces and tabs at both ends.
    std::string ziel;
    // The decimal digits of the target.
    std::string id;
    // As typed, or the stored one (see `ausFavorit`); untrimmed, the login proof trims it itself.
    std::string passwort;
    bool merken = true;
    // The password came from the keychain.
    bool ausFavorit = false;
    // This computer's own device ID as the host service publishes it.
    std::string eigeneId;
    // The relay as "host:port".
    std::string relais;
    std::string anzeigename;
    std::string design;
    // The favourite of the ID, when there is one.
    std::optional<json> favorit;
  };

  // Where the routes go. Only tests change it, to reach a host service on free ports.
  struct Wege {
    std::uint16_t port = Heimnetz::verbindungsPort;
    std::uint16_t suchPort = Heimnetz::suchPort;
    // The search's broadcast targets (host byte order); none: this machine's.
    std::optional<std::vector<std::uint32_t>> suchZiele;
  };

  // One step of the routes, reported as soon as it is known. `weg` and `stand`:
  //   "heimnetz": "suche", "gefunden" (with `adresse`), "nichtGefunden";
  //   "server": "frage", "nichtErreichbar", "unbekannt" (the relay knows no such device online),
  //             "keineAntwort", "voll";
  //   "adresse" (the typed or the stored address): "versuche", "nichtErreichbar", "anderesGeraet";
  //   "anmeldung": "warten" (the host has the request; its user may have to allow it).
  struct Schritt {
    std::string weg;
    std::string stand;
    std::string adresse = {};
    bool operator==(const Schritt&) const = default;
  };
  // Called on the routes' threads; `starten` hands each step to the main thread.
  using Melden = std::function<void(const Schritt& schritt)>;

  // How the routes ended: a logged-in connection in `ergebnis.v`, or a code word. `vorNetz` marks a
  // refusal that came before any network work (the page's answer then carries no "ausFavorit").
  struct Ausgang {
    HelferErgebnis ergebnis;
    bool vorNetz = false;
  };

  // Called on the main thread with a success (the favourite recorded, the password stored when asked,
  // the log written; the connection is the callee's to own and close) or with nothing after a failure,
  // which the page has then been answered.
  using Erfolg = std::function<void(HelferErgebnis ergebnis)>;
  // The page's reply function.
  using Antwort = std::function<void(const json& wert)>;

  // Fixes the request (main thread): the target and its ID, the settings' display name and theme, the
  // favourite and, when the typed password is blank and a favourite exists, the stored password of
  // "geraet-" + ID.
  static Anfrage anfrage(const Daten& daten, std::string_view ziel, std::string passwort, bool merken,
                         std::string eigeneId, std::string relais);

  // Tries the routes and gives how they ended; blocks (worker thread only). The ID route searches the
  // LAN and, beside it, starts a direct channel to the favourite's stored address; when that channel
  // stands once the search has found nothing, the login goes there without waiting for the relay,
  // else the relay is asked and the stored address is the fallback when the relay cannot help.
  static Ausgang wegSuchen(const Anfrage& anfrage, const Wege& wege, const Melden& melden = {});

  // Runs `wegSuchen` on a thread of its own and applies the outcome on the main thread: a failure is
  // answered through `antwort` at once; a success is recorded in `daten` (which outlives the request:
  // the program's settings store) and handed to `erfolg`, which answers the page itself.
  static void starten(Daten& daten, Anfrage anfrage, Antwort antwort, Erfolg erfolg);
  static void starten(Daten& daten, Anfrage anfrage, Antwort antwort, Erfolg erfolg, Wege wege);
  // As above; `stand` gets every step on the main thread, each before the outcome.
  static void starten(Daten& daten, Anfrage anfrage, Antwort antwort, Erfolg erfolg, Wege wege, Melden stand);

  // A step of the request for `ziel` as the page's event "verbindenStand" carries it.
  static json schrittJson(std::string_view ziel, const Schritt& schritt);

  // The recording of a success (main thread): the ID when the host named none, the favourite with its
  // address (through the relay the stored one, never "Internet"), the trimmed password under "geraet-"
  // + ID when asked and not taken from there, and the log line.
  static void eintragen(Daten& daten, const Anfrage& anfrage, HelferErgebnis& ergebnis);

  // The page's answer to a failure.
  static json fehlerAntwort(const Ausgang& ausgang, bool ausFavorit);
};

}  // namespace vyn
