// Input end to end through the viewer: moves and keys put into the viewer's display by XTest, timed on
// the monotonic clock until they arrive in a window covering the host's display, the host being the
// real host service in a program of its own on a second private display (the two-display harness of
// the viewer tests). Beside it, in the same run, the same move put by XTest straight into the host's
// display: what the display servers alone take.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "messen.h"
#include "ordner.h"
#include "plattform/linux/web_ansicht_webkit.h"
#include "plattform/linux/x11.h"
#include "seite_lesen.h"
#include "webkit_suche.h"
#include "x11_hilfen.h"
#include "zwei_anzeigen.h"

namespace {

using namespace vyn;
using namespace std::chrono_literals;
using Stoppuhr = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int aufwaermen = 100;
constexpr int bewegungen = 1000;
constexpr int tasten = 500;
constexpr auto grenze = 2s;

// A window over the whole host display that gets its pointer moves and keys.
class Zielfenster final {
 public:
  Zielfenster(const std::string& anzeige, int breite, int hoehe) : d_(x11::oeffnen(anzeige)) {
    if (!d_) return;
    Display* d = d_.get();
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.event_mask = PointerMotionMask | KeyPressMask;
    fenster_ = XCreateWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(breite),
                             static_cast<unsigned>(hoehe), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWEventMask, &a);
    XMapRaised(d, fenster_);
    XSync(d, False);
    XSetInputFocus(d, fenster_, RevertToParent, CurrentTime);
    XSync(d, False);
  }
  Display* anzeige() const { return d_.get(); }

  // Drops what arrived so far: the next event is the one measured.
  void leeren() {
    Display* d = d_.get();
    XSync(d, False);
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
    }
  }

  // True once a pointer move (`taste` false) or a key press arrived; drops everything else. The move
  // that arrives is counted as the one sent, wherever it landed, and `daneben` counts those more than
  // 2 pixels from (x, y).
  bool angekommen(bool taste, int x = 0, int y = 0) {
    Display* d = d_.get();
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (taste && e.type == KeyPress) return true;
      if (!taste && e.type == MotionNotify) {
        if (std::abs(e.xmotion.x_root - x) > 2 || std::abs(e.xmotion.y_root - y) > 2) ++daneben;
        return true;
      }
    }
    return false;
  }

  int daneben = 0;

 private:
  x11::Anzeige d_;
  Window fenster_ = 0;
};

// Runs the viewer's main loop and looks at the host's window until `da` holds; the time it took, or
// nothing after `grenze`.
std::optional<double> messen(const std::function<void()>& ausloesen, const std::function<bool()>& da) {
  const auto anfang = Stoppuhr::now();
  ausloesen();
  for (;;) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (da()) return Ms(Stoppuhr::now() - anfang).count();
    if (Stoppuhr::now() - anfang > grenze) return std::nullopt;
  }
}

}  // namespace

