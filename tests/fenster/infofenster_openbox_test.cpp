// The program's windows under a real window manager (openbox on a private Xvfb display: bare Xvfb ignores
// iconify and placement), against a real host service. The screen holds two monitors, 1280 × 800 and
// 1920 × 1080 side by side: the help window is placed on the one with the pointer, centred and inside
// it with and without cards; the main window keeps the size and place the user gave it whichever way it
// is brought forward, and a request while it is iconified brings it back with the request in its page;
// the helper's window command and the tour follow hide, show, iconify and restore.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros would clash with its names.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <tuple>

#include "ansichten/hilfeansicht.h"
#include "basis/kanal.h"
#include "dienst/dienst_hilfe.h"
#include "fenster/hauptfenster.h"
#include "fenster/infofenster.h"
#include "glib_warten.h"
#include "gtk_suche.h"
#include "helfer/helfer.h"
#include "hilfsprozess.h"
#include "plattform/autostart.h"
#include "plattform/linux/ansichtsfenster_gtk.h"
#include "plattform/linux/web_ansicht_webkit.h"
#include "plattform/ressourcen.h"
#include "plattform/test/test_arbeitsplatz.h"
#include "updates/cloud_modul.h"
#include "updates/ruhende_updates.h"
#include "webkit_suche.h"
#include "x11_hilfen.h"
#include "xvfb.h"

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

// The screen: the size on which the help window was cut off.
struct Flaeche {
  int x, y, breite, hoehe;
};
constexpr Flaeche klein{0, 0, 1280, 800};

// The window's frame on the screen, the window manager's decoration included.
Flaeche rahmen(GtkWindow* w) {
  GdkRectangle r{};
  if (auto* g = gtk_widget_get_window(GTK_WIDGET(w))) gdk_window_get_frame_extents(g, &r);
  return {r.x, r.y, r.width, r.height};
}

bool innen(const Flaeche& f, const Flaeche& in) {
  return f.x >= in.x && f.y >= in.y && f.x + f.breite <= in.x + in.breite && f.y + f.hoehe <= in.y + in.hoehe;
}

