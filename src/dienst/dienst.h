// The host service: the one object through which this computer can be supported. It owns the device
// identity, registers the device ID at the relay, listens for helpers on the LAN (TCP 47810) and
// answers their searches (UDP 47811), serves every incoming connection (login check, the user's
// permission prompt, the screen check, the session) and publishes the state that the views show. It
// also keeps the two permissions current, shows the notices about them, relaunches the program and
// keeps the machine awake while someone may work on it remotely.
//
// Threads: created, started and changed on the main thread, which alone writes the published values
// and runs the permission poll, the keep-awake check and the change handlers. `bedienen` runs on a
// connection thread (one per LAN connection and per relayed call), which becomes the session's thread;
// those threads post their visible changes to the main loop. `serverZustand` runs on the relay
// registration's thread; `schwarzbildErkannt` on any thread. The fixed password, the running session
// and the pending prompt are shared with the connection threads under one lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "basis/anmeldeplaetze.h"
#include "basis/beobachtbar.h"
#include "basis/drossel.h"
#include "basis/fehlversuche.h"
#include "basis/fernzugang.h"
#include "basis/heimnetz.h"
#include "basis/kennung.h"
#include "basis/verbindung.h"
#include "dienst/chat_zeile.h"
#include "dienst/sitzung.h"
#include "dienst/sitzungen.h"
#include "dienst/uebertragung.h"
#include "plattform/freigaben.h"
#include "plattform/hauptschleife.h"
#include "plattform/hinweisflaeche.h"
#include "plattform/transport.h"
#include "plattform/uhr.h"

namespace vyn {

class Dienst final : public SitzungsBesitzer, public std::enable_shared_from_this<Dienst> {
  struct Bau {
    explicit Bau() = default;
  };

 public:
  static constexpr const char* programmName = "VYN Remote macOS";
  // The name of the keep-awake hold, as the system lists it.
  static constexpr const char* wachGrund = "VYN Remote: Fernzugriff an";

  // The rules' times.
  static constexpr Uhr::Dauer anfrageFrist = std::chrono::seconds(60);
  static constexpr Uhr::Dauer lanStartFrist = std::chrono::seconds(12);
  // Connections that may be logging in at once, LAN and relay together. One helper needs one; a few
  // more let retries and a second helper through while someone idles at the greeting.
  static constexpr int anmeldungenZugleich = 16;
  static constexpr Uhr::Dauer pruefTakt = std::chrono::seconds(1);
  static constexpr Uhr::Dauer veraltetNachStart = std::chrono::milliseconds(2000);
  static constexpr Uhr::Dauer veraltetNachAnfrage = std::chrono::milliseconds(1200);
  static constexpr Uhr::Dauer neustartNachFreigabe = std::chrono::milliseconds(2500);
  static constexpr Uhr::Dauer steuerungNachZuruecksetzen = std::chrono::milliseconds(500);
  // The relaunch's shell waits this long before it starts the new copy.
  static constexpr std::chrono::milliseconds neustartWarten{1000};
  static constexpr double freigabeHinweisDauer = 3.0;

  // What only tests change, so that several services run side by side in one test process. The shared
  // instance runs with the defaults.
  struct Testwerte {
    std::uint16_t lanPort = Heimnetz::verbindungsPort;  // 0: a free port
    std::uint16_t suchPort = Heimnetz::suchPort;        // 0: a free port
    Uhr::Dauer anfrageFrist = Dienst::anfrageFrist;
    // Whether `starten` registers at the relay at all, and the address in place of the user default
    // "server".
    bool mitRelais = true;
    std::optional<std::string> relaisAdresse;
    // In place of the computer's name, in the discovery answer and the login's greeting.
    std::optional<std::string> rechnername;
    // The keychain service of the device password.
    std::string schluesselbundDienst = Schluesselbund::standardDienst;
  };

  // The shared instance, created on first use on the main thread; it lives until the process ends.
  static Dienst& gemeinsam();
  // A service of its own for a test; `stoppen` (or dropping it) ends its listener and responder.
  static std::shared_ptr<Dienst> fuerTest(Testwerte werte);

  Dienst(Bau, Testwerte werte);
  ~Dienst() override;
  Dienst(const Dienst&) = delete;
  Dienst& operator=(const Dienst&) = delete;

