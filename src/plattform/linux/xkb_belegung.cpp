#include "plattform/linux/xkb_belegung.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace vyn::x11 {

namespace {

struct XkbBelegungFrei {
  void operator()(XkbDescPtr p) const { XkbFreeKeyboard(p, 0, True); }
};

// Dead keys as the spacing accent they put on the next letter, so "´" and "^" keys count by their
// character like any other.
constexpr std::pair<KeySym, char32_t> xkbToteTasten[] = {
    {XK_dead_grave, U'`'},     {XK_dead_acute, U'´'},       {XK_dead_circumflex, U'^'}, {XK_dead_tilde, U'~'},
    {XK_dead_macron, U'¯'},    {XK_dead_breve, U'˘'},       {XK_dead_abovedot, U'˙'},   {XK_dead_diaeresis, U'¨'},
    {XK_dead_abovering, U'˚'}, {XK_dead_doubleacute, U'˝'}, {XK_dead_caron, U'ˇ'},      {XK_dead_cedilla, U'¸'},
};

}  // namespace

char32_t zeichenVon(KeySym s) {
  if ((s >= 0x20 && s <= 0x7e) || (s >= 0xa0 && s <= 0xff)) return static_cast<char32_t>(s);
  if ((s & 0xff000000UL) == 0x01000000UL) return static_cast<char32_t>(s & 0x00ffffffUL);
  for (const auto& [tot, zeichen] : xkbToteTasten) {
    if (s == tot) return zeichen;
  }
  return 0;
}

Tastenbelegung belegungLesen(Display* d, std::optional<int> gruppe) {
  Tastenbelegung belegung;
  int opcode = 0, ereignis = 0, fehler = 0, haupt = XkbMajorVersion, neben = XkbMinorVersion;
  if (!XkbQueryExtension(d, &opcode, &ereignis, &fehler, &haupt, &neben)) return belegung;
  std::unique_ptr<XkbDescRec, XkbBelegungFrei> xkb(XkbGetMap(d, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd));
  if (!xkb || XkbGetNames(d, XkbKeyNamesMask, xkb.get()) != Success || !xkb->names || !xkb->map) return belegung;
  if (!gruppe) {
    XkbStateRec zustand{};
    gruppe = XkbGetState(d, XkbUseCoreKbd, &zustand) == Success ? zustand.group : 0;
  }
  for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
    const char* roh = xkb->names->keys[code].name;
    Tastenbelegung::Taste taste;
    taste.name.assign(roh, strnlen(roh, XkbKeyNameLength));
    if (taste.name.empty()) continue;
    taste.code = static_cast<std::uint32_t>(code);
    // A key with fewer groups than the layout wraps round to its first ones, as the server does.
    const int gruppen = XkbKeyNumGroups(xkb.get(), code);
    if (gruppen > 0) {
      const int g = std::max(*gruppe, 0) % gruppen;
      const KeySym symbol = XkbKeySymEntry(xkb.get(), code, 0, g);
      taste.zeichen = zeichenVon(symbol);
      taste.dritteEbene = symbol == XK_ISO_Level3_Shift;
    }
    belegung.tasten.push_back(std::move(taste));
  }
  return belegung;
}

}  // namespace vyn::x11
