#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "plattform/linux/linux_dienste.h"
#include "plattform/linux/x11.h"
#include "plattform/linux/xkb_belegung.h"

namespace vyn {

namespace {

struct TastaturFreigeben {
  void operator()(XkbDescPtr p) const { XkbFreeKeyboard(p, 0, True); }
};

using XkbTastencodes = std::map<std::string, KeyCode, std::less<>>;

// XKB key names (and their aliases) → this keyboard's keycodes; read again with the layout.
XkbTastencodes tastencodesLesen(Display* d) {
  XkbTastencodes codes;
  int opcode = 0, ereignis = 0, fehler = 0, haupt = XkbMajorVersion, neben = XkbMinorVersion;
  if (!XkbQueryExtension(d, &opcode, &ereignis, &fehler, &haupt, &neben)) return codes;
  std::unique_ptr<XkbDescRec, TastaturFreigeben> xkb(XkbGetMap(d, 0, XkbUseCoreKbd));
  if (!xkb || XkbGetNames(d, XkbKeyNamesMask | XkbKeyAliasesMask, xkb.get()) != Success || !xkb->names) {
    return codes;
  }
  const auto name = [](const char* roh) { return std::string(roh, strnlen(roh, XkbKeyNameLength)); };
  for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
    auto n = name(xkb->names->keys[code].name);
    if (!n.empty()) codes.emplace(std::move(n), static_cast<KeyCode>(code));
  }
  for (int i = 0; i < xkb->names->num_key_aliases && xkb->names->key_aliases; ++i) {
    const auto& alias = xkb->names->key_aliases[i];
    if (auto echt = codes.find(name(alias.real)); echt != codes.end()) codes.emplace(name(alias.alias), echt->second);
  }
  return codes;
}

// XTest has no per-event modifier flags: each flag is a key held while the flag is set. The helper's
// Command becomes Control, so its copy, paste and select-all shortcuts act the same here, and its
// Control the Super key, its right Option the right Alt key (AltGr where the layout has it).
struct FlaggenTaste {
  Eingeber::Flaggen flagge;
  const char* name;
};
constexpr FlaggenTaste flaggenTasten[] = {
    {Eingeber::umschalt, "LFSH"},
    {Eingeber::befehl, "LCTL"},
    {Eingeber::wahl, "LALT"},
    {Eingeber::control, "LWIN"},
    {Eingeber::wahlRechts, "RALT"},
};

struct KnopfArt {
  Eingeber::Maus art;
  unsigned knopf;  // 0: a motion only
  bool runter;
};
constexpr KnopfArt knopfArten[] = {
    {Eingeber::Maus::bewegt, 0, false},      {Eingeber::Maus::linksGezogen, 0, false},
    {Eingeber::Maus::rechtsGezogen, 0, false}, {Eingeber::Maus::mitteGezogen, 0, false},
    {Eingeber::Maus::linksRunter, 1, true},  {Eingeber::Maus::linksHoch, 1, false},
    {Eingeber::Maus::rechtsRunter, 3, true}, {Eingeber::Maus::rechtsHoch, 3, false},
    {Eingeber::Maus::mitteRunter, 2, true},  {Eingeber::Maus::mitteHoch, 2, false},
};

// Posts through XTest on a connection of its own and flushes after each event, so nothing waits in
// Xlib's buffer. Every key and button it pressed and did not release is released when it goes away:
// XTest presses outlive the client that made them. The session's threads call it; a lock serialises them.
class XTestEingeber final : public Eingeber {
 public:
  XTestEingeber(x11::Anzeige anzeige, int randrBasis, int xkbBasis)
      : anzeige_(std::move(anzeige)), randrBasis_(randrBasis), xkbBasis_(xkbBasis) {
    belegungLesen();
  }

  ~XTestEingeber() override {
    Display* d = anzeige_.get();
    for (unsigned knopf : knoepfe_) XTestFakeButtonEvent(d, knopf, False, CurrentTime);
    for (KeyCode code : tasten_) XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
  }

  void maus(Maus art, Punkt ort, int /*klickZahl: X counts clicks itself*/) override {
    std::scoped_lock lock(sperre_);
    Display* d = anzeige_.get();
    // A button event has no position of its own: it happens where the pointer is, so the pointer goes
    // to the event's point first, also when an earlier move was held back.
    XTestFakeMotionEvent(d, DefaultScreen(d), ort.x, ort.y, CurrentTime);
    for (const auto& k : knopfArten) {
      if (k.art != art || k.knopf == 0) continue;
      XTestFakeButtonEvent(d, k.knopf, k.runter ? True : False, CurrentTime);
      if (k.runter) {
        knoepfe_.insert(k.knopf);
      } else {
        knoepfe_.erase(k.knopf);
      }
    }
    XFlush(d);
  }

  void rad(int rasten) override {
    std::scoped_lock lock(sperre_);
    Display* d = anzeige_.get();
    const unsigned knopf = rasten > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(rasten); ++i) {
      XTestFakeButtonEvent(d, knopf, True, CurrentTime);
      XTestFakeButtonEvent(d, knopf, False, CurrentTime);
    }
    XFlush(d);
  }

