// The host side of the login: greets a helper that has just connected (directly on the LAN or through
// the relay) with a fresh challenge and a fresh P-256 key, takes the helper's key and seals the
// connection, reads the login and decides: refuse with a code word, or accept and tell who logged in.
// In this order it checks that remote access is on, that no session runs, the lock-out, a cloud access
// token when one is offered, then the proof of the device password or of the fixed password.
// `ablehnen` is every refusal of a helper, also the host service's and the session's own.
//
// Also here: what both sides of the login must agree on (the challenge's length and the keys of the
// greeting, the login and the refusal), so the helper side reads exactly what this side writes.
//
// Threads: `pruefen` runs on the thread that delivered the connection and blocks it for the whole
// exchange (up to 30 s per message, up to 25 s for the cloud); several run at once for different
// connections and share one `Fehlversuche`. `ablehnen` may be called from any thread and returns at
// once; its delayed close runs on the global queue.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "basis/anmeldung.h"
#include "basis/fehlversuche.h"
#include "basis/verbindung.h"

namespace vyn::Handschlag {

// The challenge at the front of the greeting.
inline constexpr std::size_t zufallLaenge = 16;
// How long the host waits for each of the helper's messages, and for the whole login: a helper that
// has not sent its login this long after the greeting is dropped, however it trickles its bytes.
inline constexpr auto lesefrist = std::chrono::seconds(30);
// The largest payload a helper may send before it is logged in. Its largest message then is the login:
// names, a 44-character proof and a cloud token of up to 8,000 characters, well under 9 KiB even with
// every name escaped. A frame announcing more closes the connection at once.
inline constexpr std::size_t anmeldeGrenze = std::size_t{16} << 10;
// A refused connection is closed this long after the refusal was queued.
inline constexpr auto schliessVerzug = std::chrono::milliseconds(300);

// Keys of the greeting (message 1): the host writes them, the helper reads them.
namespace Begruessung {
inline constexpr const char* id = "id";
inline constexpr const char* name = "name";
inline constexpr const char* typ = "typ";
inline constexpr const char* version = "version";
inline constexpr const char* programm = "programm";
inline constexpr const char* schluessel = "schluessel";
}  // namespace Begruessung

// Keys of the login (message 2): the helper writes them, the host reads them.
namespace Nachweis {
inline constexpr const char* name = "name";
inline constexpr const char* rechner = "rechner";
inline constexpr const char* benutzer = "benutzer";
inline constexpr const char* id = "id";
inline constexpr const char* design = "design";
inline constexpr const char* nachweis = "nachweis";
inline constexpr const char* ausweis = "ausweis";
}  // namespace Nachweis

// Keys of the answer (message 3) that every answer has; the session's hello adds its own.
namespace Antwort {
inline constexpr const char* ok = "ok";
inline constexpr const char* grund = "grund";
}  // namespace Antwort

// The refusal words of the login. The cloud check's verdict is passed on as it stands; "cloud" is also
// the word when this process has no cloud link at all.
namespace Grund {
inline constexpr std::string_view aus = "aus";
inline constexpr std::string_view belegt = "belegt";
inline constexpr std::string_view gesperrt = "gesperrt";
inline constexpr std::string_view ausweis = "ausweis";
inline constexpr std::string_view passwort = "passwort";
inline constexpr std::string_view cloud = "cloud";
// The user declined, or the host cannot serve (host service and session).
inline constexpr std::string_view nein = "nein";
}  // namespace Grund

// What the host presents and what it checks against, read by the host service for each connection.
struct Angaben {
  std::string id;        // the device ID
  std::string name;      // the computer name, announced on the LAN only
  std::string typ;       // the device kind, "mac"
  std::string programm;  // the program name
  std::string version;   // the program's version
  std::string passwort;  // the device password
  bool erlaubt = false;  // remote access is on
  bool belegt = false;   // a session is running
  std::string fest;      // the fixed password for unattended access; empty when none is set
};

// The whole exchange on `verbindung`, a fresh connection in the plain state. Gives who logged in; the
// connection then stays open, sealed unless a LAN helper skipped the key exchange. Gives nothing when
// the login was refused (the refusal is on its way and the connection closes shortly) or broke off
// (closed at once, no answer). Only a wrong password and a token the cloud calls bad count as failed
// logins in `fehler`; they and the refusals for the lock-out go into the log with the peer's address.
// Until the login is accepted no frame may carry more than `anmeldeGrenze`.
std::optional<Anmeldung> pruefen(const std::shared_ptr<Verbindung>& verbindung, const Angaben& angaben,
                                 Fehlversuche& fehler);

// Queues the refusal {"ok": false, "grund": grund} and closes the connection `schliessVerzug` later;
// the connection is held until then.
void ablehnen(const std::shared_ptr<Verbindung>& verbindung, std::string_view grund);

}  // namespace vyn::Handschlag
