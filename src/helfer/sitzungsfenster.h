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
//
// Threads: everything on the main thread, except the receive loop, which runs on the window's thread
// "vyn.empfang", and what the core shares with it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "basis/daten.h"
#include "basis/nachrichten_art.h"
#include "fenster/web_fenster.h"
#include "helfer/betrachterkern.h"
#include "helfer/eingabeschlange.h"
#include "helfer/helfer.h"
#include "helfer/sitzungs_einstellungen.h"
#include "plattform/hauptschleife.h"
#include "plattform/uhr.h"

namespace vyn {

class Sitzungsfenster final : public WebFenster {
 public:
  static constexpr const char* seite = "sitzung.html";
  static constexpr const char* titelAnfang = "VYN Remote macOS – ";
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
  // Where the host's audio goes and how its playback stops (receive thread); set by whoever owns the
  // audio. Unset, the audio is read and dropped.
  std::function<void(BytesSicht pcm)> tonAbspielen;
  std::function<void()> tonEnde;

  const HelferErgebnis& info() const { return info_; }
  const json& einst() const { return einst_.werte(); }
  bool schliesst() const { return schliesst_; }
  Betrachterkern& kern() { return *kern_; }

  // ---- Input and the page's other commands ----
  // Queued mouse and key messages are still waiting for the connection (the file sender yields to
  // them). Any thread.
  bool eingabeWartet() const { return !eingabe_->leer(); }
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

 protected:
  void behandeln(const std::string& name, const json& parameter, Antworten antwort) override;
  // "bild" and "vorschau".
  bool eigeneDatei(const std::string& pfad, const std::string& abfrage, Beantworten antwort) override;
  void designGeaendert(const std::string& schluessel) override;
  // The window's close button: never closes by itself (see `trennSkript`).
  void schliessenAngefragt() override;
  // Whatever the page sent down and not up is let go: the page never hears the releases now.
  void fokusVerloren() override;

 private:
  // Ends the session and the window; once.
  void beenden();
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
  int tasteUebersetzen(int vk) const;
  void taste(int vk, bool runter);
  void kombi(const std::string& name);
  // The page's screenshot of the host's picture (base64 PNG): kept in the screenshot folder
  // ("ablegen"), saved where the user says ("speichern") or sent to the host ("senden").
  void ausschnitt(const std::string& aktion, const std::string& png, Antworten antwort);

  // What the window lends its core.
  Betrachterkern::Anschluss anschluss();
  // File messages and the clean-up of unfinished incoming files; the file transfer fills them.
  void dateiVerarbeiten(NachrichtenArt art, const Bytes& nutzlast);
  void dateienAufraeumen();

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

  // The reply of the pending folder request (main thread); the folder command sets it.
  std::function<void(const json&)> ordnerWarten_;
  // Lives inside the window and never outlives it: what it is lent may refer to the window.
  std::shared_ptr<Betrachterkern> kern_;
  std::shared_ptr<Eingabeschlange> eingabe_;

  Takt takt_;
  Takt ablageTakt_;
};

}  // namespace vyn
