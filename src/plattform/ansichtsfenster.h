// A native window that shows a description of its content and hands back what the user does with it:
// a header, columns of cards and at most one sheet over them. Its implementation is the only code that
// makes widgets; the views only describe. Each window is its own object, made by the program's entry
// (or a test) and passed to the view that fills it. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plattform/beschreibung.h"

namespace vyn {

// Everything the window shows at one moment.
struct Fensterbild {
  std::string titel{};      // the window's title; empty keeps the one it has
  double breite = 0;        // fixed content width in logical pixels
  double spaltenBreite = 0;
  std::vector<Element> kopf{};
  std::vector<std::vector<Karte>> spalten{};
  // Modal over the window; its Return and Escape buttons answer those keys whatever has the focus.
  std::optional<Blatt> blatt{};
  friend bool operator==(const Fensterbild&, const Fensterbild&) = default;
};

class Ansichtsfenster {
 public:
  virtual ~Ansichtsfenster() = default;

  // Shows `bild`. Without `ganz` the widgets whose place in the description stayed change in place, so
  // focus, caret and scroll survive; `ganz` builds the content anew (a new theme or language).
  virtual void bild(const Fensterbild& bild, bool ganz) = 0;
  // Shows the window (de-iconified, in front, focused); closing it only hides it.
  virtual void vorholen() = 0;
  virtual void verkleinern() = 0;
  // Shown, iconified or not.
  virtual bool sichtbar() const = 0;
  virtual bool verkleinert() const = 0;
  // The toolkit's window, for what the program attaches to it (its application, dialogs over it).
  virtual void* einheimisch() const = 0;

  // Set by the view: a control was used (a switch's state and a choice's key in `wert`), and the window
  // was shown after being hidden (not after a restore from the task bar).
  std::function<void(const Aktion&)> beiAktion;
  std::function<void()> beiErscheinen;
};

}  // namespace vyn
