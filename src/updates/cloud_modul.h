// The link of this machine to a cloud instance: pairing with an address and a pairing code, the report
// of this machine's description at start, after linking and daily, unlinking, and the check of a cloud
// user's access token during the host login.
//
// The module key lives only in the keychain (account "cloudSchluessel"); the instance's base address,
// the typed address and the instance identifier in the user defaults "cloudBasis", "cloudAdresse" and
// "cloudInstanz". Every request goes over HTTPS with the system's trust store plus "serverCA".
//
// Threads: link, report and unlink run one after another on the queue "vyn.cloud"; `verknuepfen` and
// `trennen` block their calling worker thread until their turn has run. Each token check runs on a
// thread of its own. `zustand` and `geaendert` belong to the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "basis/ausweis.h"
#include "basis/json.h"
#include "basis/schlange.h"
#include "plattform/hauptschleife.h"

namespace vyn {

// What a request to the cloud came back with: a status (0 when none arrived) and the body, or a
// failure text when the request could not be carried out.
struct CloudAntwort {
  bool gesendet = false;
  std::string fehler;
  int status = 0;
  std::string koerper;
};

// What a 2xx answer to the link hands over: the module key and the instance's base address and
// identifier as the answer names them.
struct CloudVerknuepfung {
  std::string schluessel;
  // "kern"."basis" when it is a string; the typed address stands in otherwise.
  std::optional<std::string> basis;
  // "kern"."instanz"; "" when missing or not a string.
  std::string instanz;
};

class CloudModul final {
 public:
  static constexpr std::size_t ausweisHoechstens = 8000;
  static constexpr std::size_t nameHoechstens = 40;

  // How long requests and the login's wait may take; tests shorten them.
  struct Grenzen {
    std::chrono::milliseconds leerlauf = std::chrono::seconds(20);
    std::chrono::milliseconds gesamt = std::chrono::seconds(60);
    std::chrono::milliseconds warten = std::chrono::seconds(25);
    std::uint64_t antwortHoechstens = 1 << 20;
  };

  CloudModul();
  ~CloudModul();
  CloudModul(const CloudModul&) = delete;
  CloudModul& operator=(const CloudModul&) = delete;

  static CloudModul& gemeinsam();

  // Takes the device ID and the relay address (host:port; empty: the built-in one), reads whether a
  // link is stored, reports once and then every 86,400 s on the main loop. Main thread, once per run.
  void einrichten(const std::string& id, const std::string& vermittlung);
  std::string id() const;
  std::string vermittlung() const;

  // {"verknuepft", "basis", "fehler"}; never waits on the keychain. Main thread.
  json zustand() const;
  // Pairs this machine: (true, "") when linked, else (false, "eingabe" | "nichtErreichbar" |
  // "kopplungscode" | "server"). Blocks the calling worker thread.
  std::pair<bool, std::string> verknuepfen(const std::string& adresse, const std::string& code);
  // Tells the cloud (when linked; its answer does not count) and forgets the link. Blocks the calling
  // worker thread.
  void trennen();
  // Queues a report; nothing is sent while unlinked.
  void melden();
  // Runs on the main loop after a link, each report while linked and each forgetting. Main thread.
  std::function<void()> geaendert;

  // Blocks until the check has an answer, `Grenzen::warten` (25 s) at most on `Uhr`.
  AusweisUrteil ausweisPruefenWartend(const std::string& ausweis);
  // The check itself, blocking for its request.
  AusweisUrteil ausweisPruefen(const std::string& ausweis);

  // Trimmed, without trailing "/", "https://" put in front unless it names http or https already.
  static std::string adresseNormal(std::string_view adresse);
  // The description the link (with the trimmed code) and the report (without) carry.
  json angaben(const std::optional<std::string>& code) const;
  // Reads a 2xx answer of the link: nothing unless it is an object with a non-empty string
  // "modul_schluessel" and an object "kern".
  static std::optional<CloudVerknuepfung> verknuepfAntwortLesen(std::string_view koerper);
  // Reads a 2xx answer of the token check for module `modul` and instance `instanz` ("" when none is
  // stored) at `jetzt` (seconds since 1970): the verdict, and on acceptance "exp" in seconds.
  static std::pair<AusweisUrteil, std::int64_t> ausweisAntwortLesen(std::string_view koerper, const std::string& modul,
                                                                     const std::string& instanz, std::int64_t jetzt);
  // A display name for one log line: line breaks and other control characters become blanks.
  static std::string protokollName(std::string_view name);

  void grenzenSetzen(Grenzen grenzen);
  // Waits until every queued link, report and unlink has run (tests and orderly ends).
  void leeren();

 private:
  struct Verwendet;

  std::pair<bool, std::string> verknuepfenJetzt(const std::string& adresse, const std::string& code);
  void meldenJetzt();
  void trennenJetzt();
  CloudAntwort anfrage(const std::string& adresse, const std::string& methode, const std::optional<json>& koerper,
                       bool modul) const;
  std::string anfrageBasis() const;
  std::string modulKennung() const;
  // Whether a link is stored; when so, the module key.
  std::optional<std::string> schluessel() const;
  void loeschen();
  // Posts one main-loop step: `letzterFehler_` = `fehler` (when given), `verknuepft_` = `verknuepft`
  // (when given), then `geaendert`.
  void melder(std::optional<std::string> fehler, std::optional<bool> verknuepft);

  mutable std::mutex sperre_;
  std::string vynId_;
  std::string vermittlung_;
  Grenzen grenzen_;
  // Accepted tokens and the second since 1970 until which they count as used.
  std::map<std::string, std::int64_t, std::less<>> benutzt_;

  // Main thread only.
  bool verknuepft_ = false;
  std::string letzterFehler_;
  Takt taktUhr_;

  Schlange schlange_{"vyn.cloud"};
};

// The program icon as a 128 × 128 PNG, built in from the icon's SVG; empty when the build has none.
std::span<const unsigned char> cloudLogoPng();

// The host login's token check, answered by the shared cloud link; the program entry installs it with
// `Ausweispruefung::einsetzen`.
std::shared_ptr<Ausweispruefung> cloudAusweispruefung();

}  // namespace vyn