  void taste(std::string_view name, bool runter) override {
    std::scoped_lock lock(sperre_);
    druecken(name, runter);
    XFlush(anzeige_.get());
  }

  void flaggen(Flaggen neu) override {
    std::scoped_lock lock(sperre_);
    for (const auto& f : flaggenTasten) {
      const bool war = (flaggen_ & f.flagge) != 0;
      const bool wird = (neu & f.flagge) != 0;
      if (war != wird) druecken(f.name, wird);
    }
    flaggen_ = neu;
    XFlush(anzeige_.get());
  }

  std::optional<Punkt> zeiger() override {
    std::scoped_lock lock(sperre_);
    Display* d = anzeige_.get();
    Window wurzel = 0, kind = 0;
    int x = 0, y = 0, fx = 0, fy = 0;
    unsigned maske = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &wurzel, &kind, &x, &y, &fx, &fy, &maske)) return std::nullopt;
    return Punkt{x, y};
  }

  std::uint64_t anordnungsStand() override {
    std::scoped_lock lock(sperre_);
    ereignisseLesen();
    return stand_;
  }

  std::shared_ptr<const Tastenbelegung> belegung() override {
    std::scoped_lock lock(sperre_);
    ereignisseLesen();
    if (belegungAlt_) belegungLesen();
    return belegung_;
  }

 private:
  // Reads what already arrived, without a round trip: changes of the display layout and of the keyboard
  // layout (a new keymap, a changed map, another group).
  void ereignisseLesen() {
    Display* d = anzeige_.get();
    while (XPending(d) > 0) {
      XEvent ereignis;
      XNextEvent(d, &ereignis);
      if (ereignis.type == MappingNotify) {
        XRefreshKeyboardMapping(&ereignis.xmapping);
        belegungAlt_ = true;
      } else if (xkbBasis_ >= 0 && ereignis.type == xkbBasis_) {
        belegungAlt_ = true;
      } else if (randrBasis_ >= 0 &&
                 (ereignis.type == randrBasis_ + RRScreenChangeNotify || ereignis.type == randrBasis_ + RRNotify)) {
        XRRUpdateConfiguration(&ereignis);
        ++stand_;
      }
    }
  }

  void belegungLesen() {
    codes_ = tastencodesLesen(anzeige_.get());
    auto neu = std::make_shared<const Tastenbelegung>(x11::belegungLesen(anzeige_.get()));
    // A notice that changed nothing the keys depend on keeps the object, so users keep their tables.
    if (!belegung_ || !(*belegung_ == *neu)) belegung_ = std::move(neu);
    belegungAlt_ = false;
  }

  void druecken(std::string_view name, bool runter) {
    auto code = codes_.find(name);
    if (code == codes_.end()) return;
    XTestFakeKeyEvent(anzeige_.get(), code->second, runter ? True : False, CurrentTime);
    if (runter) {
      tasten_.insert(code->second);
    } else {
      tasten_.erase(code->second);
    }
  }

  std::mutex sperre_;
  x11::Anzeige anzeige_;
  const int randrBasis_;
  const int xkbBasis_;
  XkbTastencodes codes_;
  std::shared_ptr<const Tastenbelegung> belegung_;
  bool belegungAlt_ = true;
  std::set<KeyCode> tasten_;
  std::set<unsigned> knoepfe_;
  Flaggen flaggen_ = 0;
  std::uint64_t stand_ = 0;
};

}  // namespace

std::shared_ptr<Eingeber> xtestEingeber(const std::string& anzeigeName) {
  auto anzeige = x11::oeffnen(anzeigeName);
  if (!anzeige) return nullptr;
  Display* d = anzeige.get();
  int ereignis = 0, fehler = 0, haupt = 0, neben = 0;
  if (!XTestQueryExtension(d, &ereignis, &fehler, &haupt, &neben)) return nullptr;
  // Another client's server grab (an open menu, a drag) must not stall the helper's input.
  XTestGrabControl(d, True);
  int randrBasis = -1;
  if (XRRQueryExtension(d, &ereignis, &fehler)) {
    randrBasis = ereignis;
    XRRSelectInput(d, DefaultRootWindow(d), RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  }
  // The helper's keys follow this display's layout, read again when it changes.
  int xkbBasis = -1;
  int opcode = 0, xkbHaupt = XkbMajorVersion, xkbNeben = XkbMinorVersion;
  if (XkbQueryExtension(d, &opcode, &ereignis, &fehler, &xkbHaupt, &xkbNeben)) {
    xkbBasis = ereignis;
    constexpr unsigned long karte = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
    XkbSelectEvents(d, XkbUseCoreKbd, karte, karte);
    XkbSelectEventDetails(d, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
  }
  XSync(d, False);
  return std::make_shared<XTestEingeber>(std::move(anzeige), randrBasis, xkbBasis);
}

}  // namespace vyn
