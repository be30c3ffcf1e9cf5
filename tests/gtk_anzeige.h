// GTK on a private Xvfb display for a whole test suite. Call it before the suite starts any other
// thread: GTK (and xclip, the Linux services) take the display from the environment.
#pragma once

#include <gtk/gtk.h>
#include <stdlib.h>

#include <memory>

#include "xvfb.h"

namespace vyn::test {

// The running Xvfb with GTK opened on it; nothing when either failed.
inline std::unique_ptr<PrivatesXvfb> gtkAufXvfb(int breite, int hoehe) {
  auto xvfb = std::make_unique<PrivatesXvfb>(breite, hoehe);
  if (!xvfb->laeuft()) return nullptr;
  ::setenv("DISPLAY", xvfb->name().c_str(), 1);
  // No accessibility bridge: there is no session bus to carry it, and it keeps memory until exit that
  // the leak checker would report.
  ::setenv("NO_AT_BRIDGE", "1", 1);
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  return xvfb;
}

// GTK on a private Xvfb display with one registered application, in which a suite opens its web
// windows. The application goes before its display.
struct GtkAnwendung {
  std::unique_ptr<PrivatesXvfb> xvfb;
  GtkApplication* anwendung = nullptr;

  GtkAnwendung() = default;
  GtkAnwendung(const GtkAnwendung&) = delete;
  GtkAnwendung& operator=(const GtkAnwendung&) = delete;
  ~GtkAnwendung() { g_clear_object(&anwendung); }
};

// Nothing when the display, GTK or the application's registration under `id` failed.
inline std::unique_ptr<GtkAnwendung> gtkAnwendungAufXvfb(int breite, int hoehe, const char* id) {
  auto gtk = std::make_unique<GtkAnwendung>();
  gtk->xvfb = gtkAufXvfb(breite, hoehe);
  if (!gtk->xvfb) return nullptr;
  gtk->anwendung = gtk_application_new(id, G_APPLICATION_NON_UNIQUE);
  if (!g_application_register(G_APPLICATION(gtk->anwendung), nullptr, nullptr)) return nullptr;
  return gtk;
}

}  // namespace vyn::test
