// The viewer window: one per connection made as helper. It shows "sitzung.html", owns the logged-in
// peer connection, reads the host's messages on a thread of its own, runs the 1.0 s and 0.8 s timers,
// answers the page's commands and ends the session when the user closes it.
//
// Life: `erstellen` makes it (the list of open web windows holds it), `zeigen` starts the receive
// thread and the timers, `beenden` ends the session once and takes the window out of the list; the
// receive thread and the timers hold it weakly, and the receive thread hands its last hold to the main
// loop, so the window is always freed on the main thread.
//
// The session machinery (dispatch of the host's messages, picture slot, decoder, timers' work) is the
// window's `Betrachterkern`; the window lends it the page, the folder reply, the file and audio seams.
// The window paints the host's picture itself, over its page, where the page's report ("zeigerFeld")
// lays it out; the page only holds the picture's place.
//
// Threads: everything on the main thread, except the receive loop, which runs on the window's thread
// "vyn.empfang", and what the core shares with it; files are sent on threads "vyn.hochladen" and the
// microphone's chunks arrive on the sound system's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "basis/daten.h"
#include "basis/dateischreiber.h"
#include "basis/nachrichten_art.h"
#include "basis/ton.h"
#include "fenster/betrachter_nutzlast.h"
#include "fenster/web_fenster.h"
#include "helfer/betrachterkern.h"
#include "helfer/eingabeschlange.h"
#include "helfer/helfer.h"
#include "helfer/sitzungs_einstellungen.h"
#include "helfer/tastenziel.h"
#include "helfer/zeigerfeld.h"
#include "plattform/dateigriff.h"
#include "plattform/hauptschleife.h"
#include "plattform/uhr.h"

namespace vyn {

class Sitzungsfenster final : public WebFenster {
 public:
  static constexpr const char* seite = "sitzung.html";
  static constexpr const char* titelAnfang = "VYN Remote – ";
  static constexpr int breite = 1400;
  static constexpr int hoehe = 900;
  static constexpr auto taktDauer = std::chrono::milliseconds(1000);
  static constexpr auto ablageTaktDauer = std::chrono::milliseconds(800);
  static constexpr auto vollbildVerzug = std::chrono::milliseconds(500);
  // Between the goodbye (message 40) and the close, so the host reads it before the connection drops.
  static constexpr auto abschiedVerzug = std::chrono::milliseconds(150);
  // Run in the page when the user closes the window while connected: the page's own disconnect
  // button, or else the command "zu".
  static constexpr const char* trennSkript =
      "document.getElementById('kTrennen') ? document.getElementById('kTrennen').click() : "
      "window.webkit.messageHandlers.vyn.postMessage(JSON.stringify({m:'zu',p:{}}))";

  // The theme key of the moment (the main window's "design", or "vyn" once it is gone).
  using DesignQuelle = std::function<std::string()>;

  // Opens the window (not shown yet) for a successful connect result, which must carry the
  // connection. `daten` is the program's settings store, which outlives every window; `macSkript` is
  // the text of "ui/mac-sitzung.js" (empty when it cannot be read). Main thread.
  static std::shared_ptr<Sitzungsfenster> erstellen(std::shared_ptr<WebAnsichten> ansichten, HelferErgebnis info,
                                                    Daten& daten, DesignQuelle design, std::string macSkript);

  // Only for `WebFenster::oeffnen`; use `erstellen`.
  Sitzungsfenster(std::shared_ptr<WebAnsichten> ansichten, HelferErgebnis info, Daten& daten, DesignQuelle design,
                  std::string macSkript);
  ~Sitzungsfenster() override;

  // Shows the window and starts the receive thread, the timers and the settings to the host; once.
  void zeigen();
  // True when the host is this very computer as this very user.
  bool selbst() const;
  static bool selbst(const HelferErgebnis& info, const std::string& rechnername, const std::string& anmeldename,
                     const std::string& vollerName);

  // Called once, on the main thread, when the window has ended; set by the connect flow.
  std::function<void()> geschlossen;

  const HelferErgebnis& info() const { return info_; }
  const json& einst() const { return einst_.werte(); }
  bool schliesst() const { return schliesst_; }
  Betrachterkern& kern() { return *kern_; }

  // ---- Input and the page's other commands ----
  Eingabeschlange& eingabe() { return *eingabe_; }
  // The key code the host gets for the page's code, by the kind of the other device and the setting
  // "cmdAlsStrg" as stored (nothing: not stored).
  static int tasteUebersetzen(int vk, const std::string& typ, const std::optional<json>& cmdAlsStrg);
  // The keys of a named combination, pressed in this order and released in reverse; empty for an
  // unknown name.
  static std::span<const int> kombiTasten(std::string_view name);
  // "Screenshot <host> <local date and time>.png", the host's "/", ":", NUL and control characters
  // as "_".
  static std::string screenshotName(const std::string& rechner, Uhr::Wandzeit zeit);

