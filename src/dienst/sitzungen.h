// The seam between the host service and the host session: the service accepts a helper (login,
// prompt, permission) and then asks this seam for a session to run on the connection's thread. It
// makes the real session unless a test installed sessions of its own. `erstellen` is called on
// connection threads.
#pragma once

#include <memory>
#include <string>

#include "basis/verbindung.h"
#include "plattform/ablage.h"

namespace vyn {

class Dienst;

// One session as the service holds it: made for an accepted connection, run once.
class LaufendeSitzung {
 public:
  virtual ~LaufendeSitzung() = default;
  // Runs the whole session on the calling connection thread; returns once it has ended and its
  // connection is closed.
  virtual void laufen() = 0;
  // Switches this computer's microphone for the helper; whether it runs (on) or was switched off. Any
  // thread; false once the session has begun to end.
  virtual bool mikro(bool an) = 0;
  // Sends one file of this computer to the helper on a thread of its own; returns at once.
  virtual void dateiSenden(const std::string& pfad) = 0;
  // The local user cancels the transfer `nr` of one direction (the row's `eingehend`); the helper is
  // told. Main thread.
  virtual void uebertragungAbbrechen(int nr, bool eingehend) = 0;
  // The session's connection, for what the service itself sends (chat lines).
  virtual Verbindung& verbindung() = 0;
};

class Sitzungen {
 public:
  static constexpr const char* dienstName = "Sitzungen";
  virtual ~Sitzungen() = default;

  // A session for the accepted connection and the helper's display name, not running yet; nothing when
  // no session can be run here (the service then refuses the helper with "nein").
  virtual std::shared_ptr<LaufendeSitzung> erstellen(std::shared_ptr<Verbindung> verbindung, const std::string& anzeige,
                                                     std::weak_ptr<Dienst> dienst) = 0;

  // The installed implementation; the real sessions when none is.
  static std::shared_ptr<Sitzungen> gemeinsam();
  static std::shared_ptr<Sitzungen> einsetzen(std::shared_ptr<Sitzungen> s) {
    return Ablage<Sitzungen>::einsetzen(std::move(s));
  }
};

}  // namespace vyn
