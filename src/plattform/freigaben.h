// The two permissions the host needs: to see the screen and to control mouse and keyboard. On X11 no
// permission exists: seeing the screen counts as granted when the X display answers and the desktop
// session is not a Wayland one (there an X display shows only the X programs), control when the display
// has the XTest extension. The answers are decided once and never change, since an answer that flapped
// would make the views flap and relaunch the program in a loop.
// The two answers may be read from any thread (a connection thread checks at login); the requests and
// the settings pages belong to the main thread.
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
