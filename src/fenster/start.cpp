#include "fenster/start.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ansichten/hinweis.h"
#include "basis/ausweis.h"
#include "basis/daten.h"
#include "basis/kennung.h"
#include "basis/protokoll.h"
#include "dienst/dienst.h"
#include "fenster/hauptfenster.h"
#include "fenster/helferverbindung.h"
#include "plattform/autostart.h"
#include "plattform/hinweisflaeche.h"
#include "plattform/linux/linux.h"
#include "plattform/linux/web_ansicht_webkit.h"
#include "plattform/neustart.h"
#include "updates/cloud_modul.h"
#include "updates/updates.h"
#include "vyn/bau.h"

namespace vyn {

namespace {

// Until the floating notice panel is built, a notice goes to the session log, so what it would have
// told the user can still be found.
class ProtokollHinweise final : public Hinweisflaeche {
 public:
  void zeigen(HinweisInhalt inhalt) override { Protokoll::schreiben("Hinweis: " + inhalt.titel + " – " + inhalt.text); }
  void schliessen() override {}
};

// What lives as long as the program: made at the first activation, never torn down (quitting is plain
// termination).
struct Laufend {
  bool imTerminal = false;
  std::unique_ptr<Daten> daten;
  std::shared_ptr<Hauptfenster> fenster;
  std::vector<Abo> terminal;
};

void terminalZeigen(const Dienst& dienst) {
  std::printf("VYN Remote: ID %s, Passwort %s\n", Kennung::formatiert(dienst.id()).c_str(), dienst.passwort().c_str());
  std::fflush(stdout);
}

void anfangen(GtkApplication* anwendung, Laufend& laufend) {
  Hinweisflaeche::einsetzen(std::make_shared<ProtokollHinweise>());
  // Quitting is plain termination: nothing is torn down, the log is only written out first.
  Neustart::einsetzen(prozessNeustart([] {
    Protokoll::leeren();
    std::_Exit(0);
  }));
  Ausweispruefung::einsetzen(cloudAusweispruefung());
  Autostart::einsetzen(xdgAutostart(eigenesProgramm(), std::string(bau::anwendungsId)));
  // The program runs as long as its process; a hidden main window does not end it.
  g_application_hold(G_APPLICATION(anwendung));

  laufend.daten = std::make_unique<Daten>();
  auto& dienst = Dienst::gemeinsam();
  auto ansichten = webkitAnsichten(anwendung);
  laufend.fenster = Hauptfenster::erstellen(ansichten,
                                            {*laufend.daten, dienst, Updates::gemeinsam(), CloudModul::gemeinsam()});
  Helferverbindung::einrichten(*laufend.fenster, ansichten, *laufend.daten, dienst);
  if (laufend.imTerminal) {
    // ID and password, never the log; each change is shown again.
    terminalZeigen(dienst);
    for (auto* wert : {&dienst.id, &dienst.passwort}) {
      auto erster = std::make_shared<bool>(true);
      laufend.terminal.push_back(wert->abonnieren([&dienst, erster](const std::string&) {
        if (std::exchange(*erster, false)) return;
        // Subscribers hear of a value before it is stored: print once it is.
        Hauptschleife::gemeinsam().posten([&dienst] { terminalZeigen(dienst); });
      }));
    }
  }
  laufend.fenster->starten();
  Updates::gemeinsam().starten();
}

}  // namespace

int vynRemoteAusfuehren(int argc, char** argv) {
  // The host needs X11: under Wayland the windows open on XWayland and the permissions say the screen
  // cannot be seen.
  gdk_set_allowed_backends("x11");
  static Laufend laufend;
  for (int i = 1; i < argc; ++i) laufend.imTerminal = laufend.imTerminal || std::strcmp(argv[i], "--im-terminal") == 0;
  linuxEinrichten();
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "vyn-remote: keine X11-Anzeige erreichbar (DISPLAY=%s)\n",
                 std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    return 1;
  }
#if GLIB_CHECK_VERSION(2, 74, 0)
  constexpr auto art = G_APPLICATION_DEFAULT_FLAGS;
#else
  constexpr auto art = G_APPLICATION_FLAGS_NONE;
#endif
  GtkApplication* anwendung = gtk_application_new(std::string(bau::anwendungsId).c_str(), art);
  // The first activation starts everything; a later one is a second start of the program, which the
  // session bus hands to this copy.
  g_signal_connect(anwendung, "activate", G_CALLBACK(+[](GtkApplication* a, gpointer) {
                     if (laufend.fenster) {
                       laufend.fenster->nachVorn();
                     } else {
                       anfangen(a, laufend);
                     }
                   }),
                   nullptr);
  // The program's own arguments are not the application's business.
  char* nurName[] = {argv[0], nullptr};
  return g_application_run(G_APPLICATION(anwendung), 1, nurName);
}

}  // namespace vyn
