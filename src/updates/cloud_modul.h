// The link of this machine to a cloud instance. So far it holds only what the host service, the host
// login and the main page need: the device ID and relay address the host service hands over at its
// start, the blocking check of a cloud user's access token, the link state the page shows and the
// removal of a stored link. Pairing does not exist yet, so this machine is never linked by this
// program: there is nothing to report to a cloud, an unlinked machine refuses every token with
// "cloud", and a pairing attempt with valid input gets "nichtVerfuegbar". Any thread, unless said.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "basis/ausweis.h"
#include "basis/json.h"

namespace vyn {

class CloudModul final {
 public:
  static CloudModul& gemeinsam();

  // Takes the device ID and the relay address (host:port; empty: the built-in one) that reports to the
  // cloud carry. Called once, by the host service's start, on the main thread; returns at once.
  void einrichten(const std::string& id, const std::string& vermittlung);
  std::string id() const;
  std::string vermittlung() const;

  // Blocks until the check has an answer, 25 s at most.
  AusweisUrteil ausweisPruefenWartend(const std::string& ausweis);

  // {"verknuepft": a link is stored, "basis": the stored cloud base address or "", "fehler": the
  // result word of the last report, "" when fine}.
  json zustand() const;
  // Pairs this machine with a cloud instance: (true, "") when linked, else (false, code word): "eingabe"
  // for an empty address or a code of fewer than 8 characters. Blocks the calling worker thread.
  std::pair<bool, std::string> verknuepfen(const std::string& adresse, const std::string& code);
  // Drops the stored link (user defaults and the keychain item). Blocks the calling worker thread.
  void trennen();
  // Runs on the main loop after every change of the link state; the main window installs it. Main
  // thread.
  std::function<void()> geaendert;

 private:
  // Posts `geaendert` to the main loop, where it runs only while the link exists (always: shared).
  void geaendertMelden();

  mutable std::mutex sperre_;
  std::string id_;
  std::string vermittlung_;
};

// The host login's token check, answered by the shared cloud link; the program entry installs it with
// `Ausweispruefung::einsetzen`.
std::shared_ptr<Ausweispruefung> cloudAusweispruefung();

}  // namespace vyn
