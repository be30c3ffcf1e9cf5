// The desktop's questions to the user: calling the user to the program's windows, the alert that asks
// a yes-or-no question when no window of the program can ask it, and the panel that chooses files to
// send. Main thread only.
#pragma once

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

class Rueckfrage {
 public:
  static constexpr const char* dienstName = "Rueckfrage";
  virtual ~Rueckfrage() = default;

  // Brings the program's visible windows to the front and asks for the user's attention until one of
  // them has the focus.
  virtual void aufmerksamkeitWecken() = 0;
  // Shows the question and returns at once; `antwort` runs once on the main thread when it closes: true
  // for the first button, false for the second or when it is closed otherwise. Gives what withdraws
  // the question (main thread, any number of times): it closes the question if it is still open, and
  // `antwort` never runs then. Dropping it withdraws nothing; it may be dropped on any thread.
  virtual std::function<void()> stellen(Frage frage, std::function<void(bool ja)> antwort) = 0;
  // Shows a modal panel that chooses one or more files (never folders) and returns at once; `gewaehlt`
  // runs once on the main thread with the chosen paths in the panel's order when the button `knopf` is
  // pressed, and never when the panel is cancelled (its button reads `abbrechen`).
  virtual void dateienWaehlen(std::string knopf, std::string abbrechen,
                              std::function<void(std::vector<std::string> pfade)> gewaehlt) = 0;

  static Rueckfrage& gemeinsam() { return Ablage<Rueckfrage>::gemeinsam(); }
  static std::shared_ptr<Rueckfrage> einsetzen(std::shared_ptr<Rueckfrage> r) {
    return Ablage<Rueckfrage>::einsetzen(std::move(r));
  }
};

}  // namespace vyn
