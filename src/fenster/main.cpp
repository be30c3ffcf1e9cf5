// The program entry of vyn-remote. The application shell with its windows, menus and status item is
// not built yet; until it is, the entry does the least that makes this computer a host that can be
// supported: it installs the Linux services, opens GTK on the X display, loads the settings store,
// creates and starts the host service and runs the GLib main loop. Main thread throughout.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ansichten/hinweis.h"
#include "basis/ausweis.h"
#include "basis/daten.h"
#include "basis/protokoll.h"
#include "basis/schluesselbund.h"
#include "dienst/dienst.h"
#include "plattform/hinweisflaeche.h"
#include "plattform/linux/linux.h"
#include "plattform/neustart.h"
#include "updates/cloud_modul.h"

namespace {

using namespace vyn;

// Until the floating notice panel is built, a notice goes to the session log, so what it would have
// told the user can still be found.
class ProtokollHinweise final : public Hinweisflaeche {
 public:
  void zeigen(HinweisInhalt inhalt) override { Protokoll::schreiben("Hinweis: " + inhalt.titel + " – " + inhalt.text); }
  void schliessen() override {}
};

}  // namespace

int main(int argc, char** argv) {
  // The host needs X11: under Wayland the windows open on XWayland and the permissions say the screen
  // cannot be seen.
  gdk_set_allowed_backends("x11");
  linuxEinrichten();
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "vyn-remote: keine X11-Anzeige erreichbar (DISPLAY=%s)\n",
                 std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    return 1;
  }
  Hinweisflaeche::einsetzen(std::make_shared<ProtokollHinweise>());
  // Quitting is plain termination: nothing is torn down, the log is only written out first.
  Neustart::einsetzen(prozessNeustart([] {
    Protokoll::leeren();
    std::_Exit(0);
  }));
  Ausweispruefung::einsetzen(cloudAusweispruefung());

  Daten daten;
  auto& dienst = Dienst::gemeinsam();
  // The main window will read the fixed password into the service; until it exists the entry does.
  dienst.festesPasswortSetzen(Schluesselbund::lesen("festesPasswort").value_or(""));
  // Without a window the terminal shows what a helper needs, as the main window will: ID and password
  // (never the log). A new ID from the relay is shown again.
  Abo idAbo = dienst.id.abonnieren([&dienst](const std::string& id) {
    std::printf("VYN Remote: ID %s, Passwort %s\n", Kennung::formatiert(id).c_str(), dienst.passwort().c_str());
    std::fflush(stdout);
  });
  dienst.starten();
  gtk_main();
  return 0;
}
