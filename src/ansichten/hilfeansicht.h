// The help window's view: reads the host service into a picture for its window, describes again on
// the next main-loop turn after a change (many changes, one picture), and applies what the user does:
// copy the ID, draw a new password, allow remote access, pick theme and language, show the log, open a
// permission guide or the tour. One sheet at a time: a tour asked for while a guide is open follows
// when the guide closes.
//
// Main thread only. The window is passed in; the view is made once and lives as long as the window.
#pragma once

#include <memory>
#include <optional>

#include "ansichten/hauptansicht.h"
#include "ansichten/tour.h"
#include "basis/beobachtbar.h"
#include "dienst/sitzung.h"
#include "plattform/ansichtsfenster.h"

namespace vyn {

class Dienst;

class Hilfeansicht final {
 public:
  // The user default that records the tour was finished or closed once.
  static constexpr const char* tourGesehenSchluessel = "tourGesehen";

  Hilfeansicht(Dienst& dienst, std::unique_ptr<Ansichtsfenster> fenster);
  ~Hilfeansicht();
  Hilfeansicht(const Hilfeansicht&) = delete;
  Hilfeansicht& operator=(const Hilfeansicht&) = delete;

  // Shows the window in front.
  void zeigen();
  // The helper's window command: exactly "min" iconifies, anything else shows.
  void befehl(SitzungsBesitzer::Hilfefenster befehl);

  // What the window shows now.
  Fensterbild bild() const;
  Ansichtsfenster& fenster() { return *fenster_; }
  bool tourOffen() const { return tourOffen_; }
  std::optional<FreigabeArt> anleitung() const { return anleitung_; }

 private:
  Hauptansicht::Stand stand() const;
  void planen(bool ganz);
  void ausfuehren(const Aktion& aktion);
  void erscheinen();
  void tourSchliessen();

  Dienst& dienst_;
  std::unique_ptr<Ansichtsfenster> fenster_;
  Tour tour_;
  std::optional<FreigabeArt> anleitung_;
  bool tourOffen_ = false;
  // A picture is due on the next turn; `ganzNeu_` when theme or language changed meanwhile.
  bool geplant_ = false;
  bool ganzNeu_ = false;
  // Lets delayed work find out that the view is gone.
  std::shared_ptr<Hilfeansicht*> selbst_;
  Abo aenderungAbo_;
  Abo designAbo_;
  Abo spracheAbo_;
  Abo bildschirmAbo_;
  Abo steuerungAbo_;
};

}  // namespace vyn
