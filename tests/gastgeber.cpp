// The host of the viewer tests and benchmarks, as a program of its own: the real host service with the
// Linux services on the X display it is given, its own folders and user defaults, the fixed password in
// an in-memory keychain, listening on a free LAN port. Once it listens it writes "<port> <ID>" as one
// line to descriptor 3 (see Hilfsprozess) and serves helpers until it gets SIGTERM.
//
// gastgeber --anzeige :N --ordner DIR --passwort PW [--name NAME] [--ton ADRESSE] [--mikro] [--ohne-kodierer]
//   --ton           the sound server for playback and microphone (PULSE_SERVER)
//   --mikro         the microphone goes on as each session begins, as the person at the host would switch it
//   --ohne-kodierer sessions whose video encoder cannot be made, so they stay with JPEG
//
// SIGUSR1 cancels every file transfer the host shows as running, as its user's cancel button does.
#include <glib-unix.h>
#include <signal.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "basis/protokoll.h"
#include "basis/schluesselbund.h"
#include "dienst/dienst.h"
#include "dienst/sitzung.h"
#include "dienst/sitzungen.h"
#include "plattform/linux/linux.h"
#include "plattform/pfade.h"
#include "plattform/test/test_geheimnisse.h"
#include "plattform/test/test_wachhalter.h"
#include "plattform/vorgaben.h"

namespace vyn {
namespace {

struct Aufruf {
  std::string anzeige;
  std::string ordner;
  std::string passwort;
  std::string name = "Gegenstelle";
  std::string ton;
  bool ohneKodierer = false;
  bool mikro = false;
};

std::optional<Aufruf> lesen(int argc, char** argv) {
  Aufruf a;
  for (int i = 1; i < argc; ++i) {
    const std::string schalter = argv[i];
    if (schalter == "--ohne-kodierer") {
      a.ohneKodierer = true;
      continue;
    }
    if (schalter == "--mikro") {
      a.mikro = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    const std::string wert = argv[++i];
    if (schalter == "--anzeige") {
      a.anzeige = wert;
    } else if (schalter == "--ordner") {
      a.ordner = wert;
    } else if (schalter == "--passwort") {
      a.passwort = wert;
    } else if (schalter == "--name") {
      a.name = wert;
    } else if (schalter == "--ton") {
      a.ton = wert;
    } else {
      return std::nullopt;
    }
  }
  if (a.anzeige.empty() || a.ordner.empty() || a.passwort.empty()) return std::nullopt;
  return a;
}

// Real sessions, except that their video encoder cannot be made.
class SitzungenOhneKodierer final : public Sitzungen {
 public:
  std::shared_ptr<LaufendeSitzung> erstellen(std::shared_ptr<Verbindung> verbindung, const std::string& anzeige,
                                             std::weak_ptr<Dienst> dienst) override {
    Sitzung::Teile teile;
    teile.kodiererMachen = [](int, int, int, int) { return std::unique_ptr<VideoKodierer>(); };
    return Sitzung::erstellen(std::move(verbindung), anzeige, std::move(dienst), std::move(teile));
  }
};

int laufen(const Aufruf& a) {
  ::setenv("DISPLAY", a.anzeige.c_str(), 1);
  ::setenv("NO_AT_BRIDGE", "1", 1);
  if (!a.ton.empty()) ::setenv("PULSE_SERVER", a.ton.c_str(), 1);
  // In the order of the program's entry: what the process keeps (the allocator's setting among it)
  // is set before GTK starts a thread.
  linuxEinrichten();
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "gastgeber: keine Anzeige %s\n", a.anzeige.c_str());
    return 1;
  }
  // Nothing of the user's: folders, defaults, keychain and the keep-awake hold are the run's own.
  Pfade::einsetzen(pfadeUnter(a.ordner));
  Vorgaben::einsetzen(speicherVorgaben());
  Vorgaben::gemeinsam().setzen("sprache", "de");
  Geheimnisse::einsetzen(std::make_shared<TestGeheimnisse>());
  Wachhalter::einsetzen(std::make_shared<TestWachhalter>());
  if (a.ohneKodierer) Sitzungen::einsetzen(std::make_shared<SitzungenOhneKodierer>());

  Dienst::Testwerte werte;
  werte.lanPort = 0;
  werte.suchPort = 0;
  werte.mitRelais = false;
  werte.rechnername = a.name;
  auto dienst = Dienst::fuerTest(werte);
  // The service lives until the process ends; the hook runs on the main thread.
  if (a.mikro) dienst->sitzungBegonnen = [d = dienst.get()] { d->mikroUmschalten(); };
  dienst->starten();
  // As the program does: the fixed password lives in the keychain, the service gets it from there.
  if (!Schluesselbund::schreiben("festesPasswort", a.passwort)) return 1;
  dienst->festesPasswortSetzen(Schluesselbund::lesen("festesPasswort").value_or(""));
  if (dienst->lanPort() == 0) return 1;

  g_unix_signal_add(
      SIGUSR1,
      [](gpointer d) -> gboolean {
        auto& dienst = *static_cast<Dienst*>(d);
        for (const auto& u : dienst.uebertragungen()) {
          if (u.zustand == "laeuft") dienst.uebertragungAbbrechen(u.nr, u.eingehend);
        }
        return G_SOURCE_CONTINUE;
      },
      dienst.get());
  const std::string zeile = std::to_string(dienst->lanPort()) + " " + dienst->id() + "\n";
  if (::write(3, zeile.data(), zeile.size()) != static_cast<ssize_t>(zeile.size())) return 1;
  ::close(3);

  GMainLoop* schleife = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(
      SIGTERM,
      [](gpointer s) {
        g_main_loop_quit(static_cast<GMainLoop*>(s));
        return G_SOURCE_REMOVE;
      },
      schleife);
  g_main_loop_run(schleife);
  // A session may still run on its thread: its log lines are kept, and the process ends without
  // waiting for it.
  Protokoll::leeren();
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace
}  // namespace vyn

int main(int argc, char** argv) {
  // A test that dies takes its host with it.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  const auto aufruf = vyn::lesen(argc, argv);
  if (!aufruf) {
    std::fprintf(stderr,
                 "gastgeber --anzeige :N --ordner DIR --passwort PW [--name NAME] [--ton ADRESSE] [--mikro] "
                 "[--ohne-kodierer]\n");
    return 2;
  }
  return vyn::laufen(*aufruf);
}
