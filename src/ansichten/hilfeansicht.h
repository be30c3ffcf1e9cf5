// The help window's view: reads the host service into a picture for its window, describes again on
// the next main-loop turn after a change (many changes, one picture), and applies what the user does:
// copy the ID, draw a new password, allow remote access, pick theme and language, show the log, open a
// permission guide or the tour, answer a request, chat, switch the microphone, send and cancel files,
// end the session and install an offered update. One sheet at a time: a tour asked for while a guide is open follows
// when the guide closes.
//
// Main thread only. The window is passed in; the view is made once and lives as long as the window.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "ansichten/hauptansicht.h"
#include "ansichten/tour.h"
#include "basis/beobachtbar.h"
#include "dienst/sitzung.h"
#include "plattform/ansichtsfenster.h"

namespace vyn {

class Dienst;
class Updates;

class Hilfeansicht final {
 public:
  // The user default that records the tour was finished or closed once.
  static constexpr const char* tourGesehenSchluessel = "tourGesehen";

  // `updates` drives the update card; both outlive the view.
  Hilfeansicht(Dienst& dienst, Updates& updates, std::unique_ptr<Ansichtsfenster> fenster);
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
  const Ansichtsfenster& fenster() const { return *fenster_; }
  bool tourOffen() const { return tourOffen_; }
  std::optional<FreigabeArt> anleitung() const { return anleitung_; }

 private:
  Hauptansicht::Stand stand() const;
  void planen(bool ganz);
  // The planned picture, now.
  void zeichnen();
  // `arbeit` for later: it runs only while the view exists.
  std::function<void()> solangeDa(std::function<void(Hilfeansicht&)> arbeit) const;
  void ausfuehren(const Aktion& aktion);
  void erscheinen();
  void tourSchliessen();
  // Starts the wait after which Return answers the request card, once the card is on screen.
  void anfrageTastePruefen();
  void updateInstallieren();
  // The row of the service's transfer list with this id.
  std::optional<Uebertragung> uebertragung(const std::string& id) const;

  Dienst& dienst_;
  Updates& updates_;
  std::unique_ptr<Ansichtsfenster> fenster_;
  Tour tour_;
  std::optional<FreigabeArt> anleitung_;
  bool tourOffen_ = false;
  // A picture is due on the next turn; `ganzNeu_` when theme or language changed meanwhile.
  bool geplant_ = false;
  bool ganzNeu_ = false;
  // The request card: whether its wait for Return runs or is over; a new request starts again.
  bool anfrageWartet_ = false;
  bool anfrageTaste_ = false;
  unsigned anfrageRunde_ = 0;
  // The chat field's draft; the last install's failure and whether one started here still runs.
  std::string nachricht_;
  std::string updateFehler_;
  bool updateBeschaeftigt_ = false;
  // Lets delayed work find out that the view is gone.
  std::shared_ptr<Hilfeansicht*> selbst_;
  Abo aenderungAbo_;
  Abo updatesAbo_;
  Abo designAbo_;
  Abo spracheAbo_;
  Abo bildschirmAbo_;
  Abo steuerungAbo_;
};

}  // namespace vyn
