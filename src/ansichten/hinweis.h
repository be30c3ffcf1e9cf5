// Floating notices: callable from any thread, shown on the main thread, at most one at a time. Showing a
// notice closes the one before; one without a duration gets a close button after its own buttons, in
// the language of the moment it is shown, so the user can always dismiss it; one with a duration closes
// itself after it, and that late close never reaches a notice shown since. A click on a button closes
// the notice, then runs the button's action (which may show the next notice).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "basis/beobachtbar.h"
#include "plattform/hinweisflaeche.h"

namespace vyn {

class Dienst;

class Hinweis final {
 public:
  static void zeigen(std::string titel, std::string text, std::string symbol, std::vector<HinweisKnopf> knoepfe,
                     std::optional<double> dauer);
  static void schliessen();
  // Shows every notice the service asks for, until the subscription ends. Main thread.
  static Abo zeigenFuer(Dienst& dienst);
  // The notice as it goes to the panel: the close button added when there is no duration.
  static HinweisInhalt inhalt(std::string titel, std::string text, std::string symbol,
                              std::vector<HinweisKnopf> knoepfe, std::optional<double> dauer);

 private:
  static void jetztZeigen(HinweisInhalt inhalt);
  static void jetztSchliessen();
};

}  // namespace vyn