  // The platform identity and the one-time migration of the older edition's user defaults.
  static std::optional<std::string> plattformKennung();
  static void alteEinstellungenUebernehmen();

  // Every published value announces its change here before it is stored.
  Ankuendigung aenderung;
  // Published values, in the order of their fields; main thread.
  Veroeffentlicht<std::string> id;
  Veroeffentlicht<std::string> passwort;
  Veroeffentlicht<std::string> server;
  Veroeffentlicht<bool> erlauben;
  Veroeffentlicht<std::optional<std::string>> anfrage;
  Veroeffentlicht<std::optional<std::string>> sitzungName;
  Veroeffentlicht<std::vector<ChatZeile>> chat;
  Veroeffentlicht<bool> bildschirmFrei;
  Veroeffentlicht<bool> steuerungFrei;
  Veroeffentlicht<bool> neustartNoetig;
  Veroeffentlicht<bool> helferSpricht;
  Veroeffentlicht<bool> mikroAn;
  Veroeffentlicht<std::vector<Uebertragung>> uebertragungen;
  Veroeffentlicht<std::string> design;
  Veroeffentlicht<std::string> sprache;
  Veroeffentlicht<bool> wachHalten;
  // Why helpers on the home network cannot reach this computer (the LAN port could not be taken), in
  // the language of the moment it happened; empty while they can.
  Veroeffentlicht<std::string> heimnetzFehler;

  // The floating notices the service wants shown, texts already in the language of the moment they were
  // asked for; sent on the main thread. The views subscribe and show them: the service draws nothing.
  Empfaengerliste<HinweisInhalt> hinweis;

  // Installed by the views, main thread. The main window shows a request (name, weg) and comes to the
  // front; the help window, when it is visible, comes to the front and answers with its request card
  // (true: it did).
  std::function<void(const std::string& name, const std::string& weg)> anfrageAnzeigen;
  std::function<bool()> hilfeFensterVorholen;
  // Runs on the main thread when a session starts.
  std::function<void()> sitzungBegonnen;
  // The help window's part of the helper's window command: minimise it, or show it (making it when
  // there is none yet) and activate the program.
  std::function<void(Hilfefenster befehl)> hilfefenster;

  const Kennung& kennung() const { return *kennung_; }
  Fehlversuche& fehler() { return fehler_; }
  // The running session; nothing while none runs. Any thread.
  std::shared_ptr<LaufendeSitzung> sitzung() const;

  // The fixed password for unattended access (empty: none). Any thread reads it; setting it (main
  // thread) posts the keep-awake check.
  std::string festesPasswort() const;
  void festesPasswortSetzen(std::string neu);
  // Reads the device password and the fixed password from the keychain on a worker and publishes them
  // on the main thread: a locked keyring asks its user, which must not hold the windows. Logins wait
  // meanwhile; a fixed password the user sets first wins. Main thread, before `starten`.
  void schluesselbundLesen();
  // A new device password: drawn and stored in the keychain off the main thread (a slow keyring must
  // not stop the windows), then published on it, and `fertig` runs there after it. Main thread.
  void passwortErneuern(std::function<void()> fertig = {});

  // Starts relay registration, cloud link, LAN listener, discovery responder, keep-awake check, the
  // stale-permission check and the permission poll; once, on the main thread.
  void starten();
  // Serves one incoming connection on the calling thread and returns when it is finished (refused, or
  // its session ended). While `anmeldungenZugleich` connections are logging in, it is closed at once.
  void bedienen(std::shared_ptr<Verbindung> verbindung);
  // Applies a state report of the relay registration; on its thread.
  void serverZustand(Fernzugang::Zustand zustand);
  // The one way a pending prompt is answered (main page, help window, alert); main thread. It sets the
  // answer, clears `anfrage`, then wakes the waiting connection.
  void anfrageBeantworten(bool ja);
  // Ends the running session from this side (main page, status menu, help window, an update's
  // install): the helper gets `sitzungEnde`, then the connection closes on the global queue, since
  // closing waits up to half a second for that last message. The session thread sees the closed
  // connection and ends the session. Nothing without a session. Main thread.
  void trennen();

  // Permissions, notices, relaunch and keep-awake; main thread unless said otherwise.
  void bildschirmFreigeben();
  void steuerungFreigeben();
  void steuerungZuruecksetzen();
  void einstellungenOeffnen(FreigabeArt art);
  void veraltetHinweisen(bool erneut);
  // Any thread.
  void schwarzbildErkannt() override;

