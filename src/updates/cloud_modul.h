// The link of this machine to a cloud instance. So far it holds only what the host service and the
// host login need: the device ID and relay address the host service hands over at its start, and the
// blocking check of a cloud user's access token. Pairing does not exist yet, so this machine is never
// linked: there is nothing to report to a cloud, and an unlinked machine refuses every token with
// "cloud". Any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "basis/ausweis.h"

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

 private:
  mutable std::mutex sperre_;
  std::string id_;
  std::string vermittlung_;
};

// The host login's token check, answered by the shared cloud link; the program entry installs it with
// `Ausweispruefung::einsetzen`.
std::shared_ptr<Ausweispruefung> cloudAusweispruefung();

}  // namespace vyn
