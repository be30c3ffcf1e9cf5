#include <X11/extensions/Xrandr.h>

#include "plattform/linux/linux_dienste.h"
#include "plattform/linux/x11.h"

namespace vyn {

namespace {

// XRandR monitors as displays. A monitor's name atom serves as its ID: the server keeps an atom for
// its whole life, so the ID survives mode and layout changes.
class X11Bildschirme final : public Bildschirme {
 public:
  explicit X11Bildschirme(std::string anzeige) : anzeige_(std::move(anzeige)) {}

  std::vector<Bildschirm> liste() override {
    auto anzeige = x11::oeffnen(anzeige_);
    if (!anzeige) return {};
    Display* d = anzeige.get();
    const Window wurzel = DefaultRootWindow(d);
    std::vector<Bildschirm> liste;
    int ereignis = 0;
    int fehler = 0;
    int anzahl = 0;
    XRRMonitorInfo* monitore = nullptr;
    if (XRRQueryExtension(d, &ereignis, &fehler)) monitore = XRRGetMonitors(d, wurzel, True, &anzahl);
    for (int i = 0; i < anzahl; ++i) {
      const auto& m = monitore[i];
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
    return hauptZuerst(std::move(liste));
  }

 private:
  std::string anzeige_;
};

}  // namespace

std::shared_ptr<Bildschirme> x11Bildschirme(std::string anzeige) {
  return std::make_shared<X11Bildschirme>(std::move(anzeige));
}

}  // namespace vyn
