#include "plattform/linux/x11.h"

#include <cstdio>
#include <mutex>

namespace vyn::x11 {

namespace {

// Xlib's default handler ends the process on any protocol error, such as a window or monitor that
// vanished between two requests; the callers check their results instead.
int fehlerMelden(Display* anzeige, XErrorEvent* fehler) {
  char text[256] = {};
  XGetErrorText(anzeige, fehler->error_code, text, sizeof text);
  std::fprintf(stderr, "vyn: X-Fehler %s (Anfrage %d.%d)\n", text, fehler->request_code, fehler->minor_code);
  return 0;
}

}  // namespace

Anzeige oeffnen(const std::string& name) {
  static std::once_flag einmal;
  std::call_once(einmal, [] {
    XInitThreads();
    XSetErrorHandler(fehlerMelden);
  });
  return Anzeige(XOpenDisplay(name.empty() ? nullptr : name.c_str()));
}

}  // namespace vyn::x11
