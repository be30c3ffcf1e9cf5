#include "plattform/linux/x11.h"

#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <mutex>

namespace vyn::x11 {

namespace {

thread_local Fehlerfalle* falle = nullptr;

// Runs in place of the process exit Xlib would otherwise perform after a broken connection; returning
// leaves the connection marked as broken, and every later call on it fails at once.
void nichtBeenden(Display*, void*) {}

}  // namespace

// Xlib's default handler ends the process on any protocol error, such as a window or monitor that
// vanished between two requests; the callers check their results instead.
int fehlerAufnehmen(Display* anzeige, XErrorEvent* fehler) {
  if (falle) {
    if (!falle->fehler_) falle->fehler_ = *fehler;
    return 0;
  }
  std::fprintf(stderr, "vyn: X-Fehler %s (Anfrage %d.%d)\n", Fehlerfalle::text(anzeige, fehler->error_code).c_str(),
               fehler->request_code, fehler->minor_code);
  return 0;
}

int verbindungVerloren(Display* anzeige) {
  if (falle) {
    falle->verloren_ = true;
  } else {
    std::fprintf(stderr, "vyn: Verbindung zur X-Anzeige %s verloren\n", DisplayString(anzeige));
  }
  return 0;
}

Fehlerfalle::Fehlerfalle() { falle = this; }

Fehlerfalle::~Fehlerfalle() {
  if (falle == this) falle = nullptr;
}

std::string Fehlerfalle::text(Display* anzeige, int code) {
  char text[256] = {};
  XGetErrorText(anzeige, code, text, sizeof text);
  return text;
}

Anzeige oeffnen(const std::string& name) {
  static std::once_flag einmal;
  std::call_once(einmal, [] {
    XInitThreads();
    XSetErrorHandler(fehlerAufnehmen);
    XSetIOErrorHandler(verbindungVerloren);
  });
  Anzeige anzeige(XOpenDisplay(name.empty() ? nullptr : name.c_str()));
  if (anzeige) XSetIOErrorExitHandler(anzeige.get(), nichtBeenden, nullptr);
  return anzeige;
}

std::vector<Bildschirm> monitore(Display* d) {
  const Window wurzel = DefaultRootWindow(d);
  std::vector<Bildschirm> liste;
  int ereignis = 0;
  int fehler = 0;
  int anzahl = 0;
  XRRMonitorInfo* monitore = nullptr;
  if (XRRQueryExtension(d, &ereignis, &fehler)) monitore = XRRGetMonitors(d, wurzel, True, &anzahl);
  for (int i = 0; i < anzahl; ++i) {
    const auto& m = monitore[i];
    // A monitor's name atom serves as its ID: the server keeps an atom for its whole life, so the ID
    // survives mode and layout changes.
    char* name = XGetAtomName(d, m.name);
    liste.push_back({static_cast<std::uint32_t>(m.name), m.x, m.y, m.width, m.height, m.primary != 0,
                     name ? name : ""});
    if (name) XFree(name);
  }
  if (monitore) XRRFreeMonitors(monitore);
  if (liste.empty()) {
    XWindowAttributes attribute{};
    if (!XGetWindowAttributes(d, wurzel, &attribute)) return {};
    liste.push_back({static_cast<std::uint32_t>(wurzel), 0, 0, attribute.width, attribute.height, true, "screen"});
  }
  return Bildschirme::hauptZuerst(std::move(liste));
}

}  // namespace vyn::x11
