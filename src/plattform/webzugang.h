// HTTPS requests to web servers: the maker's web server (version check, update download) and the
// cloud API. HTTPS only; the server's chain and name are checked against the system's trust store and
// an optional extra CA file, and there is no way to skip the check. Redirects are never followed here:
// the caller sees the status and the "Location" and decides, each hop checked before contact.
//
// Threads: any thread but the main thread (a request blocks until it ends); requests on several
// threads run side by side. The callbacks run on the requesting thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "plattform/ablage.h"
#include "plattform/webadresse.h"

namespace vyn {

struct WebAnfrage {
  std::string methode = "GET";
  // Only "https" addresses are fetched; any other scheme fails without contact.
  Webadresse adresse;
  // Whole header lines, "Name: Wert"; nothing else is sent but what the transfer itself needs.
  std::vector<std::string> kopfzeilen;
  // The body; none sends no body (and no "Content-Type" unless the caller set one).
  std::optional<std::string> koerper;
  std::optional<std::filesystem::path> zusatzCA;
  // The request fails when no byte arrives for `leerlauf` (from the start on, connecting included) or,
  // when set, when it takes longer than `gesamt`.
  std::chrono::milliseconds leerlauf = std::chrono::seconds(12);
  std::optional<std::chrono::milliseconds> gesamt;
  // A body larger than this, announced or received, fails the request with `zuGross`.
  std::uint64_t hoechstens = 1 << 20;
};

// The head of an answer: status, announced length, and the "Location" of a redirect as sent.
struct WebKopf {
  int status = 0;
  std::optional<std::uint64_t> laenge;
  std::optional<std::string> weiter;
};

enum class WebFehler {
  keiner,
  zeit,         // a time limit ran out
  verbindung,   // no connection, TLS refused, broken stream, not HTTP
  zuGross,      // the body is larger than allowed
  abgebrochen,  // a callback stopped the request
  adresse,      // not an https address
};

struct WebErgebnis {
  WebFehler fehler = WebFehler::keiner;
  // What went wrong, in a few words for a log or a user text; empty without a failure.
  std::string beschreibung;
  // Status 0 when no head arrived.
  WebKopf kopf;
};

// An answer collected in memory.
struct GesammelteAntwort {
  WebErgebnis ergebnis;
  std::string koerper;
};

class Webzugang {
 public:
  static constexpr const char* dienstName = "Webzugang";
  // Given the head once it is complete; false stops the request (`abgebrochen`).
  using KopfEmpfaenger = std::function<bool(const WebKopf&)>;
  // Given the body in pieces as they arrive; false stops the request (`abgebrochen`).
  using DatenEmpfaenger = std::function<bool(std::span<const std::uint8_t>)>;

  virtual ~Webzugang() = default;

  // Runs one request to its end; the body goes to `daten` (which may be empty to drop it).
  virtual WebErgebnis senden(const WebAnfrage& anfrage, const KopfEmpfaenger& kopf, const DatenEmpfaenger& daten) = 0;

  // One request whose body is collected; past `hoechstens` it fails with `zuGross` and no body.
  GesammelteAntwort anfrage(const WebAnfrage& anfrage);

  static Webzugang& gemeinsam() { return Ablage<Webzugang>::gemeinsam(); }
  static std::shared_ptr<Webzugang> einsetzen(std::shared_ptr<Webzugang> w) {
    return Ablage<Webzugang>::einsetzen(std::move(w));
  }
};

// The extra CA of self-hosted servers: the file the user default "serverCA" names, if any.
std::optional<std::filesystem::path> zusatzCAausVorgaben();

}  // namespace vyn
