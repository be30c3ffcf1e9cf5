// What a native view shows, as plain values: the view code turns its state into these, the platform's
// window turns them into widgets. Nothing here knows a toolkit, so every text, colour role, size and
// button of a view can be checked without a display.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vyn {

// Which colour of the current theme (or which fixed colour) a part is drawn in.
enum class Farbrolle { text, text2, akzent, akzentText, linie, ok, gefahr, warnung };

// The three looks of the one button style.
enum class Knopfart { schlicht, haupt, gefahr };

// The key a button answers to besides a click, whatever widget has the focus.
enum class Tastenrolle { keine, eingabe, escape };

// What a control asks the view to do. `wert` carries the argument where one is needed (a theme key, a
// language, a permission kind's name, "1"/"0" for a switch).
enum class AktionsArt {
  keine,
  tourOeffnen,
  idKopieren,
  passwortNeu,
  erlaubenSetzen,
  anleitungOeffnen,
  designSetzen,
  spracheSetzen,
  protokollZeigen,
  anleitungSchliessen,
  tourZurueck,
  tourWeiter,
  tourFertig,
  anfrageAblehnen,
  anfrageErlauben,
  nachrichtAendern,
  nachrichtSenden,
  mikroUmschalten,
  dateiSenden,
  trennen,
  uebertragungAbbrechen,
  dateiZeigen,
  updateSpaeter,
  updateInstallieren,
};

struct Aktion {
  AktionsArt art = AktionsArt::keine;
  std::string wert{};
  friend bool operator==(const Aktion&, const Aktion&) = default;
};

struct Text {
  std::string text{};
  double groesse = 13;  // logical pixels
  bool fett = false;    // semibold
  Farbrolle farbe = Farbrolle::text;
  bool umbrechen = false;  // wraps within the width it gets, never cut
  bool waehlbar = false;   // the user may select and copy it
  std::string tipp{};
  std::string symbol{};  // symbol name shown before the text, may be empty
  int zeilen = 0;         // at most this many lines when wrapping, 0 for any number
  bool mitteKuerzen = false;  // one line, shortened in the middle when too long
  friend bool operator==(const Text&, const Text&) = default;
};

struct Knopf {
  std::string titel{};
  std::string symbol{};
  Knopfart art = Knopfart::schlicht;
  std::string tipp{};
  bool aktiv = true;
  Tastenrolle taste = Tastenrolle::keine;
  Aktion aktion{};
  friend bool operator==(const Knopf&, const Knopf&) = default;
};

// A filled dot, as in the relay state and the tour's step row; with a text centred in it, a numbered
// step's badge.
struct Punkt {
  double groesse = 8;
  Farbrolle farbe = Farbrolle::text2;
  std::string text{};
  Farbrolle textFarbe = Farbrolle::akzentText;
  friend bool operator==(const Punkt&, const Punkt&) = default;
};

struct Schalter {
  std::string titel{};
  bool an = false;
  std::string tipp{};
  Aktion aktion{};  // the new state goes into `wert` when the platform fires it
  friend bool operator==(const Schalter&, const Schalter&) = default;
};

// A choice among keyed entries: a drop-down, or linked toggles (`segmente`).
struct Auswahl {
  struct Eintrag {
    std::string schluessel;
    std::string titel;
    friend bool operator==(const Eintrag&, const Eintrag&) = default;
  };
  std::vector<Eintrag> eintraege{};
  std::string gewaehlt{};
  bool segmente = false;
  double breite = 190;
  std::string tipp{};
  Aktion aktion{};  // the chosen key goes into `wert`
  friend bool operator==(const Auswahl&, const Auswahl&) = default;
};

// A one-line text field. Every edit fires `aendern` with the text in `wert`; its own Return fires
// `senden` and never the window's Return role.
struct Textfeld {
  std::string text{};
  std::string platzhalter{};
  std::string tipp{};
  Aktion aendern{};
  Aktion senden{};
  friend bool operator==(const Textfeld&, const Textfeld&) = default;
};

// A progress bar in the accent colour, `anteil` from 0 to 1.
struct Fortschritt {
  double anteil = 0;
  friend bool operator==(const Fortschritt&, const Fortschritt&) = default;
};

// A fixed-height list of speech bubbles without visible scroll bars: own lines right, the other side's
// left. It shows its last line whenever the number of lines changes, and otherwise stays where the user
// scrolled it.
struct Verlauf {
  struct Zeile {
    std::string text;
    bool eigen = false;
    friend bool operator==(const Zeile&, const Zeile&) = default;
  };
  double hoehe = 130;
  std::vector<Zeile> zeilen{};
  friend bool operator==(const Verlauf&, const Verlauf&) = default;
};

// A flexible space that pushes the following members of a row to its end.
struct Luecke {
  friend bool operator==(const Luecke&, const Luecke&) = default;
};

struct Element;

// Members side by side (`reihe`) or one below the other.
struct Stapel {
  bool reihe = false;
  double abstand = 8;
  std::string tipp{};  // for the whole group
#ifdef __clang__
  // clang 14 instantiates the vector's destructor at a default member initialiser, where `Element` is
  // not yet complete; g++ wants the initialiser, or it warns at every designated initialiser that
  // leaves the member out.
  std::vector<Element> glieder;
#else
  std::vector<Element> glieder{};
#endif
  friend bool operator==(const Stapel&, const Stapel&) = default;
};

struct Element {
  std::variant<Text, Knopf, Punkt, Schalter, Auswahl, Luecke, Stapel, Textfeld, Fortschritt, Verlauf> teil;
  friend bool operator==(const Element&, const Element&) = default;
};

// A titled card: title with its symbol, then the content, one below the other.
struct Karte {
  std::string titel{};
  std::string symbol{};
  std::vector<Element> inhalt{};
  friend bool operator==(const Karte&, const Karte&) = default;
};

// A sheet over the window: a fixed width, the content one below the other.
struct Blatt {
  double breite = 600;
  std::vector<Element> inhalt{};
  friend bool operator==(const Blatt&, const Blatt&) = default;
};

}  // namespace vyn
