// The main window: the web window that shows "index.html". It turns the host service's published
// values into page events, answers the page's commands (`behandeln`, one branch per command name), builds
// the state object and the update object the page draws from, checks every 30 s which favourites are
// online and pushes the permission pair to the page when it changes. Exactly one exists; the program
// entry makes it with `erstellen`, starts it once and keeps it until the process ends. Closing it only
// hides it.
//
// Threads: everything runs on the main thread, which it asserts. Keychain reads and writes (saved
// favourite passwords, the fixed password, a new device password), the relay's online query and the
// updater's and cloud link's blocking work run on worker threads and come back to the main loop, holding
// the window weakly; `senden` (and so every reply) may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "basis/beobachtbar.h"
#include "basis/daten.h"
#include "basis/json.h"
#include "fenster/hauptseiten_eingabe.h"
#include "fenster/web_fenster.h"
#include "plattform/hauptschleife.h"

namespace vyn {

class CloudModul;
class Dienst;
class Updates;

class Hauptfenster final : public WebFenster {
 public:
  static constexpr int breite = 1180;
  static constexpr int hoehe = 760;
  static constexpr int mindestBreite = 900;
  static constexpr int mindestHoehe = 600;
  static constexpr Hauptschleife::Dauer onlineTakt = std::chrono::seconds(30);
  static constexpr Hauptschleife::Dauer freigabeTakt = std::chrono::milliseconds(1500);
  // Longer texts, and "setzen" values whose JSON text is longer, are refused.
  static constexpr std::size_t hoechstLaenge = HauptseitenEingabe::hoechstLaenge;

  // What the window works with; all of it outlives the window.
  struct Umgebung {
    Daten& daten;
    Dienst& dienst;
    Updates& updates;
    CloudModul& cloud;
  };

  // Makes the window (hidden, its page loading) and connects it to the host service, the updater and the
  // cloud link.
  static std::shared_ptr<Hauptfenster> erstellen(std::shared_ptr<WebAnsichten> ansichten, Umgebung umgebung);

  // Only through `erstellen` (`WebFenster::oeffnen` needs it public).
  Hauptfenster(std::shared_ptr<WebAnsichten> ansichten, Umgebung umgebung);
  ~Hauptfenster() override;

  // Starts the host service, shows the window, starts the online check, the permission push and the
  // start-up update event. Once.
  void starten();
  void nachVorn();
  // The user closed the window: it is only hidden.
  void schliessenAngefragt() override;

  // The page's state object (33 keys) and update object (9 keys), built fresh.
  json zustand() const;
  json updateInfo() const;
  // The favourites as the page sees them: without "pw", with "pwGespeichert" and, when a preview image
  // exists, "vorschau" (its modification time in whole seconds since 1970, as text).
  json favoritenOhnePasswort() const;
  // Asks the relay which favourites are online and tells the page when that changed.
  void onlinePruefen();

  // The text of ui/mac-app.js, or the empty text when it cannot be read.
  static std::string macSkript();

  // The last online check in one line, for the status menu.
  const std::string& onlineText() const { return onlineText_; }
  // Installed by the application shell; main thread. Each may stay empty: then its command does nothing
  // (the backup commands answer that backup is not available yet).
  std::function<void()> onlineGeaendert;
  std::function<void()> infofensterZeigen;
  std::function<void()> menueBauen;
  std::function<void(Antworten antwort)> sicherungExport;
  std::function<void(Antworten antwort)> sicherungImport;
  // The connect flow as helper. Empty: the page learns that it is not available yet.
  std::function<void(const std::string& ziel, const std::string& passwort, bool merken, Antworten antwort)> verbinden;

  // Whether the keychain holds a saved password for the favourite `id`, as this window last learned.
  bool pwGespeichert(const std::string& id) const;

  // The page's commands (main thread), one branch per name in the order of `befehle`; each answers once.
  void behandeln(const std::string& name, const json& parameter, Antworten antwort) override;

