// Helpers for the input tests that run against a private Xvfb: what the server reports about the
// pointer and the keyboard, monitors and a second master pointer. The server handles each client's
// requests in order but different clients in any order, so the tests wait for a state rather than
// expect it at once.
#pragma once

#include "x11_hilfen.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace vyn::test {

// Asks until `bedingung` holds, for at most `grenze` of real time.
inline bool bis(const std::function<bool()>& bedingung, std::chrono::milliseconds grenze = std::chrono::seconds(5)) {
  const auto ende = std::chrono::steady_clock::now() + grenze;
  while (!bedingung()) {
    if (std::chrono::steady_clock::now() > ende) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct Zeigerstand {
  int x = 0;
  int y = 0;
  unsigned maske = 0;
};

inline Zeigerstand zeiger(Display* d) {
  Window wurzel = 0, kind = 0;
  int wx = 0, wy = 0;
  Zeigerstand z;
  XQueryPointer(d, DefaultRootWindow(d), &wurzel, &kind, &z.x, &z.y, &wx, &wy, &z.maske);
  return z;
}

inline bool zeigerBei(Display* d, int x, int y) {
  const auto z = zeiger(d);
  return z.x == x && z.y == y;
}

inline constexpr unsigned alleKnoepfe = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;

// The keycodes the server holds down.
inline std::set<int> gedrueckt(Display* d) {
  char tasten[32] = {};
  XQueryKeymap(d, tasten);
  std::set<int> codes;
  for (int code = 0; code < 256; ++code) {
    if (tasten[code / 8] & (1 << (code % 8))) codes.insert(code);
  }
  return codes;
}

// Puts the screen's only CRTC into a new mode of the given size at (x, y): a real mode change, which
// the server announces to every client that asked for RandR events.
inline bool modusSetzen(Display* d, int x, int y, unsigned breite, unsigned hoehe) {
  const Window wurzel = DefaultRootWindow(d);
  XRRScreenResources* res = XRRGetScreenResources(d, wurzel);
  if (!res || res->ncrtc < 1 || res->noutput < 1) return false;
  std::string name = std::to_string(breite) + "x" + std::to_string(hoehe);
  XRRModeInfo info{};
  info.width = breite;
  info.height = hoehe;
  info.name = name.data();
  info.nameLength = static_cast<unsigned>(name.size());
  info.dotClock = 25'000'000;
  info.hTotal = breite + 160;
  info.vTotal = hoehe + 45;
  const RRMode modus = XRRCreateMode(d, wurzel, &info);
  XRRAddOutputMode(d, res->outputs[0], modus);
  const Status s = XRRSetCrtcConfig(d, res, res->crtcs[0], CurrentTime, x, y, modus, RR_Rotate_0, res->outputs, 1);
  XRRFreeScreenResources(res);
  XSync(d, False);
  return s == Success;
}

// A second master pointer, as a second person's mouse, moved through its own XTest device from a
// connection whose client pointer it is.
inline bool zweiterZeiger(Display* d, const char* name) {
  XIAddMasterInfo neu{XIAddMaster, const_cast<char*>(name), True, True};
  XIChangeHierarchy(d, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&neu), 1);
  XSync(d, False);
  const std::string gesucht = std::string(name) + " pointer";
  int anzahl = 0;
  XIDeviceInfo* geraete = XIQueryDevice(d, XIAllMasterDevices, &anzahl);
  int id = -1;
  for (int i = 0; i < anzahl; ++i) {
    if (geraete[i].use == XIMasterPointer && gesucht == geraete[i].name) id = geraete[i].deviceid;
  }
  XIFreeDeviceInfo(geraete);
  if (id < 0) return false;
  XISetClientPointer(d, None, id);
  XSync(d, False);
  return true;
}

}  // namespace vyn::test
