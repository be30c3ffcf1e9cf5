// The base of every window whose content is a page of ui/: the main window and the viewer window derive
// from it. One WebFenster owns one toolkit window with one web view, loads "vyn-remote://app/" + its
// page, and runs the program's half of the page bridge:
//   page → program: messages posted to "vyn" are decoded; "min", "max", "ziehen", "groesse",
//     "__kopieren" are handled here, everything else (and "bereit", after `bereit` is set) goes to
//     `behandeln`; a reply goes back as the event "antwort" {"r": token, "d": value};
//   program → page: `senden` delivers {"e": name, "d": data} through `window.__vynEmpfang`;
//   scheme requests are answered by `eigeneDatei`, else from ui/ (`uiDatei`);
//   web addresses open in the browser; full-screen, size and theme changes reach the page as events.
//
// Lifetime: `oeffnen` makes a window, loads its page and puts it into `alle`, which holds it until
// `entfernen`. Everything the view, the engine, replies and late answers call holds the window weakly.
//
// Threads: the main thread for everything, except `senden`, the reply function of `behandeln` and the
// answer function of `eigeneDatei`, which any thread may call (they hand their work to the main loop;
// one thread's events reach the page in the order it sent them).
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "basis/design.h"
#include "fenster/web_antwort.h"
#include "plattform/web_ansicht.h"

namespace vyn {

class WebFenster : public WebAnsichtZiel, public std::enable_shared_from_this<WebFenster> {
 public:
  // The page a window shows and how its window starts.
  struct Seite {
    // File name relative to ui/.
    std::string seite;
    std::string titel;
    Farbe hintergrund;
    int breite = 1100;
    int hoehe = 720;
    // Run at the end of the document, main frame only, in this order, after the style script.
    std::vector<std::string> zusatzSkripte;
    // The window paints a picture beneath the page (`WebAnsicht::bildflaeche`).
    bool eigenesBild = false;
    int mindestBreite = WebFenster::mindestBreite;
    int mindestHoehe = WebFenster::mindestHoehe;
  };

  // Replies to one page message; any thread, any time; a null value is sent as null.
  using Antworten = std::function<void(const nlohmann::json& wert)>;
  // Answers one scheme request; any thread, any time; calls after the first are dropped.
  using Beantworten = std::function<void(WebAntwort antwort)>;

  static constexpr int mindestBreite = 760;
  static constexpr int mindestHoehe = 480;
  static constexpr const char* schema = "vyn-remote";
  static constexpr const char* adresseAnfang = "vyn-remote://app/";

  // Makes a window of type T (a subclass, made with these arguments), loads its page and puts it into
  // `alle`. The window is not shown: T shows it (`maximiertZeigen`).
  template <class T, class... Argumente>
  static std::shared_ptr<T> oeffnen(Argumente&&... argumente) {
    auto fenster = std::make_shared<T>(std::forward<Argumente>(argumente)...);
    fenster->inBetriebNehmen();
    return fenster;
  }

  // Subclasses' constructors build on this; the view is made here, the page loads in `oeffnen`.
  WebFenster(std::shared_ptr<WebAnsichten> ansichten, Seite seite);
  ~WebFenster() override;
  WebFenster(const WebFenster&) = delete;
  WebFenster& operator=(const WebFenster&) = delete;

  // The toolkit window (full screen, parent of dialogs) and the web view in it.
  Fenster& fenster() { return *web_; }
  WebAnsicht& web() { return *web_; }
  // True once the page posted "bereit"; never false again, across reloads too.
  bool bereit() const { return bereit_; }
  // Scheme requests started and neither answered nor given up.
  std::size_t offeneAufgaben() const { return offeneAufgaben_.size(); }

  // The open web windows, in the order they were opened.
  static const std::vector<std::shared_ptr<WebFenster>>& alle();

  // Fills the primary monitor's work area and comes to the front.
  void maximiertZeigen();
  // Comes to the front as the user left it (size and place kept).
  void vornHolen();
  // Out of service: no more page messages or window reports, hidden, out of `alle`; the page stays
  // loaded and the window lives on while someone holds it. When it goes, its open scheme requests fail.
  void entfernen();
  // One event to the page. Any thread.
  void senden(std::string_view ereignis, const nlohmann::json& daten = nullptr) const;

  // Every open window, in list order: its background, the event "design", then `designGeaendert`.
  static void designAnAlle(const std::string& schluessel, Farbe hintergrund);
  // Every open window, in list order: the event "sprache" with "de" or "en".
  static void spracheAnAlle(const std::string& sprache);
  // The window background of a theme key: the theme's `hg`; the first theme's for an unknown key.
  static Farbe hintergrund(std::string_view schluessel);

  // A file of ui/ as an answer; 404 for anything that could leave the folder, is missing or a folder.
  static WebAntwort uiDatei(std::string_view pfad);
  static WebAntwort uiDatei(std::string_view pfad, const std::filesystem::path& ordner);
  // An image file (png, jpg, jpeg, gif, bmp) lying inside one of `erlaubt` after "." and ".." are
  // resolved; none otherwise or when it cannot be read.
  static std::optional<WebAntwort> lokalesBild(std::string_view pfad,
                                               const std::vector<std::filesystem::path>& erlaubt);
  // The content type for a file of ui/, by its extension without case.
  static std::string dateiTyp(std::string_view pfad);

  // What every page gets before its own scripts run, and the style script at the document's end.
  static const std::string& brueckenSkript();
  static const std::string& stilSkript();

 protected:
  // The page's own commands (main thread). The base replies once with null.
  virtual void behandeln(const std::string& name, const nlohmann::json& parameter, Antworten antwort);
  // The window's own scheme paths, asked before ui/ (main thread). True when the window answers the
  // request itself, now or later; it must then call `antwort`. The base returns false.
  virtual bool eigeneDatei(const std::string& pfad, const std::string& abfrage, Beantworten antwort);
  // After the page got the event "design" (main thread). The base does nothing.
  virtual void designGeaendert(const std::string& schluessel);
  // The process that ran the page ended: the page and what it knew are gone; a new one loads when
  // restarts allow (main thread). The base does nothing.
  virtual void seiteVerloren();

  // The page asked to close the window. The base leaves it open; subclasses decide.
  void schliessenAngefragt() override {}

 private:
  void inBetriebNehmen();

  // Reports of the view.
  void seitenNachricht(const std::string& text, const std::string& dokument) override;
  void schemaAnfrage(std::shared_ptr<SchemaAufgabe> aufgabe) override;
  void schemaGestoppt(const SchemaAufgabe& aufgabe) override;
  bool navigation(const std::string& adresse, NavigationsArt art) override;
  void seitenprozessBeendet() override;
  void groesseGeaendert() override;
  void vollbildGeaendert(bool an) override;

  void nachrichtAusfuehren(const std::string& name, const nlohmann::json& parameter, Antworten antwort);
  void beantworten(std::uint64_t nummer, const WebAntwort& antwort);
  void neuLadenWennErlaubt();

  std::unique_ptr<WebAnsicht> web_;
  std::string seite_;
  bool bereit_ = false;
  bool inBetrieb_ = false;
  // By a number of their own: an address could be reused once a request is freed.
  std::map<std::uint64_t, std::shared_ptr<SchemaAufgabe>> offeneAufgaben_;
  std::uint64_t aufgabenZaehler_ = 0;
  // When the page's process was last restarted, to hold restarts to three a minute.
  std::deque<std::chrono::steady_clock::time_point> neustarts_;
  bool neustartGeplant_ = false;
};

}  // namespace vyn
