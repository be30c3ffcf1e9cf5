// The three-step setup tour: the screen, control, then a summary. It always starts at the first step,
// where a user who opened it to see the setup expects it, and when the permission of the current step turns on it moves on a
// second later, even if the user moved meanwhile (the user sees the check mark first). On X11 a
// running program's answers never change, so nothing is restarted at the end; the last step's
// "Fertig" closes the tour.
//
// Main thread: the delayed moves run on the main loop and reach the tour only while it exists.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "plattform/beschreibung.h"

namespace vyn {

class Tour final {
 public:
  static constexpr std::chrono::milliseconds weiterNach{1000};
  static constexpr int letzterSchritt = 2;

  Tour();

  int schritt() const { return *schritt_; }
  // Runs after every change of the step, the delayed ones included.
  void beiAenderung(std::function<void()> handler) { *geaendert_ = std::move(handler); }

  // Each time the sheet is shown.
  void erscheinen();
  // A permission flag's new value.
  void bildschirmGeaendert(bool frei);
  void steuerungGeaendert(bool frei);
  void weiter();
  void zurueck();

  // The sheet for the current step.
  Blatt beschreiben(bool bildschirmFrei, bool steuerungFrei) const;

 private:
  void setzen(int schritt);
  void spaeterSetzen(int schritt);

  std::shared_ptr<int> schritt_ = std::make_shared<int>(0);
  std::shared_ptr<std::function<void()>> geaendert_ = std::make_shared<std::function<void()>>();
};

}  // namespace vyn