 protected:
  bool eigeneDatei(const std::string& pfad, const std::string& abfrage, Beantworten antwort) override;
  void designGeaendert(const std::string&) override {}

 private:
  using Befehl = void (Hauptfenster::*)(const json& p, Antworten antwort);
  struct Eintrag {
    const char* name;
    Befehl befehl;
  };
  static const std::vector<Eintrag>& befehle();

  void verdrahten();
  // Runs `arbeit` on the main loop if the window still exists then.
  std::function<void(std::function<void(Hauptfenster&)>)> aufHaupt() const;
  std::weak_ptr<Hauptfenster> schwach() const;
  void freigabenSchieben();
  void onlineAnwenden(std::optional<std::set<std::string>> online, std::size_t gesammelt);
  void pwGespeichertLaden();
  // Whether the parameters are fit for the command: texts within `hoechstLaenge` and valid UTF-8.
  bool eingabeTauglich(const std::string& name, const json& parameter) const;

  // The commands, in the order of the dispatch table.
  void bereitBefehl(const json& p, Antworten antwort);
  void zu(const json& p, Antworten antwort);
  void setzen(const json& p, Antworten antwort);
  void erlauben(const json& p, Antworten antwort);
  void passwortNeu(const json& p, Antworten antwort);
  void anfrageAntwort(const json& p, Antworten antwort);
  void trennen(const json& p, Antworten antwort);
  void infofenster(const json& p, Antworten antwort);
  void favPasswort(const json& p, Antworten antwort);
  void ordnerWaehlen(const json& p, Antworten antwort);
  void ordnerStandard(const json& p, Antworten antwort);
  void ordnerOeffnen(const json& p, Antworten antwort);
  void sicherungExportBefehl(const json& p, Antworten antwort);
  void sicherungImportBefehl(const json& p, Antworten antwort);
  void tonGeraete(const json& p, Antworten antwort);
  void favUmbenennen(const json& p, Antworten antwort);
  void favEntfernen(const json& p, Antworten antwort);
  void unbeaufsichtigt(const json& p, Antworten antwort);
  void dienstBefehl(const json& p, Antworten antwort);
  void updateInfoBefehl(const json& p, Antworten antwort);
  void updateSuchen(const json& p, Antworten antwort);
  void updateHolen(const json& p, Antworten antwort);
  void updateStarten(const json& p, Antworten antwort);
  void updateSpaeter(const json& p, Antworten antwort);
  void updateTakt(const json& p, Antworten antwort);
  void updateSeite(const json& p, Antworten antwort);
  void cloudVerknuepfen(const json& p, Antworten antwort);
  void cloudTrennen(const json& p, Antworten antwort);
  void verbindenBefehl(const json& p, Antworten antwort);
  void macFreigabe(const json& p, Antworten antwort);

  // The rest of "unbeaufsichtigt" once the keychain has the fixed password (or failed to).
  void unbeaufsichtigtFertig(bool gespeichert, const json& p, const Antworten& antwort);
  void autostartSetzen(bool an);

  Daten& daten_;
  Dienst& dienst_;
  Updates& updates_;
  CloudModul& cloud_;
  std::vector<Abo> beobachter_;
  std::vector<std::string> onlineIds_;
  bool onlineBekannt_ = false;
  Takt onlineTakt_;
  Takt freigabeTakt_;
  std::string updateGeprueft_;
  // Whether the last check asked for here reached the maker's server; nothing before the first.
  std::optional<bool> updateErreicht_;
  std::pair<bool, bool> letzteFreigaben_{false, false};
  std::string onlineText_;
  bool gestartet_ = false;
  // Whether the keychain holds a saved password, per favourite ID, as the last read or write found.
  std::map<std::string, bool> pwGespeichert_;
  // Counts the keychain writes of favourites, so that a read begun before one does not undo it.
  std::uint64_t pwSchreibRunde_ = 0;
};

}  // namespace vyn