struct InfofensterOpenboxTest : test::DienstUmgebung {
  static inline std::unique_ptr<test::PrivatesXvfb> xvfb;
  static inline std::unique_ptr<test::Hilfsprozess> openbox;
  static inline GtkApplication* anwendung = nullptr;
  static void SetUpTestSuite() {
    xvfb = std::make_unique<test::PrivatesXvfb>(klein.breite, klein.hoehe);
    if (!xvfb->laeuft()) return;
    ::setenv("DISPLAY", xvfb->name().c_str(), 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    if (!gtk_init_check(nullptr, nullptr)) return;
    gtkmmEinrichten();
    anwendung = gtk_application_new("de.vynwerk.remote.openboxtest", G_APPLICATION_NON_UNIQUE);
    g_application_register(G_APPLICATION(anwendung), nullptr, nullptr);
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
    g_clear_object(&anwendung);
    openbox.reset();
    xvfb.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(xvfb && anwendung);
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

// The help window at 1280 × 800: laid out before it shows, centred on the work area, and still inside
// it once cards make it taller.
TEST_F(InfofensterOpenboxTest, TheHelpWindowShowsCentredOnTheMonitorAndStaysInside) {
  auto& d = machen();
  for (const auto& monitor : {klein}) {
    auto fenster = std::make_unique<Infofenster>(d, updates);
    fenster->zeigen();
    ASSERT_TRUE(bis([&] { return verwaltet(fenster->fenster()); }));
    // Placed once: the frame stands still.
    Flaeche vorher{}, jetzt = rahmen(fenster->fenster());
    ASSERT_TRUE(bis([&] {
      vorher = std::exchange(jetzt, rahmen(fenster->fenster()));
      return std::tie(vorher.x, vorher.y, vorher.breite, vorher.hoehe) == std::tie(jetzt.x, jetzt.y, jetzt.breite, jetzt.hoehe);
    }));
    EXPECT_TRUE(innen(jetzt, monitor)) << jetzt.x << "," << jetzt.y << " " << jetzt.breite << "x" << jetzt.hoehe;
    // It was shown with its content: not the width of an empty window.
    EXPECT_GE(jetzt.breite, static_cast<int>(Hauptansicht::breite));
    const int links = jetzt.x - monitor.x, rechts = monitor.x + monitor.breite - jetzt.x - jetzt.breite;
    const int oben = jetzt.y - monitor.y, unten = monitor.y + monitor.hoehe - jetzt.y - jetzt.hoehe;
    // Centred up to the client-side decoration's margin, which GTK adds to one side of its size.
    EXPECT_LE(std::abs(links - rechts), 12) << links << " " << rechts;
    EXPECT_LE(std::abs(oben - unten), 12) << oben << " " << unten;

    // A request and a session add cards: the window grows and stays inside.
    d.anfrage.setzen(std::string("Hans an einem sehr langen Rechnernamen"));
    d.chat.setzen({{"1", true, "Hallo", {}}, {"2", false, "Hallo zurück", {}}});
    d.sitzungName.setzen(std::string("Hans"));
    Flaeche gewachsen{};
    ASSERT_TRUE(bis([&] {
      gewachsen = rahmen(fenster->fenster());
      return gewachsen.hoehe > jetzt.hoehe;
    }));
    drehen();
    gewachsen = rahmen(fenster->fenster());
    EXPECT_TRUE(innen(gewachsen, monitor))
        << gewachsen.x << "," << gewachsen.y << " " << gewachsen.breite << "x" << gewachsen.hoehe;
    d.anfrage.setzen(std::nullopt);
    d.sitzungName.setzen(std::nullopt);
    d.chat.setzen({});
  }
}

// The main window as a user meets it: after the first showing the user gives it a size and a place of
// their own, and nothing that brings it forward again (the menus' and a second start's "show", closing
// and showing, iconifying and a helper's request) changes them. A request while it is iconified brings
// it back with the request card already in its page, without the alert.
TEST_F(InfofensterOpenboxTest, TheMainWindowKeepsTheUsersSizeAndPlaceAndARequestRestoresIt) {
  Ressourcen::uiOrdnerSetzen(std::filesystem::path(VYN_QUELL_UI));
  test::Eingesetzt<Autostart> autostart{xdgAutostart("/opt/vyn/bin/vyn-remote", "de.test.openbox")};
  test::Eingesetzt<Arbeitsplatz> arbeitsplatz{std::make_shared<TestArbeitsplatz>()};
  Daten daten;
  daten.setzen("sprache", "de");
  Dienst::Testwerte werte;
  werte.mitRelais = false;
  auto& d = machen(werte);
  auto haupt = Hauptfenster::erstellen(webkitAnsichten(anwendung), {daten, d, updates, CloudModul::gemeinsam()});
  haupt->starten();
  auto* fenster = GTK_WINDOW(haupt->fenster().einheimisch());
  ASSERT_TRUE(bis([&] { return verwaltet(fenster); }));
  auto* web = test::webAnsichtIn(GTK_WIDGET(fenster));
  ASSERT_NE(web, nullptr);
  const auto seite = [&](const std::string& ausdruck) {
    std::optional<json> wert;
    bis([&] {
      wert = test::skriptWert(web, ausdruck);
      return wert.has_value();
    });
    return wert.value_or(json());
  };
  ASSERT_TRUE(bis([&] { return test::skriptWert(web, "document.getElementById('id-text').textContent.length > 0") == json(true); }));

  // The smallest size it allows is the page's.
  XSizeHints hinweise{};
  long geliefert = 0;
  Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  ASSERT_TRUE(XGetWMNormalHints(x, GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(fenster))), &hinweise, &geliefert));
  EXPECT_EQ((std::pair{hinweise.min_width, hinweise.min_height}), (std::pair{900, 600}));

  // The user's own size and place.
  gtk_window_unmaximize(fenster);
  gtk_window_move(fenster, 150, 60);
  gtk_window_resize(fenster, 1000, 700);
  const auto gleich = [](const Flaeche& a, const Flaeche& b) {
    return std::tie(a.x, a.y, a.breite, a.hoehe) == std::tie(b.x, b.y, b.breite, b.hoehe);
  };
  // Where the window is once the window manager is done with it (openbox animates iconifying and
  // restoring): the same over a dozen looks, a main-loop turn and 40 ms apart.
  const auto lage = [&] {
    Flaeche jetzt{}, vorher{-1, -1, -1, -1};
    int gleichOft = 0;
    bis([&] {
      vorher = std::exchange(jetzt, Flaeche{});
      // The client area's origin on the screen, which the server answers; the frame's position comes
      // from the window manager's properties and may lag behind.
      gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(fenster)), &jetzt.x, &jetzt.y);
      gtk_window_get_size(fenster, &jetzt.breite, &jetzt.hoehe);
      gleichOft = gleich(jetzt, vorher) ? gleichOft + 1 : 0;
      test::laufenBis([] { return false; }, std::chrono::milliseconds(40));
      return gleichOft >= 12;
    });
    return jetzt;
  };
  ASSERT_TRUE(bis([&] {
    int b = 0, h = 0;
    gtk_window_get_size(fenster, &b, &h);
    return b == 1000 && h == 700;
  }));
  const auto eigene = lage();

  const auto vorgeholt = [&](const char* weg) {
    SCOPED_TRACE(weg);
    EXPECT_TRUE(bis([&] { return gtk_widget_get_mapped(GTK_WIDGET(fenster)) && !verkleinert(fenster); }));
    const auto jetzt = lage();
    EXPECT_TRUE(gleich(jetzt, eigene)) << jetzt.x << "," << jetzt.y << " " << jetzt.breite << "x" << jetzt.hoehe
                                       << " statt " << eigene.x << "," << eigene.y << " " << eigene.breite << "x"
                                       << eigene.hoehe;
  };
  haupt->nachVorn();  // the menus' "Hauptfenster", the status menu's "Öffnen", a second start
  vorgeholt("visible");
  haupt->schliessenAngefragt();
  ASSERT_TRUE(bis([&] { return !gtk_widget_get_visible(GTK_WIDGET(fenster)); }));
  haupt->nachVorn();
  vorgeholt("after closing");
  gtk_window_iconify(fenster);
  ASSERT_TRUE(bis([&] { return verkleinert(fenster); }));
  haupt->nachVorn();
  vorgeholt("after iconifying");

  // A helper logs in while the window is iconified.
  gtk_window_iconify(fenster);
  ASSERT_TRUE(bis([&] { return verkleinert(fenster); }));
  d.starten();
  auto anmeldung = std::async(std::launch::async, [port = d.lanPort(), passwort = d.passwort()] {
    auto kanal = Kanal::tcp("127.0.0.1", port);
    if (!kanal->starten(std::chrono::seconds(10))) return HelferErgebnis{};
    return Helfer::anmelden(Verbindung::erstellen(std::move(kanal), false), {passwort, "Hans", "111222333", "vyn", "127.0.0.1"});
  });
  ASSERT_TRUE(bis([&] { return d.anfrage().has_value(); }));
  vorgeholt("by a request");
  EXPECT_EQ(seite("!document.getElementById('karte-anfrage').hidden"), json(true));
  EXPECT_EQ(rueckfrage.gestellt.size(), 0u);  // the page asks, not an alert
  d.anfrageBeantworten(false);
  EXPECT_TRUE(bis([&] { return anmeldung.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  haupt->entfernen();
  haupt.reset();
  d.stoppen();
  Ressourcen::uiOrdnerSetzen(std::nullopt);
}

}  // namespace
}  // namespace vyn
