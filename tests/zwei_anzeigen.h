// Two X displays for a viewer test or benchmark: the host, a program of its own ("gastgeber": the real
// host service with the Linux services) on a private Xvfb display with the German keyboard layout, and
// the viewer, this process, with GTK and WebKitGTK on a second private display, which logs in through
// the real connect flow and opens the real viewer window with its page.
//
// Each host has its own display, folders, keychain and free port, so tests that use it run side by
// side. GTK opens its display once per process: the viewer's display is one per process.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "basis/daten.h"
#include "basis/json.h"
#include "fenster/sitzungsfenster.h"
#include "hilfsprozess.h"
#include "plattform/hauptschleife.h"
#include "plattform/transport.h"
#include "plattform/web_ansicht.h"
#include "plattform/zwischenablage.h"
#include "xvfb.h"

namespace vyn::test {

class FernerHost final {
 public:
  struct Optionen {
    int breite = 1280;
    int hoehe = 800;
    std::string passwort = "Zwei-Anzeigen-1";
    // The computer name the host announces.
    std::string name = "Gegenstelle";
    // Sessions whose video encoder cannot be made: they send JPEG only.
    bool ohneKodierer = false;
    // A sound server's address for the host's playback and microphone; empty: none.
    std::string ton;
    // The host's user switches the microphone on as each session begins.
    bool mikro = false;
  };

  // Starts the host's display and then the host; `laeuft` tells whether both came up.
  explicit FernerHost(Optionen optionen);
  ~FernerHost();
  FernerHost(const FernerHost&) = delete;
  FernerHost& operator=(const FernerHost&) = delete;

  bool laeuft() const { return port_ != 0; }
  // The host's display (":N"), where a test draws what the viewer should see.
  const std::string& anzeige() const { return xvfb_.name(); }
  std::uint16_t port() const { return port_; }
  const std::string& id() const { return id_; }
  const Optionen& optionen() const { return optionen_; }
  // The host's session log as written so far.
  std::string protokoll() const;
  // The folder below which the host keeps its user folders ("Dokumente", "Downloads", … as `pfadeUnter`
  // lays them out).
  const std::filesystem::path& ordner() const { return ordner_; }
  // Asks the host to cancel every file transfer it shows as running, as its user would; false when the
  // host does not run.
  bool uebertragungenAbbrechen() const;

 private:
  const Optionen optionen_;
  std::filesystem::path ordner_;
  PrivatesXvfb xvfb_;
  std::unique_ptr<Hilfsprozess> prozess_;
  std::uint16_t port_ = 0;
  std::string id_;
};

// GTK on the viewer's private display, for the whole process; nothing when the display or GTK did not
// start. Call it before any other thread starts: GTK takes the display from the environment.
struct Betrachteranzeige {
  std::unique_ptr<PrivatesXvfb> xvfb;
  GtkApplication* anwendung = nullptr;
};
Betrachteranzeige* betrachteranzeige(int breite, int hoehe);

// The outcome of connecting: the viewer window on success, and the page's answer either way.
struct Verbunden {
  std::shared_ptr<Sitzungsfenster> fenster;
  json antwort;
  // How often the window's end ran.
  std::shared_ptr<int> geschlossen = std::make_shared<int>(0);
};

// What a viewer window needs of this process while it lives: the GLib main loop, the GTK clipboard, the
// network and the page folder. Installs them and puts back what was there; at the end the windows it opened lose
// their connections and are removed, and it waits until they are freed (on its main loop).
class Betrachterumgebung final {
 public:
  explicit Betrachterumgebung(const std::filesystem::path& uiOrdner);
  ~Betrachterumgebung();
  Betrachterumgebung(const Betrachterumgebung&) = delete;
  Betrachterumgebung& operator=(const Betrachterumgebung&) = delete;

  // Connects to the host's address with its password through the real connect flow (no LAN search, no
  // relay, nothing stored in the keychain), opens and shows the viewer window as the main window's
  // connect command does, and runs the main loop until it is open or the connect failed. `nachZeigen`
  // runs right after the window was shown, in the same turn of the main loop.
  Verbunden oeffnen(std::shared_ptr<WebAnsichten> ansichten, Daten& daten, const FernerHost& host,
                    std::function<void(Sitzungsfenster&)> nachZeigen = nullptr,
                    std::chrono::seconds grenze = std::chrono::seconds(60));

 private:
  std::shared_ptr<Hauptschleife> alteSchleife_;
  std::shared_ptr<Zwischenablage> alteAblage_;
  std::shared_ptr<Netzzugang> alterNetzzugang_;
  std::shared_ptr<std::vector<std::weak_ptr<Sitzungsfenster>>> fenster_ =
      std::make_shared<std::vector<std::weak_ptr<Sitzungsfenster>>>();
};

}  // namespace vyn::test