  // The session's chat, transfer list, file choosing and microphone. `chatSenden`, `dateiWaehlen` and
  // `mikroUmschalten` on the main thread; the others from any thread, applied on the main thread in the
  // order of the calls.
  void chatSenden(const std::string& text);
  void chatEmpfangen(std::string text) override;
  void uebertragung(Uebertragung zeile) override;
  void fortschritt(std::string id, std::int64_t fertig, std::optional<std::string> zustand) override;
  // `eltern`: the window the panel belongs to (see `Panel::eltern`).
  void dateiWaehlen(void* eltern = nullptr);
  void mikroUmschalten();
  // The local user cancels one transfer of the running session, in the row's direction; the helper is
  // told. Nothing without a session. Main thread.
  void uebertragungAbbrechen(int nr, bool eingehend);
  // Starts the program again and ends this process.
  static void neuStarten();
  void wachHaltenPruefen();
  bool wachAn() const { return wachAn_; }

  // Tests only: the ports actually bound (0 when not), and the end of listener and responder.
  std::uint16_t lanPort() const;
  std::uint16_t suchPort() const;
  void stoppen();

 private:
  // One pending accept prompt: the answer travels from the main thread to the waiting connection.
  struct OffeneAnfrage;
  // `weg`: the helper's connection ended while its prompt waited.
  enum class Entscheid { ja, nein, belegt, weg };

  void einrichten();
  void handlerSetzen();
  std::string relaisAdresse() const;
  std::string rechnername() const;
  void relaisStarten(const std::string& adresse);
  void heimnetz();
  void suche();
  void lanVerbindung(std::unique_ptr<Transport> transport);
  // Serves a connection that holds its login place; the place is given back once the login is decided.
  void bedienen(std::shared_ptr<Verbindung> verbindung, Anmeldeplaetze::Platz platz);
  // Logs a connection turned away because every login place is taken (one line a minute at most).
  void ueberlastMelden(const std::string& gegenstelle);
  Entscheid fragen(const std::string& name, const std::string& weg, Kanal& kanal);
  void anfrageZeigen(const std::shared_ptr<OffeneAnfrage>& offen, const std::string& name, const std::string& weg);
  void anfrageBeantworten(bool ja, const std::shared_ptr<OffeneAnfrage>& nur);
  void freigabenPruefen();
  void freigabeErkannt();
  // Posts `arbeit` to the main loop (now or after `dauer`); it runs only while the service exists.
  void aufHaupt(std::function<void(Dienst&)> arbeit);
  void aufHauptSpaeter(Uhr::Dauer dauer, std::function<void(Dienst&)> arbeit);
  // Any thread: sends the notice to the subscribers on the main thread.
  void hinweisMelden(HinweisInhalt inhalt);
  // What the running session reports (SitzungsBesitzer); main thread.
  void helferSprechen(bool an) override;
  void hilfefensterBefehl(Hilfefenster befehl) override;

  const Testwerte werte_;
  std::shared_ptr<const Kennung> kennung_;
  Fehlversuche fehler_;
  Anmeldeplaetze anmeldeplaetze_{anmeldungenZugleich};
  Drossel ueberlastMeldung_{std::chrono::minutes(1)};

  std::shared_ptr<Fernzugang> fern_;
  bool gestartet_ = false;

  std::unique_ptr<Lauscher> lauscher_;
  std::thread lauscherFaden_;
  std::atomic<bool> lauscherEnde_{false};
  std::unique_ptr<Heimnetz::Antworter> antworter_;
  Takt pruefTakt_;

  // Guards the three fields below, which connection threads share with the main thread.
  mutable std::mutex sperre_;
  std::string festesPasswort_;
  // While the keychain is being read at start, logins wait for the fixed password (under `sperre_`).
  bool schluesselbundOffen_ = false;
  bool festVomNutzer_ = false;
  std::condition_variable schluesselbundGelesen_;
  std::shared_ptr<LaufendeSitzung> sitzung_;
  std::shared_ptr<OffeneAnfrage> anfrage_;

  // Main thread only.
  bool wachAn_ = false;
  bool hinweisVeraltetGezeigt_ = false;
};

}  // namespace vyn
