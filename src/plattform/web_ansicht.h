// A window that shows one web page, as the platform offers it: the toolkit window (`Fenster`) and the
// web view in it (`WebAnsicht`, which is both), the scheme requests the engine hands over
// (`SchemaAufgabe`), and the receiver that the page, the engine and the window report to
// (`WebAnsichtZiel`). `WebAnsichten` makes the windows; the program entry makes it once with the program's
// application and passes it to every web window.
//
// Threads: everything here runs on the main thread, the receiver's calls included. The receiver is held
// weakly: a window that is gone gets nothing, and its scheme requests fail.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plattform/bildlage.h"
#include "plattform/rasterbild.h"
#include "plattform/tastenbelegung.h"

namespace vyn {

// Bytes shared between their maker and the engine; nobody copies them on the way.
using GeteilteBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Header fields in the order they are sent.
using Kopfzeilen = std::vector<std::pair<std::string, std::string>>;

// An opaque sRGB colour, each channel 0…1.
struct FensterFarbe {
  double rot = 0;
  double gruen = 0;
  double blau = 0;
};

// One request of the page under the program's own scheme. Answered or failed at most once.
class SchemaAufgabe {
 public:
  virtual ~SchemaAufgabe() = default;
  // The whole address as the page asked for it.
  virtual const std::string& adresse() const = 0;
  // Status, header fields and body (may be null or empty), then the request is finished.
  virtual void antworten(int status, const Kopfzeilen& kopf, GeteilteBytes daten) = 0;
  // Fails the request as cancelled.
  virtual void abbrechen() = 0;
};

// What a navigation would load into.
enum class NavigationsArt {
  ansicht,       // the view itself or a frame inside its page
  neuesFenster,  // another window, which is never made
};

// A pointer event over the view as the window system delivers it, before the engine sees it, in the
// page's coordinates (CSS pixels from the top left of the view; outside the view while a button is
// held). The engine gets the event as well.
struct ZeigerEreignis {
  enum class Art {
    bewegt,
    runter,
    hoch,
    // Vertical wheel: `rad` notches, up positive; fine-grained wheels give fractions.
    rad,
  };
  Art art = Art::bewegt;
  double x = 0;
  double y = 0;
  // For `runter` and `hoch`: 1 left, 2 middle, 3 right; other buttons come with their own numbers.
  int knopf = 0;
  double rad = 0;
};

// A key going down or up in the window as the window system delivers it, before the engine or the
// window's shortcuts see it: the key's position and the layout it was typed under. A held key that the
// window system repeats comes down again without going up.
struct TastenEreignis {
  bool runter = false;
  // The key's position name ("AC01"); empty for a key the layout does not name.
  std::string name;
  // The layout the key was typed under (never null).
  std::shared_ptr<const Tastenbelegung> belegung;
};

// What the page, the engine and the window report.
class WebAnsichtZiel {
 public:
  virtual ~WebAnsichtZiel() = default;
  // A message the page posted to "vyn" as a string (other values never get here); `dokument` is the
  // address the view showed when it arrived.
  virtual void seitenNachricht(const std::string& text, const std::string& dokument) = 0;
  virtual void schemaAnfrage(std::shared_ptr<SchemaAufgabe> aufgabe) = 0;
  // The engine gives up a request (not every engine says so).
  virtual void schemaGestoppt(const SchemaAufgabe& aufgabe) = 0;
  // True lets the navigation go on; a new window is never made, whatever the answer.
  virtual bool navigation(const std::string& adresse, NavigationsArt art) = 0;
  // The process that ran the page ended.
  virtual void seitenprozessBeendet() = 0;
  // The window's size, maximised or minimised state changed.
  virtual void groesseGeaendert() = 0;
  virtual void vollbildGeaendert(bool an) = 0;
  // The user asked to close the window; it stays as it is unless the receiver acts.
  virtual void schliessenAngefragt() = 0;
  // The window lost the keyboard focus: keys and buttons held now are released elsewhere, and the
  // page never hears of it.
  virtual void fokusVerloren() {}
  // A pointer event over the view, reported before the engine handles it. A window that leaves
  // pointer input to its page ignores it.
  virtual void zeiger(const ZeigerEreignis&) {}
  // A key typed into the window, reported before anything else sees it. True takes it: neither the
  // engine nor the window's shortcuts get it. A window that leaves its keys to its page answers false.
  virtual bool taste(const TastenEreignis&) { return false; }
};

// The toolkit window around the view.
class Fenster {
 public:
  virtual ~Fenster() = default;
  virtual void hintergrundSetzen(FensterFarbe farbe) = 0;
  // Fills the work area of the primary monitor (else the first), then comes to the front with focus.
  virtual void maximiertZeigen() = 0;
  // Comes to the front with focus as the user left it: de-iconified, a hidden window shown again where
  // it was; its size and position stay.
  virtual void vornHolen() = 0;
  virtual void minimieren() = 0;
  // Toggles between maximised and the user's size.
  virtual void maximiertUmschalten() = 0;
  virtual bool maximiert() const = 0;
  virtual bool minimiert() const = 0;
  virtual void vollbildSetzen(bool an) = 0;
  virtual bool vollbild() const = 0;
  virtual void verbergen() = 0;
  virtual bool sichtbar() const = 0;
  // The toolkit's own window (a GtkWindow*), as the parent of dialogs; nullptr where there is none.
  virtual void* einheimisch() const = 0;
};

// A picture the window paints itself over its page, where the page reports it and cut out where the
// page reports its own parts over it (a dialog, a note), so those stay visible. The pointer goes through
// it to the page as if it were not there. Nothing is painted before the first picture; the last one
// stays until another comes. Main thread.
class Bildflaeche {
 public:
  virtual ~Bildflaeche() = default;
  // A new picture, numbered by its sender; painted at the next frame of the window.
  virtual void zeigen(std::shared_ptr<const Rasterbild> bild, std::int64_t nr) = 0;
  // Where the page shows the picture now (nothing: nowhere).
  virtual void lageSetzen(std::optional<Bildlage> lage) = 0;
  // The picture shown last; none before the first.
  virtual std::shared_ptr<const Rasterbild> bild() const = 0;
  // That picture as a PNG file's bytes, at its own size or scaled to `breite` × `hoehe` where both are
  // given (the host's display, when the picture came smaller); empty without one.
  virtual std::vector<std::uint8_t> png(int breite = 0, int hoehe = 0) const = 0;
  // Called once for each picture number when it was first painted.
  std::function<void(std::int64_t nr)> gezeichnet;
};

// The web view; the window it fills comes with it.
class WebAnsicht : public Fenster {
 public:
  // From now on the view reports to `ziel`; before, it reports nothing.
  virtual void verbinden(std::weak_ptr<WebAnsichtZiel> ziel) = 0;
  virtual void laden(const std::string& adresse) = 0;
  virtual void neuLaden() = 0;
  // Runs a script in the page's main frame; its result is not awaited.
  virtual void skriptAusfuehren(const std::string& skript) = 0;
  // The page's messages no longer arrive.
  virtual void nachrichtenAbmelden() = 0;
  // The address of the document shown now.
  virtual std::string adresse() const = 0;
  // While `frage` is set and answers true, key combinations go to the page and no accelerator of the
  // window fires, also when the page leaves the key unhandled.
  virtual void kuerzelAnSeite(std::function<bool()> frage) = 0;
  // The picture over the page, for a view built with `eigenesBild`; null otherwise.
  virtual Bildflaeche* bildflaeche() { return nullptr; }
};

// How a web window is built.
struct WebAnsichtAufbau {
  std::string titel;
  FensterFarbe hintergrund;
  int breite = 0;
  int hoehe = 0;
  int mindestBreite = 0;
  int mindestHoehe = 0;
  // Scripts of the main frame, in order: before any page script and at the end of the document.
  std::vector<std::string> skripteAnfang;
  std::vector<std::string> skripteEnde;
  // The page can be inspected with the engine's developer tools.
  bool entwickler = false;
  // The window paints a picture over the page (`Bildflaeche`).
  bool eigenesBild = false;
};

class WebAnsichten {
 public:
  virtual ~WebAnsichten() = default;
  // A new hidden window with its view; it loads nothing yet.
  virtual std::unique_ptr<WebAnsicht> erzeugen(const WebAnsichtAufbau& aufbau) = 0;
};

}  // namespace vyn