  // ---- Audio ----
  static constexpr auto pegelAbstand = std::chrono::milliseconds(100);
  // This computer's microphone is being sent. Main thread.
  bool mikroAn() const { return mikroAn_; }
  // The loudness of one chunk of wire samples for the level meter: 4 × the RMS of its whole samples,
  // at most 1, rounded to two decimals; 0 without a whole sample.
  static double pegel(BytesSicht pcm);

  // ---- Files ----
  static constexpr std::size_t stueckGroesse = 32'768;
  static constexpr auto meldeAbstand = std::chrono::milliseconds(250);
  // Before each piece queued input goes first, looked for this often at this spacing.
  static constexpr int vorlassenVersuche = 50;
  static constexpr auto vorlassenPause = std::chrono::milliseconds(4);
  static constexpr std::int64_t hoechsteNr = 2'147'483'646;

  // One file the host is sending here.
  struct Eingang {
    // Shared with the receive thread while it hands a piece over outside the lock.
    std::shared_ptr<Dateischreiber> schreiber;
    std::string pfad;
    std::string name;
    std::int64_t groesse = 0;
    std::int64_t fertig = 0;
    Uhr::Zeitpunkt gemeldet;
    std::optional<std::string> art;
  };

  // Sends one regular file to the host and returns when it is done, cancelled or failed; blocks its
  // thread all that time, so never on the main thread. `art` goes into the file's header ("screenshot").
  // With `danachLoeschen` the file is deleted on every way out.
  void dateiSenden(const std::string& pfad, std::optional<std::string> art, bool danachLoeschen);
  // Sends the files one after the other on a thread of their own ("vyn.hochladen"), then runs
  // `danach` there. The window stays alive until they are through. Main thread.
  void imHintergrundSenden(std::vector<std::string> pfade, std::optional<std::string> art, bool danachLoeschen,
                           std::function<void()> danach = nullptr);
  // The user cancels a transfer in either direction. Main thread.
  void dateiAbbrechen(std::int64_t nr);
  // A file message of the host (52, 53, 54 or 56; others are ignored). Receive thread.
  void dateiVerarbeiten(NachrichtenArt art, const Bytes& nutzlast);
  // The connection has ended: files still arriving are closed and deleted, without a report.
  void dateienAufraeumen();
  // The page's report of one transfer, without "fehler".
  static json meldung(std::int64_t nr, const std::string& name, std::int64_t groesse, std::int64_t fertig,
                      const char* richtung, const char* zustand, const std::optional<std::string>& pfad,
                      const std::optional<std::string>& art);

 protected:
  void behandeln(const std::string& name, const json& parameter, Antworten antwort) override;
  // "bild" and "vorschau".
  bool eigeneDatei(const std::string& pfad, const std::string& abfrage, Beantworten antwort) override;
  void designGeaendert(const std::string& schluessel) override;
  // The window's close button: never closes by itself (see `trennSkript`).
  void schliessenAngefragt() override;
  // Whatever the page sent down and not up is let go: the page never hears the releases now.
  void fokusVerloren() override;
  void seiteVerloren() override;
  // The pointer over the picture, by the page's last "zeigerFeld", into the input queue.
  void zeiger(const ZeigerEreignis& e) override;
  // A key typed into the window: taken for the host while the keys belong to the picture (`Tastenziel`),
  // as the code Windows would report for it under the layout it was typed under. The viewer's own
  // shortcut (`ausschnittTaste`) never reaches the host: its press becomes the page event
  // "ausschnittTaste", which keeps a screenshot.
  bool taste(const TastenEreignis& e) override;
  // The key position of the screenshot shortcut: the Print key.
  static constexpr const char* ausschnittTaste = "PRSC";

 private:
  // Ends the session and the window; once.
  void beenden();
  // The newest picture of the slot to the window's picture over the page, unless the window is
  // ending; the page hears of a new size ("bildGroesse") and lays the picture out by it.
  void bildZeigen();
  void bildGroesseMelden();
  // The start object the page gets for "bereit".
  json startObjekt() const;
  // Writes what of `einst_` is kept to the settings store.
  void merken();
  // Message 22 to the host.
  void einstellungSchicken();

