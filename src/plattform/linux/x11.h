// Shared X11 plumbing: every thread that talks to the X server opens a connection of its own.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plattform/bildschirme.h"

namespace vyn::x11 {

struct AnzeigeSchliessen {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using Anzeige = std::unique_ptr<Display, AnzeigeSchliessen>;

// Opens a connection to `name` (empty: $DISPLAY). Before the first connection of the process it turns
// on Xlib's thread support and installs error handlers that log instead of ending the process, also
// when the connection itself breaks: the calls on a broken connection then fail instead.
// Nothing when the display cannot be opened.
Anzeige oeffnen(const std::string& name = {});

// While it lives, the X errors of the calling thread's connection are recorded here instead of being
// logged, so a thread that owns its connection can react to them. Errors reach the handler on the
// thread that reads the reply, which with one connection per thread is the thread that caused them.
// Only one trap per thread at a time.
class Fehlerfalle final {
 public:
  Fehlerfalle();
  ~Fehlerfalle();
  Fehlerfalle(const Fehlerfalle&) = delete;
  Fehlerfalle& operator=(const Fehlerfalle&) = delete;

  // The first protocol error since the trap was made or last cleared.
  const std::optional<XErrorEvent>& fehler() const { return fehler_; }
  // The connection to the server broke (it went away or the socket failed); nothing works on it now.
  bool verloren() const { return verloren_; }
  void leeren() { fehler_.reset(); }

  // Xlib's text for an error code ("BadMatch (invalid parameter attributes)").
  static std::string text(Display* anzeige, int code);

 private:
  friend int fehlerAufnehmen(Display*, XErrorEvent*);
  friend int verbindungVerloren(Display*);
  std::optional<XErrorEvent> fehler_;
  bool verloren_ = false;
};

// The XRandR monitors of the display as displays, main display first; the whole root window as one
// display when RandR reports none. Empty when neither can be read.
std::vector<Bildschirm> monitore(Display* anzeige);

}  // namespace vyn::x11
