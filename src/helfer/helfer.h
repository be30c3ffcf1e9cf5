// The helper side of the login: this machine logs in to another device that it wants to help, on a
// peer connection that is already open (direct on the LAN or through the relay), and the record of how
// such an attempt ended. The routes to the host (LAN search, relay) live beside it in helfer_relais.h.
//
// Threads: `anmelden` blocks its worker thread (the connect flow's global queue) for up to 85 s and
// never runs on the main thread; `istIp` and `HelferErgebnis` are free of shared state.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basis/json.h"
#include "basis/verbindung.h"

namespace vyn {

// How one connection attempt as helper ended: a logged-in connection with what the host told about
// itself, or a code word. A failure carries whatever was read before it. A value: made on a worker
// thread, handed to the main thread, which opens the viewer from a successful one.
struct HelferErgebnis final {
  // The logged-in connection, open and, when the host offered a key, encrypted; only on success. The
  // receiver of the result owns it (and closes it).
  std::shared_ptr<Verbindung> v;
  // The code word of the failure; none on success.
  std::optional<std::string> fehler;
  // The host's display name: its greeting's "name", else the computer name of its hello.
  std::string name;
  // The kind of the host device as it announced itself ("mac" for a host of this program).
  std::string typ = "windows";
  // The host's nine-digit device ID as it announced it.
  std::string id;
  // The login name of the user at the host.
  std::string benutzer;
  // The host's displays, each {"nr", "breite", "hoehe", "haupt"}.
  std::vector<json> monitore;
  // How the host was reached: the IPv4 address for a direct connection, "Internet" through the relay.
  std::string adresse;
  // The host announced another device ID than the one asked for (the failure is then "protokoll"):
  // an address that now belongs to another device, which never got the proof.
  bool andereId = false;
};

namespace Helfer {

// Time limits of the login: the host's greeting, then its answer to the login (which may wait for the
// user at the host to allow the connection).
inline constexpr auto begruessungsFrist = std::chrono::seconds(10);
inline constexpr auto antwortFrist = std::chrono::seconds(75);

// What this machine presents when it logs in.
struct Angaben {
  // The host's device password as typed or stored; the proof trims and lower-cases it itself.
  std::string passwort;
  // The display name of this machine's user.
  std::string anzeigename;
  // This machine's own device ID.
  std::string eigeneId;
  // This machine's theme key.
  std::string design;
  // Goes into the result's `adresse` unchanged ("Internet" or the IPv4 text).
  std::string adresse;
  // A cloud user's access token, sent in place of a password that counts: the host asks its cloud and
  // ignores the proof. Empty for every login of the connect flow; a host accepts one only through the
  // relay with the key exchange.
  std::string ausweis = {};
  // Called on the login's thread once the login has left: from then on the host has the request and
  // its user may be asked to allow it, which can take a minute.
  std::function<void()> angefragt = {};
};

// Runs the helper side of the login on `v`. On success the result holds `v`, open; on every failure
// `v` has been closed and the result carries the code word: "protokoll" (no usable greeting, a host
// key that fails, or another device than `erwarteteId`, marked by `andereId`), "veraltet" (a relayed
// host that offers no key), "keineAntwort" (no answer to the login), the host's own refusal word, or
// "nein".
// `erwarteteId` is the device ID asked for, when the target was one: a host that announces another
// non-empty ID is left before the proof leaves, so a stale address never learns a login meant for
// another device.
HelferErgebnis anmelden(const std::shared_ptr<Verbindung>& v, const Angaben& angaben,
                        const std::optional<std::string>& erwarteteId = std::nullopt);

// True when `text` holds a "." and is, as a whole, a dotted IPv4 address (four decimal numbers 0 to
// 255). No trimming.
bool istIp(std::string_view text);

}  // namespace Helfer
}  // namespace vyn
