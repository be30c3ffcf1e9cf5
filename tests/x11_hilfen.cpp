#include "x11_hilfen.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>
#include <memory>
#include <string_view>

namespace vyn::test {

std::vector<std::uint32_t> monitoreSetzen(Display* d, const std::vector<Monitor>& monitore) {
  const Window wurzel = DefaultRootWindow(d);
  int anzahl = 0;
  XRRMonitorInfo* alte = XRRGetMonitors(d, wurzel, False, &anzahl);
  RROutput ausgang = None;
  for (int i = 0; i < anzahl; ++i) {
    if (alte[i].noutput > 0) ausgang = alte[i].outputs[0];
    if (alte[i].automatic == False) XRRDeleteMonitor(d, wurzel, alte[i].name);
  }
  XRRFreeMonitors(alte);
  bool erster = true;
  std::vector<std::uint32_t> ids;
  for (const auto& monitor : monitore) {
    XRRMonitorInfo* m = XRRAllocateMonitor(d, erster && ausgang != None ? 1 : 0);
    if (erster && ausgang != None) m->outputs[0] = ausgang;
    erster = false;
    m->name = XInternAtom(d, monitor.name, False);
    m->primary = monitor.primaer ? True : False;
    m->x = monitor.x;
    m->y = monitor.y;
    m->width = monitor.breite;
    m->height = monitor.hoehe;
    m->mwidth = monitor.breite / 4;
    m->mheight = monitor.hoehe / 4;
    XRRSetMonitor(d, wurzel, m);
    ids.push_back(static_cast<std::uint32_t>(m->name));
    XRRFreeMonitors(m);
  }
  XSync(d, False);
  return ids;
}

void rechteckFuellen(Display* d, int x, int y, int breite, int hoehe, std::uint32_t farbe) {
  const Window wurzel = DefaultRootWindow(d);
  GC gc = XCreateGC(d, wurzel, 0, nullptr);
  // On a TrueColor visual of depth 24 the pixel value is the colour itself.
  XSetForeground(d, gc, farbe);
  XSetSubwindowMode(d, gc, IncludeInferiors);
  XFillRectangle(d, wurzel, gc, x, y, static_cast<unsigned>(breite), static_cast<unsigned>(hoehe));
  XFreeGC(d, gc);
  XSync(d, False);
}

Window fensterZeigen(Display* d, int x, int y, int breite, int hoehe, std::uint32_t farbe) {
  XSetWindowAttributes attribute{};
  attribute.override_redirect = True;
  attribute.background_pixel = farbe;
  const Window fenster =
      XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(breite), static_cast<unsigned>(hoehe), 0,
                    CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attribute);
  XMapRaised(d, fenster);
  XSync(d, False);
  return fenster;
}

void mausSetzen(Display* d, int x, int y) {
  XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
  XSync(d, False);
}

void mausQuadrat(Display* d, int seite) {
  const Window wurzel = DefaultRootWindow(d);
  const auto s = static_cast<unsigned>(seite);
  Pixmap form = XCreatePixmap(d, wurzel, s, s, 1);
  GC gc = XCreateGC(d, form, 0, nullptr);
  XSetForeground(d, gc, 1);
  XFillRectangle(d, form, gc, 0, 0, s, s);
  XFreeGC(d, gc);
  XColor schwarz{};
  XColor weiss{};
  weiss.red = weiss.green = weiss.blue = 0xffff;
  // Source bits 1 take the foreground colour: all black, fully covered by the mask.
  Cursor cursor = XCreatePixmapCursor(d, form, form, &schwarz, &weiss, 0, 0);
  XDefineCursor(d, wurzel, cursor);
  XFreeCursor(d, cursor);
  XFreePixmap(d, form);
  XSync(d, False);
}

bool tastaturBelegung(Display* d, const char* symbole) {
  XkbComponentNamesRec namen{};
  namen.keycodes = const_cast<char*>("evdev+aliases(qwertz)");
  namen.types = const_cast<char*>("complete");
  namen.compat = const_cast<char*>("complete");
  namen.symbols = const_cast<char*>(symbole);
  namen.geometry = const_cast<char*>("pc(pc105)");
  // Loaded by the server itself, which then changes every keyboard, XTest's included.
  XkbDescPtr belegung = XkbGetKeyboardByName(d, XkbUseCoreKbd, &namen, XkbGBN_AllComponentsMask,
                                             XkbGBN_AllComponentsMask, True);
  if (!belegung) return false;
  XkbFreeKeyboard(belegung, 0, True);
  XSync(d, False);
  return true;
}

void tasteDruecken(Display* d, const char* position, bool runter) {
  struct Freigeben {
    void operator()(XkbDescPtr p) const { XkbFreeKeyboard(p, 0, True); }
  };
  std::unique_ptr<XkbDescRec, Freigeben> xkb(XkbGetMap(d, 0, XkbUseCoreKbd));
  if (!xkb || XkbGetNames(d, XkbKeyNamesMask, xkb.get()) != Success || !xkb->names) return;
  const std::string_view gesucht(position);
  for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
    const char* name = xkb->names->keys[code].name;
    if (std::string_view(name, strnlen(name, XkbKeyNameLength)) != gesucht) continue;
    XTestFakeKeyEvent(d, static_cast<unsigned>(code), runter ? True : False, CurrentTime);
    XSync(d, False);
    return;
  }
}

void knopfDruecken(Display* d, unsigned knopf, bool runter) {
  XTestFakeButtonEvent(d, knopf, runter ? True : False, CurrentTime);
  XSync(d, False);
}

}  // namespace vyn::test
