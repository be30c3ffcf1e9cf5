// The host login's seam to the cloud link: the blocking check of a cloud access token. The foundation
// holds only this interface, so it never depends on the cloud link above it; the program entry installs
// the cloud link's check, tests install scripted verdicts. Called on connection threads; blocks at most
// 25 s.
#pragma once

#include <memory>
#include <string>

#include "plattform/ablage.h"

namespace vyn {

// The verdict on one token: accepted with the user's name, or refused with a code word. A value.
struct AusweisUrteil final {
  bool angenommen = false;
  std::string name;  // the cloud user's display name; only when accepted
  std::string wort;  // the refusal word ("cloud", "ausweis", "rolle", "cloudFehler"); empty when accepted
};

class Ausweispruefung {
 public:
  static constexpr const char* dienstName = "Ausweispruefung";
  virtual ~Ausweispruefung() = default;

  virtual AusweisUrteil pruefenWartend(const std::string& ausweis) = 0;

  static Ausweispruefung& gemeinsam() { return Ablage<Ausweispruefung>::gemeinsam(); }
  static std::shared_ptr<Ausweispruefung> einsetzen(std::shared_ptr<Ausweispruefung> a) {
    return Ablage<Ausweispruefung>::einsetzen(std::move(a));
  }
};

}  // namespace vyn
