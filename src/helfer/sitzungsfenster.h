// The viewer window: one per connection made as helper. It shows "sitzung.html", owns the logged-in
// peer connection, reads the host's messages on a thread of its own, runs the 1.0 s and 0.8 s timers,
// answers the page's commands and ends the session when the user closes it.
//
// Life: `erstellen` makes it (the list of open web windows holds it), `zeigen` starts the receive
// thread and the timers, `beenden` ends the session once and takes the window out of the list; the
// receive thread and the timers hold it weakly, and the receive thread hands its last hold to the main
// loop, so the window is always freed on the main thread.
//
// Threads: everything on the main thread, except the receive loop (`empfangen`, `verarbeiten`), which
// runs on the window's thread "vyn.empfang", and what it shares under `bildSperre_`.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "basis/daten.h"
#include "basis/nachrichten_art.h"
#include "fenster/web_fenster.h"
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

  const HelferErgebnis& info() const { return info_; }
  const json& einst() const { return einst_.werte(); }
  bool schliesst() const { return schliesst_; }

 protected:
  void behandeln(const std::string& name, const json& parameter, Antworten antwort) override;
  void designGeaendert(const std::string& schluessel) override;
  // The window's close button: never closes by itself (see `trennSkript`).
  void schliessenAngefragt() override;

 private:
  // One page picture request parked until a newer picture comes.
  struct WartendesBild {
    std::uint64_t nach;
    Beantworten antwort;
  };

  // Ends the session and the window; once.
  void beenden();
  // The start object the page gets for "bereit".
  json startObjekt() const;
  // Writes what of `einst_` is kept to the settings store.
  void merken();
  // Message 22 to the host.
  void einstellungSchicken();

  // The receive loop: reads until the connection ends, stamps every message, hands it to
  // `verarbeiten`, then `empfangEnde`. Receive thread.
  void empfangen();
  // One message of the host, by type. Receive thread.
  void verarbeiten(NachrichtenArt art, Bytes nutzlast);
  void empfangEnde();
  // Answers every parked picture request: 204 while the channel is open (ask again), else 410.
  void wartendeAbweisen();

  // The 1.0 s tick and the 0.8 s clipboard check. Main thread.
  void sekunde();
  void ablagePruefen();

  // Posts `arbeit` to the main loop; it runs only while the window exists.
  void aufHaupt(std::function<void(Sitzungsfenster&)> arbeit);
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
  // The receive loop has ended (main thread's view of it).
  bool empfangBeendet_ = false;

  // Guards the picture slot, the parked requests, the counters and the time of the last data.
  std::mutex bildSperre_;
  std::optional<GeteilteBytes> bild_;
  std::uint64_t bildNr_ = 0;
  std::vector<WartendesBild> bildWartende_;
  std::int64_t bilderZaehler_ = 0;
  std::int64_t bytesZaehler_ = 0;
  Uhr::Zeitpunkt letzteDaten_;
  Uhr::Zeitpunkt letztesBild_{};

  // Shared by the receive thread, the tick and the input pump, each read and written whole.
  std::atomic<std::uint64_t> pingGesendet_{0};
  std::atomic<std::int64_t> rttMs_{-1};
  Uhr::Zeitpunkt pingZeit_{};

  Takt takt_;
  Takt ablageTakt_;
  std::int64_t ablageZahl_ = 0;
  std::string letzteAblage_;
  int logTakt_ = 0;
  bool h264_ = false;
};

}  // namespace vyn
