#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <string_view>

#include "plattform/linux/linux_dienste.h"
#include "plattform/linux/x11.h"
#include "plattform/freigaben.h"

namespace vyn {

namespace {

// X11 asks no permission. The display and XTest are looked at once: an answer that changed every second
// would make the views and the relaunch rule flap.
class X11Freigaben final : public Freigaben {
 public:
  X11Freigaben(const std::string& anzeige, bool wayland) {
    auto verbindung = x11::oeffnen(anzeige);
    bildschirm_ = verbindung && !wayland;
    int ereignis = 0, fehler = 0, haupt = 0, neben = 0;
    steuerung_ = verbindung && XTestQueryExtension(verbindung.get(), &ereignis, &fehler, &haupt, &neben);
  }

  // Fixed after construction, so any thread may read them.
  bool bildschirmFrei() override { return bildschirm_; }
  bool steuerungFrei() override { return steuerung_; }
  void bildschirmAnfragen() override {}
  void steuerungAnfragen() override {}
  void einstellungenOeffnen(FreigabeArt) override {}

 private:
  bool bildschirm_ = false;
  bool steuerung_ = false;
};

}  // namespace

bool waylandSitzung(const char* sitzungsArt, const char* waylandAnzeige) {
  return (sitzungsArt && std::string_view(sitzungsArt) == "wayland") || (waylandAnzeige && *waylandAnzeige);
}

std::shared_ptr<Freigaben> x11Freigaben(const std::string& anzeige) {
  return x11Freigaben(anzeige, waylandSitzung(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY")));
}

std::shared_ptr<Freigaben> x11Freigaben(const std::string& anzeige, bool wayland) {
  return std::make_shared<X11Freigaben>(anzeige, wayland);
}

}  // namespace vyn
