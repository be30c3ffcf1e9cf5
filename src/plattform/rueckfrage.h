// The desktop's questions to the user: calling the user to the program's windows, the alert that asks
// a yes-or-no question when no window of the program can ask it, and the one file panel that opens
// files, saves a file or chooses a folder. Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plattform/ablage.h"

namespace vyn {

struct Frage {
  std::string titel;  // the message; shown as plain text, never as markup
  std::string text;   // the informative text below it, plain text too
  std::string ja;     // the first button
  std::string nein;   // the second button
};

enum class PanelArt { oeffnen, sichern, ordner };

// The files a panel offers, by name pattern ("*.zip"); matched without regard to case.
struct Dateifilter {
  std::string name;                 // as the panel lists the filter
  std::vector<std::string> muster;  // shell patterns of file names
};

// One file panel as its caller wants it. Every field but the buttons has a sensible empty value.
struct Panel {
  PanelArt art = PanelArt::oeffnen;
  std::string titel;      // the panel's title; empty: the program's name
  std::string knopf;      // the button that confirms
  std::string abbrechen;  // the button that cancels
  // The window the panel belongs to, as the desktop layer knows it (a GtkWindow* on Linux): the panel
  // stays above it and goes with it. None: a panel of its own.
  void* eltern = nullptr;
  std::vector<Dateifilter> filter;  // none: every file
  std::filesystem::path startordner;  // empty: the desktop's own choice
  std::string vorschlag;  // `sichern`: the proposed file name
  // `sichern`: appended to a name that does not end in it (case aside), before an existing file of
  // the completed name is confirmed, so an appended name never replaces a file unasked.
  std::string endung;
  bool ueberschreibenFragen = true;  // `sichern`: confirm replacing an existing file
  bool mehrere = false;              // `oeffnen`: several files at once
};

class Rueckfrage {
 public:
  static constexpr const char* dienstName = "Rueckfrage";
  virtual ~Rueckfrage() = default;

  // Asks for the user's attention on the program's visible windows until one of them has the focus. It
  // raises none: the window that shows the request comes forward itself, and raising every other one
  // (iconified viewers, the help window) first only flashes windows that are not the point.
  virtual void aufmerksamkeitWecken() = 0;
  // Shows the question and returns at once; `antwort` runs once on the main thread when it closes: true
  // for the first button, false for the second or when it is closed otherwise. Gives what withdraws
  // the question (main thread, any number of times): it closes the question if it is still open, and
  // `antwort` never runs then. Dropping it withdraws nothing; it may be dropped on any thread.
  virtual std::function<void()> stellen(Frage frage, std::function<void(bool ja)> antwort) = 0;
  // Shows the panel, modal, and returns at once; `fertig` runs exactly once on the main thread when it
  // closes: with the chosen paths in the panel's order (one for `sichern` and `ordner`), or with none
  // when it was cancelled or closed.
  virtual void panelZeigen(Panel panel, std::function<void(std::vector<std::string> pfade)> fertig) = 0;

  // The panel that chooses one or more files to send (never folders); `gewaehlt` runs only when files
  // were chosen. `eltern` as in `Panel`.
  void dateienWaehlen(std::string knopf, std::string abbrechen,
                      std::function<void(std::vector<std::string> pfade)> gewaehlt, void* eltern = nullptr) {
    Panel panel;
    panel.eltern = eltern;
    panel.knopf = std::move(knopf);
    panel.abbrechen = std::move(abbrechen);
    panel.eltern = eltern;
    panel.mehrere = true;
    panelZeigen(std::move(panel), [gewaehlt = std::move(gewaehlt)](std::vector<std::string> pfade) {
      if (!pfade.empty()) gewaehlt(std::move(pfade));
    });
  }

  static Rueckfrage& gemeinsam() { return Ablage<Rueckfrage>::gemeinsam(); }
  static std::shared_ptr<Rueckfrage> einsetzen(std::shared_ptr<Rueckfrage> r) {
    return Ablage<Rueckfrage>::einsetzen(std::move(r));
  }
};

}  // namespace vyn
