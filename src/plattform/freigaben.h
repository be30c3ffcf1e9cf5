// The two permissions the host needs: to see the screen and to control mouse and keyboard. On X11 no
// permission exists: both count as granted when the X display answers and has the XTest extension.
// Main thread.
#pragma once

#include <memory>

#include "plattform/ablage.h"

namespace vyn {

enum class FreigabeArt { bildschirm, steuerung };

class Freigaben {
 public:
  static constexpr const char* dienstName = "Freigaben";
  virtual ~Freigaben() = default;

  // Granted now, without asking.
  virtual bool bildschirmFrei() = 0;
  virtual bool steuerungFrei() = 0;
  // The system's own request, where there is one.
  virtual void bildschirmAnfragen() = 0;
  virtual void steuerungAnfragen() = 0;
  // Opens the system's settings page of that permission, where there is one.
  virtual void einstellungenOeffnen(FreigabeArt art) = 0;

  static Freigaben& gemeinsam() { return Ablage<Freigaben>::gemeinsam(); }
  static std::shared_ptr<Freigaben> einsetzen(std::shared_ptr<Freigaben> f) {
    return Ablage<Freigaben>::einsetzen(std::move(f));
  }
};

}  // namespace vyn