int main() {
  const auto vorlage = bench::privateOrdner("vyn-eingabe-bench");
  if (!vorlage) return 2;

  auto* anzeige = test::betrachteranzeige(1280, 900);
  bench::gelungen(anzeige != nullptr, "the viewer's display");
  std::vector<double> unsere;
  std::vector<double> unsereTasten;
  std::vector<double> referenz;
  int verloren = 0;
  int daneben = 0;
  {
    test::FernerHost host({});
    bench::gelungen(host.laeuft(), "the host");
    const int hb = host.optionen().breite;
    const int hh = host.optionen().hoehe;
    {
      // A black screen would count at the host as a capture without permission.
      auto d = x11::oeffnen(host.anzeige());
      bench::gelungen(static_cast<bool>(d), "the host's display");
      test::rechteckFuellen(d.get(), 0, 0, hb, hh, 0x3060a0);
    }
    test::Betrachterumgebung umgebung(VYN_QUELL_UI);
    Daten daten;
    daten.setzen("sitzung", nullptr);
    auto verbunden = umgebung.oeffnen(webkitAnsichten(anzeige->anwendung), daten, host);
    bench::gelungen(verbunden.fenster != nullptr, "connecting");
    auto& f = *verbunden.fenster;
    bench::gelungen(test::zeigt(f, "document.getElementById('bild').naturalWidth", std::to_string(hb), 60s),
                    "the host's picture");
    Zielfenster ziel(host.anzeige(), hb, hh);
    bench::gelungen(ziel.anzeige() != nullptr, "the host's window");

    Display* hier = XOpenDisplay(nullptr);
    bench::gelungen(hier != nullptr, "this display");
    auto* fenster = static_cast<GtkWidget*>(f.fenster().einheimisch());
    XSetInputFocus(hier, gdk_x11_window_get_xid(gtk_widget_get_window(fenster)), RevertToParent, CurrentTime);
    gtk_widget_grab_focus(GTK_WIDGET(test::webAnsichtIn(fenster)));

    // Where the host's pixels (x, y) show on this screen, the picture fitted into its area.
    const std::string r = "document.getElementById('bild').getBoundingClientRect()";
    const auto wert = [&](const std::string& a) { return std::stod(test::seitenwert(f, a).value_or("0")); };
    const double links = wert(r + ".left"), oben = wert(r + ".top"), b = wert(r + ".width"), h = wert(r + ".height");
    const double massstab = std::min(b / hb, h / hh);
    const auto schirm = [&](int x, int y) {
      return test::aufDemSchirm(f, static_cast<int>(links + (b - hb * massstab) / 2 + (x + 0.5) * massstab),
                                static_cast<int>(oben + (h - hh * massstab) / 2 + (y + 0.5) * massstab));
    };
    // The host pixel a screen point lands on, as the page and the host compute it.
    const auto hostpunkt = [&](std::pair<int, int> p) {
      const auto s = test::aufDemSchirm(f, 0, 0);
      const double px = p.first - s.first, py = p.second - s.second;
      const double bx = links + (b - hb * massstab) / 2, by = oben + (h - hh * massstab) / 2;
      const auto achse = [](double wert, double anfang, double groesse, int pixel) {
        const long v = std::lround(std::clamp((wert - anfang) / groesse, 0.0, 1.0) * 65535);
        return std::clamp(static_cast<int>(std::floor(static_cast<double>(pixel) * v / 65535.0)), 0, pixel - 1);
      };
      return std::pair{achse(px, bx, hb * massstab, hb), achse(py, by, hh * massstab, hh)};
    };

    for (int i = 0; i < aufwaermen + bewegungen; ++i) {
      const auto punkt = schirm(100 + (i % 2) * 900 + (i % 7), 100 + (i % 2) * 500 + (i % 5));
      const auto erwartet = hostpunkt(punkt);
      ziel.leeren();
      const auto ms = messen([&] {
        XTestFakeMotionEvent(hier, DefaultScreen(hier), punkt.first, punkt.second, CurrentTime);
        XFlush(hier);
      }, [&] { return ziel.angekommen(false, erwartet.first, erwartet.second); });
      // A move that never arrives is counted, not timed.
      if (!ms) {
        ++verloren;
        continue;
      }
      if (i >= aufwaermen) unsere.push_back(*ms);
    }
    for (int i = 0; i < tasten; ++i) {
      ziel.leeren();
      const auto ms = messen([&] {
        test::tasteDruecken(hier, "AC01", true);
        test::tasteDruecken(hier, "AC01", false);
      }, [&] { return ziel.angekommen(true); });
      if (!ms) {
        ++verloren;
        continue;
      }
      unsereTasten.push_back(*ms);
    }
    // The reference: the same moves put straight into the host's display.
    Display* dort = XOpenDisplay(host.anzeige().c_str());
    bench::gelungen(dort != nullptr, "the host's display");
    for (int i = 0; i < aufwaermen + bewegungen; ++i) {
      const int x = 100 + (i % 2) * 900 + (i % 7);
      const int y = 100 + (i % 2) * 500 + (i % 5);
      ziel.leeren();
      const auto ms = messen([&] {
        XTestFakeMotionEvent(dort, DefaultScreen(dort), x, y, CurrentTime);
        XFlush(dort);
      }, [&] { return ziel.angekommen(false, x, y); });
      bench::gelungen(ms.has_value(), "a move on the host's display");
      if (i >= aufwaermen) referenz.push_back(*ms);
    }
    XCloseDisplay(dort);
    daneben = ziel.daneben;
    XCloseDisplay(hier);
  }
  std::error_code fehler;
  std::filesystem::remove_all(*vorlage, fehler);

  std::vector<double> alle = unsere;
  alle.insert(alle.end(), unsereTasten.begin(), unsereTasten.end());
  std::printf("RESULT eingabe_bewegung_median_ms %.3f ms\n", bench::median(unsere));
  std::printf("RESULT eingabe_taste_median_ms %.3f ms\n", bench::median(unsereTasten));
  std::printf("RESULT xtest_am_host_median_ms %.3f ms\n", bench::median(referenz));
  std::printf("RESULT eingabe_ende_zu_ende_ms %.3f ms\n", bench::median(alle));
  std::printf("RESULT eingabe_ende_zu_ende_p99_ms %.3f ms\n", bench::quantil(alle, 0.99));
  std::printf("RESULT eingabe_nicht_angekommen %d count\n", verloren);
  std::printf("RESULT eingabe_daneben %d count\n", daneben);
  return 0;
}
