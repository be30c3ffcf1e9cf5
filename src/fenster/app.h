// The application shell: one GtkApplication per session bus (the application id build setting), which
// owns the settings store, the main window, the status item and the help window, starts everything in
// its order, builds the main menu and carries the menus' actions. A second start hands over to the
// running copy, which brings its main window forward. The application is held, so closing windows
// never quits; quitting is plain termination. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "basis/beobachtbar.h"
#include "basis/daten.h"
#include "fenster/bearbeiten.h"

namespace vyn {

class Hauptfenster;
class Infofenster;
class Sicherung;
class Statussymbol;

class App final {
 public:
  // `imTerminal`: ID and password also go to standard output, at start and at every change.
  explicit App(bool imTerminal);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Runs the application until the process ends; in a second copy it returns at once after handing
  // over. The exit status.
  int ausfuehren(const char* programm);

  // The running shell, or nothing before launch and after it is gone; nobody but the program entry
  // keeps it alive.
  static App* gemeinsam();

  // Builds and installs the main menu in the current language, then the status menu.
  void menueBauen();
  // Shows the help window, making it once.
  void infofensterZeigen();

  // Made at the first activation, in the first copy only: a second start must not touch the files.
  std::unique_ptr<Daten> daten;
  std::shared_ptr<Hauptfenster> haupt;
  std::unique_ptr<Statussymbol> symbol;
  std::unique_ptr<Infofenster> infofenster;

 private:
  void starten();
  void hakenSetzen();
  void aktionenAnlegen();
  void symbolMenue();
  // Coalesces the rebuilds that a burst of changes asks for into one on the main loop.
  void symbolMenueBald();
  void seiteZeigen(const char* skript);
  void fokusBearbeiten(Bearbeitung was);
  GtkWindow* aktivesFenster() const;

  GtkApplication* anwendung_;
  bool imTerminal_;
  std::unique_ptr<Sicherung> sicherung_;
  bool neuBauenGeplant_ = false;
  std::vector<Abo> abos_;
};

}  // namespace vyn
