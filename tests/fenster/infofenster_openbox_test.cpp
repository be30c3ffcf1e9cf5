// The help window under a real window manager (openbox on a private Xvfb display: bare Xvfb ignores
// iconify), against a real host service: the helper's window command through the service's session
// entry, and the tour that a hide and show schedules again while a permission is missing, unlike an
// iconify and restore.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros would clash with its names.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "ansichten/hilfeansicht.h"
#include "dienst/dienst_hilfe.h"
#include "fenster/infofenster.h"
#include "glib_warten.h"
#include "gtk_anzeige.h"
#include "gtk_suche.h"
#include "hilfsprozess.h"
#include "plattform/linux/ansichtsfenster_gtk.h"
#include "updates/ruhende_updates.h"

namespace vyn {
namespace {

using test::blattUeber;
using test::knopfMit;
using test::laufenBis;

// Whether the window manager has taken the window over (it sets WM_STATE then): only from then on does
// it act on an iconify.
bool verwaltet(GtkWindow* w) {
  auto* g = gtk_widget_get_window(GTK_WIDGET(w));
  if (!g) return false;
  Display* d = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(g));
  Atom typ = 0;
  int format = 0;
  unsigned long anzahl = 0, rest = 0;
  unsigned char* daten = nullptr;
  const int ergebnis = XGetWindowProperty(d, GDK_WINDOW_XID(g), XInternAtom(d, "WM_STATE", False), 0, 2, False,
                                          AnyPropertyType, &typ, &format, &anzahl, &rest, &daten);
  if (daten) XFree(daten);
  return ergebnis == Success && anzahl > 0;
}

bool verkleinert(GtkWindow* w) {
  auto* g = gtk_widget_get_window(GTK_WIDGET(w));
  return g && (gdk_window_get_state(g) & GDK_WINDOW_STATE_ICONIFIED);
}

struct InfofensterOpenboxTest : test::DienstUmgebung {
  static inline std::unique_ptr<test::PrivatesXvfb> xvfb;
  static inline std::unique_ptr<test::Hilfsprozess> openbox;
  static void SetUpTestSuite() {
    xvfb = test::gtkAufXvfb(1280, 1024);
    if (!xvfb) return;
    gtkmmEinrichten();
    // Openbox names itself on the display before it has finished starting, and a window mapped in
    // between can stay unmapped for good; the command it runs once it has started marks the moment.
    // (It closes its other descriptors for that command, so the mark is a file.)
    const auto gestartet =
        std::filesystem::temp_directory_path() / ("vyn-openbox-gestartet-" + std::to_string(::getpid()));
    std::filesystem::remove(gestartet);
    openbox = std::make_unique<test::Hilfsprozess>(std::vector<std::string>{
        "sh", "-c", "echo da >&3; exec openbox --sm-disable --startup \"touch '" + gestartet.string() + "'\" 3>&-"});
    laufenBis([&] { return std::filesystem::exists(gestartet); }, std::chrono::seconds(30));
    std::filesystem::remove(gestartet);
  }
  static void TearDownTestSuite() {
    openbox.reset();
    xvfb.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(xvfb);
    ASSERT_NE(std::string(gdk_x11_screen_get_window_manager_name(gdk_screen_get_default())), "unknown");
  }

  void drehen(int runden = 20) { test::drehen(zeit, runden); }
  // The window manager is a process of its own that a busy machine may leave waiting for a while.
  bool bis(const std::function<bool()>& fertig) {
    return laufenBis(
        [&] {
          zeit.schleife().abarbeiten();
          return fertig();
        },
        std::chrono::seconds(30));
  }

  // The service's hooks as the shell sets them: the window is made when first needed.
  void anbinden(Dienst& d) {
    d.hilfefenster = [this, &d](SitzungsBesitzer::Hilfefenster befehl) {
      if (befehl != SitzungsBesitzer::Hilfefenster::minimieren) {
        if (!info) info = std::make_unique<Infofenster>(d, updates);
        info->zeigen();
      } else if (info) {
        info->befehl(befehl);
      }
    };
  }

  Updates updates{test::ruhendeUpdates()};
  std::unique_ptr<Infofenster> info;
};

TEST_F(InfofensterOpenboxTest, TheHelpersCommandIconifiesAndRestoresAndMakesAMissingWindow) {
  auto& d = machen();
  d.bildschirmFrei.setzen(true);
  d.steuerungFrei.setzen(true);
  anbinden(d);
  SitzungsBesitzer& sitzungsseite = d;
  sitzungsseite.hilfefensterBefehl(SitzungsBesitzer::Hilfefenster::minimieren);
  drehen();
  EXPECT_FALSE(info);  // "min" for a window that does not exist changes nothing

  sitzungsseite.hilfefensterBefehl(SitzungsBesitzer::Hilfefenster::zeigen);
  drehen();
  ASSERT_TRUE(info);
  ASSERT_TRUE(bis([&] { return verwaltet(info->fenster()); }));
  EXPECT_TRUE(info->sichtbar());

  sitzungsseite.hilfefensterBefehl(SitzungsBesitzer::Hilfefenster::minimieren);
  ASSERT_TRUE(bis([&] { return verkleinert(info->fenster()); }));
  EXPECT_FALSE(info->sichtbar());  // its request card could not be seen now

  sitzungsseite.hilfefensterBefehl(SitzungsBesitzer::Hilfefenster::zeigen);
  ASSERT_TRUE(bis([&] { return !verkleinert(info->fenster()); }));
  EXPECT_TRUE(info->sichtbar());
}

TEST_F(InfofensterOpenboxTest, HideAndShowScheduleTheTourAgainIconifyAndRestoreDoNot) {
  auto& d = machen();
  d.bildschirmFrei.setzen(true);
  d.steuerungFrei.setzen(false);
  Infofenster fenster(d, updates);
  auto& ansicht = fenster.ansicht();
  const auto tourZu = [&] {
    auto* blatt = blattUeber(fenster.fenster());
    ASSERT_TRUE(blatt);
    auto* spaeter = knopfMit(blatt, "Später");
    ASSERT_TRUE(spaeter);
    gtk_button_clicked(GTK_BUTTON(spaeter));
    ASSERT_TRUE(bis([&] { return !ansicht.tourOffen(); }));
  };

  fenster.zeigen();
  ASSERT_TRUE(bis([&] { return verwaltet(fenster.fenster()); }));
  zeit.vorstellen(Hauptansicht::tourNachErscheinen);
  drehen();
  ASSERT_TRUE(ansicht.tourOffen());
  tourZu();

  fenster.befehl(SitzungsBesitzer::Hilfefenster::minimieren);
  ASSERT_TRUE(bis([&] { return verkleinert(fenster.fenster()); }));
  fenster.befehl(SitzungsBesitzer::Hilfefenster::zeigen);
  ASSERT_TRUE(bis([&] { return !verkleinert(fenster.fenster()); }));
  drehen();
  zeit.vorstellen(Hauptansicht::tourNachErscheinen);
  drehen();
  EXPECT_FALSE(ansicht.tourOffen());

  gtk_window_close(fenster.fenster());
  ASSERT_TRUE(bis([&] { return !gtk_widget_get_visible(GTK_WIDGET(fenster.fenster())); }));
  fenster.zeigen();
  ASSERT_TRUE(bis([&] { return gtk_widget_get_mapped(GTK_WIDGET(fenster.fenster())); }));
  zeit.vorstellen(Hauptansicht::tourNachErscheinen);
  drehen();
  EXPECT_TRUE(ansicht.tourOffen());
}

}  // namespace
}  // namespace vyn