  // Pointer, keys, combinations, the text commands, "chatOffen" and "ausschnitt"; false for any
  // other name.
  bool eingabeBefehl(const std::string& name, const json& parameter, const Antworten& antwort);
  void eingabeSchicken(NachrichtenArt art, Bytes inhalt);
  // Queues the releases of every key and button sent down and not up; the pointer forgets its drag.
  void allesLoslassen();
  int tasteUebersetzen(int vk) const;
  void taste(int vk, bool runter);
  void kombi(const std::string& name);
  // The page's screenshot of the host's picture (base64 PNG): kept in the screenshot folder
  // ("ablegen"), saved where the user says ("speichern") or sent to the host ("senden").
  // The size of the host's display the window shows, from the host's list; (0, 0) when it names none.
  std::pair<int, int> hostAnzeige() const;
  void ausschnitt(const std::string& aktion, const std::string& png, Antworten antwort);

  // What the window lends its core.
  Betrachterkern::Anschluss anschluss();

  // The audio commands ("sprechen", "tonGeraete", "tonSetzen"); false for any other name.
  bool tonBefehl(const std::string& name, const json& parameter, const Antworten& antwort);
  void sprechen(bool an, Antworten antwort);
  // Starts capture on `ton_` with a callback bound to the connection; true when it runs.
  bool mikroStarten();
  void mikroMelden();

  // The file and folder commands ("ordner", "holen", "hochladen", "abbrechen", "empfangOrdner",
  // "zeigeDatei"); false for any other name.
  bool dateiBefehl(const std::string& name, const json& parameter, const Antworten& antwort);
  void ordnerAnfragen(std::string pfad, Antworten antwort);
  // The host's listing for the pending folder request (main thread).
  void ordnerAntwort(const json& liste);
  void dateiBeginnt(BetrachterNutzlast::DateiKopf kopf);
  void dateiStueck(std::int64_t nr, BytesSicht inhalt);
  void dateiEndet(std::int64_t nr);
  void dateiGestoppt(std::int64_t nr);
  // Marks transfer `nr` as cancelled and takes its incoming file, if one is running, out of
  // `eingaenge_` for the caller to end.
  std::optional<Eingang> abbrechenVormerken(std::int64_t nr);
  // The transfer numbers of outgoing and incoming files that are running; under `dateiSperre_`.
  std::int64_t freieNummer();
  // Ends an incoming file that was taken out of `eingaenge_`: closed, deleted unless it arrived whole,
  // and reported. A write failure (`schreibFehler`, or a close that fails a finished file) also tells
  // the host to stop.
  void eingangBeenden(std::int64_t nr, Eingang eingang, const char* zustand, bool schreibFehler);
  // Lets queued mouse and key messages leave before the next file piece, for at most
  // `vorlassenVersuche` × `vorlassenPause`.
  void eingabeVorlassen();
  bool eingabeLeer() const;

  std::shared_ptr<Sitzungsfenster> teilen() {
    return std::static_pointer_cast<Sitzungsfenster>(shared_from_this());
  }

  const std::shared_ptr<Verbindung> v_;
  const HelferErgebnis info_;
  Daten& daten_;
  const DesignQuelle design_;
  SitzungsEinstellungen einst_;
  const Uhr::Zeitpunkt seit_;
  bool schliesst_ = false;
  const bool vollbild_ = false;
  // Where the window paints the host's picture itself; null for a view without one, whose page then
  // fetches the pictures. Main thread.
  Bildflaeche* const bildflaeche_;
  // A drawing is posted to the main loop and has not run yet (set by the receive thread).
  std::atomic<bool> bildUnterwegs_{false};
  std::pair<int, int> bildGroesse_{0, 0};  // main thread

  // The pending folder request (main thread): a listing answers it only for its own path, and its
  // time-out only while it is still the pending one.
  struct OrdnerWarten {
    std::string pfad;
    std::uint64_t nummer = 0;
    Antworten antwort;
  };
  std::optional<OrdnerWarten> ordnerWarten_;
  std::uint64_t ordnerNummer_ = 0;
  // Lives inside the window and never outlives it: what it is lent may refer to the window.
  std::shared_ptr<Betrachterkern> kern_;
  std::shared_ptr<Eingabeschlange> eingabe_;
  Zeigerfeld zeigerfeld_;  // main thread
  Tastenziel tastenziel_;  // main thread
  // The codes of the keys under the layout they were last typed under (main thread).
  std::shared_ptr<const Tastenbelegung> tastenBelegung_;
  std::unordered_map<std::string, int> tastenCodes_;

  Takt takt_;
  Takt ablageTakt_;

  // Playback of the host's microphone and capture of this one; its own lock.
  Ton ton_;
  bool mikroAn_ = false;  // main thread

  std::mutex dateiSperre_;
  std::map<std::int64_t, Eingang> eingaenge_;  // under dateiSperre_
  std::set<std::int64_t> abbrechenListe_;      // under dateiSperre_
  std::set<std::int64_t> ausgaenge_;           // under dateiSperre_: numbers being sent
};

}  // namespace vyn
