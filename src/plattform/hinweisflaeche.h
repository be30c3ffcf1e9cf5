// The floating notice panel at the top centre of the main screen. Main thread only: `Hinweis` moves
// its callers there.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plattform/ablage.h"

namespace vyn {

struct HinweisKnopf {
  std::string titel;
  std::string tipp;  // tooltip
  bool haupt = false;
  // Runs on the main thread after the notice closed.
  std::function<void()> aktion;
};

struct HinweisInhalt {
  std::string titel;
  std::string text;
  std::string symbol;
  std::vector<HinweisKnopf> knoepfe;
  std::optional<double> dauer;  // seconds; none: stays until a button is clicked
};

class Hinweisflaeche {
 public:
  static constexpr const char* dienstName = "Hinweisflaeche";
  virtual ~Hinweisflaeche() = default;

  // Shows the notice, replacing one already shown; a click on a button closes the panel, then runs the
  // button's action; with a duration the panel closes itself after it.
  virtual void zeigen(HinweisInhalt inhalt) = 0;
  virtual void schliessen() = 0;

  static Hinweisflaeche& gemeinsam() { return Ablage<Hinweisflaeche>::gemeinsam(); }
  static std::shared_ptr<Hinweisflaeche> einsetzen(std::shared_ptr<Hinweisflaeche> h) {
    return Ablage<Hinweisflaeche>::einsetzen(std::move(h));
  }
};

}  // namespace vyn
