#include "anleitungstext.h"

#include "basis/sprache.h"

namespace vyn {

namespace {

constexpr const char* name = "VYN Remote";

std::string mitName(const char* vorne, const char* hinten) { return std::string(vorne) + name + hinten; }

}  // namespace

std::string Anleitungstext::titel(FreigabeArt art) {
  return art == FreigabeArt::bildschirm ? Sprache::text("Bildschirmaufnahme erlauben", "Allow screen recording")
                                        : Sprache::text("Bedienungshilfen erlauben", "Allow accessibility");
}

std::vector<std::string> Anleitungstext::schritte(FreigabeArt art, bool frei) {
  const bool de = Sprache::deutsch();
  if (art == FreigabeArt::bildschirm) {
    if (frei) {
      return {de ? "Der Helfer kann deinen Bildschirm sehen. Hier ist nichts zu tun."
                 : "The helper can see your screen. Nothing to do here."};
    }
    if (de) {
      return {
          "Melde dich von deiner Sitzung ab: Unter Wayland kann ein Helfer deinen Bildschirm nicht sehen.",
          "Wähle auf dem Anmeldebildschirm eine X11-Sitzung (GNOME: am Zahnrad „GNOME on Xorg“).",
          "Melde dich wieder an.",
          mitName("Öffne „", "“ erneut."),
      };
    }
    return {
        "Log out of your session: under Wayland a helper cannot see your screen.",
        "On the login screen choose an X11 session (GNOME: “GNOME on Xorg” at the gear).",
        "Log in again.",
        mitName("Open “", "” again."),
    };
  }
  if (frei) {
    return {de ? "Der Helfer kann Maus und Tastatur bedienen. Hier ist nichts zu tun."
               : "The helper can use mouse and keyboard. Nothing to do here."};
  }
  if (de) {
    return {
        "Dem X-Server fehlt die Erweiterung XTEST: Der Helfer kann zusehen, aber nicht bedienen.",
        "Xorg bringt XTEST mit. Bei Xvfb, Xephyr oder einem VNC-Server die Option „-extension XTEST“ weglassen.",
        mitName("Danach „", "“ erneut öffnen."),
    };
  }
  return {
      "The X server lacks the XTEST extension: the helper can watch but not control.",
      "Xorg has XTEST. For Xvfb, Xephyr or a VNC server leave out the option “-extension XTEST”.",
      mitName("Then open “", "” again."),
  };
}

}  // namespace vyn
