// What a GUI test reads back from a web window on its private X display: values of the page, read
// through the clipboard bridge (the page's one way out besides its commands), and the colours the
// screen shows at points of the page.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "fenster/web_fenster.h"
#include "glib_warten.h"
#include "xclip.h"

namespace vyn::test {

// A value of the page as text, read back through the clipboard bridge.
inline std::optional<std::string> seitenwert(WebFenster& f, const std::string& ausdruck) {
  using namespace std::chrono_literals;
  const std::string marke = "wert:";
  f.web().skriptAusfuehren("navigator.clipboard.writeText('" + marke + "' + String(" + ausdruck + "))");
  std::optional<std::string> wert;
  laufenBis(
      [&] {
        auto t = zwischenablageAuslesen();
        if (!t.starts_with(marke)) return false;
        wert = t.substr(marke.size());
        return true;
      },
      10s);
  f.web().skriptAusfuehren("navigator.clipboard.writeText('')");
  laufenBis([] { return zwischenablageAuslesen().empty(); }, 5s);
  return wert;
}

// Waits until the page shows `erwartet` for `ausdruck`.
inline bool zeigt(WebFenster& f, const std::string& ausdruck, const std::string& erwartet,
                  std::chrono::milliseconds grenze = std::chrono::seconds(20)) {
  const auto ende = std::chrono::steady_clock::now() + grenze;
  while (std::chrono::steady_clock::now() < ende) {
    if (seitenwert(f, ausdruck) == erwartet) return true;
    laufenBis([] { return false; }, std::chrono::milliseconds(100));
  }
  return false;
}

// The colour of the screen at a point, as 0xRRGGBB.
inline std::uint32_t farbeAm(int x, int y) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 0;
  XImage* bild = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  std::uint32_t farbe = bild ? static_cast<std::uint32_t>(XGetPixel(bild, 0, 0)) & 0xffffff : 0;
  if (bild) XDestroyImage(bild);
  XCloseDisplay(d);
  return farbe;
}

// The screen position of a point of the page: the view's origin plus the page's own coordinates.
inline std::pair<int, int> aufDemSchirm(WebFenster& f, int x, int y) {
  auto* fenster = static_cast<GtkWidget*>(f.fenster().einheimisch());
  int fx = 0;
  int fy = 0;
  gdk_window_get_origin(gtk_widget_get_window(fenster), &fx, &fy);
  GtkAllocation a{};
  gtk_widget_get_allocation(gtk_bin_get_child(GTK_BIN(fenster)), &a);
  return {fx + a.x + x, fy + a.y + y};
}

// The screen position of a point given by two page expressions (x, y); off the screen when the page
// gave no number.
inline std::pair<int, int> seitenpunkt(WebFenster& f, const std::string& x, const std::string& y) {
  const auto px = seitenwert(f, x);
  const auto py = seitenwert(f, y);
  return aufDemSchirm(f, px ? std::stoi(*px) : -1, py ? std::stoi(*py) : -1);
}

// The screen position of the middle of the viewer page's picture area.
inline std::pair<int, int> flaechenMitte(WebFenster& f) {
  const std::string flaeche = "document.getElementById('flaeche').getBoundingClientRect()";
  return seitenpunkt(f, "Math.round(" + flaeche + ".left + " + flaeche + ".width / 2)",
                     "Math.round(" + flaeche + ".top + " + flaeche + ".height / 2)");
}

// Whether two colours differ by at most 24 in each channel (lossy pictures, scaling).
inline bool aehnlich(std::uint32_t a, std::uint32_t b) {
  for (int s = 0; s < 24; s += 8) {
    if (std::abs(static_cast<int>((a >> s) & 0xff) - static_cast<int>((b >> s) & 0xff)) > 24) return false;
  }
  return true;
}

// Whether the screen shows about that colour at the point within the limit (the engine paints after
// the page has changed).
inline bool zeigtFarbe(std::pair<int, int> punkt, std::uint32_t farbe,
                       std::chrono::milliseconds grenze = std::chrono::seconds(5)) {
  return laufenBis([&] { return aehnlich(farbeAm(punkt.first, punkt.second), farbe); }, grenze);
}

}  // namespace vyn::test
