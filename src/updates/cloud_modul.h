// The link of this machine to a cloud instance. So far it holds only what the host login needs: the
// blocking check of a cloud user's access token. Pairing does not exist yet, so this machine is never
// linked, and an unlinked machine refuses every token with "cloud". Any thread.
#pragma once

#include <memory>
#include <string>

#include "basis/ausweis.h"

namespace vyn {

class CloudModul final {
 public:
  static CloudModul& gemeinsam();

  // Blocks until the check has an answer, 25 s at most.
  AusweisUrteil ausweisPruefenWartend(const std::string& ausweis);
};

// The host login's token check, answered by the shared cloud link; the program entry installs it with
// `Ausweispruefung::einsetzen`.
std::shared_ptr<Ausweispruefung> cloudAusweispruefung();

}  // namespace vyn
