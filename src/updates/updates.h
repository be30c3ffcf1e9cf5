// The updater: asks the maker's web server for the newest version (at start, every "updateTakt"
// minutes, on demand), keeps the offer and the signed update record, downloads the offered archive and
// keeps it only when its SHA-256 is the signed one, and installs it in place of the running program's
// install tree, which then starts again.
//
// Threads: the published values change on the main thread only; views read them there and follow
// `aenderung`. The record fields and the verified file are plain fields under one lock, read and written
// from any thread. `pruefen`, `holen`, `installieren` and `ersetzen` block on network or disk work and
// so run on a worker thread of the caller's (never the main thread, never the global pool, whose few
// threads close refused logins); `nebenher` runs one of them on a thread of its own and hands the result
// to the main loop. `starten`, `taktSetzen` and `spaeterSetzen` are called on the main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "basis/beobachtbar.h"
#include "plattform/hauptschleife.h"
#include "plattform/webadresse.h"
#include "updates/ablehnung.h"

namespace vyn {

class Updates final {
 public:
  // What differs between the program's updater and one in a test.
  struct Einstellungen {
    // The running version.
    std::string version;
    // The running program; its install tree is the folder above its "bin". Recorded once at start:
    // after a swap, /proc/self/exe names the old tree.
    std::filesystem::path programm;
    // Where downloads go (0700, ours alone).
    std::filesystem::path ladeOrdner;
    // The largest archive that is downloaded.
    std::uint64_t hoechstgroesse = 0;
    // The pause between the check and the download's record verification.
    std::chrono::milliseconds pause{200};
    // Whether an old tree goes to the trash (else it is deleted); tests keep the user's trash clean.
    bool papierkorb = true;
    // Lets two folders change places (the swap of the install trees); tests make it fail.
    std::function<bool(const std::filesystem::path&, const std::filesystem::path&, std::error_code&)> tauschen =
        &Updates::tauschen;
  };

  // Lets `a` and `b` change places in one step (two renames with rollback where the filesystem cannot).
  static bool tauschen(const std::filesystem::path& a, const std::filesystem::path& b, std::error_code& fehler);

  // The program's updater, created on first use (on the main thread: it reads the user defaults).
  static Updates& gemeinsam();
  // The program's settings: the build's version and cap, the recorded program path, the cache folder.
  static Einstellungen standard();

  explicit Updates(Einstellungen einstellungen);
  ~Updates();
  Updates(const Updates&) = delete;
  Updates& operator=(const Updates&) = delete;

  // Every published value announces its change here before it is stored (main thread).
  Ankuendigung aenderung;
  // Published values; main thread.
  Veroeffentlicht<std::string> server;      // the version offered by the last readable answer
  Veroeffentlicht<std::string> hinweis;     // its release note in German
  Veroeffentlicht<std::string> hinweisEn;   // its release note in English
  Veroeffentlicht<std::string> geprueft;    // "dd.MM.yyyy HH:mm" of the last readable answer
  Veroeffentlicht<bool> laeuft;             // a download runs
  Veroeffentlicht<double> fortschritt;      // its fraction; -1 while none runs
  Veroeffentlicht<std::string> fehler;      // the last failure of the record check
  Veroeffentlicht<std::string> spaeter;     // the version the user skips

  // The plain fields; any thread.
  std::string nutzlast() const;
  std::string signatur() const;
  std::string downloadUrl() const;
  std::optional<std::filesystem::path> geprueftesDMG() const;

  // Derived values; main thread.
  bool neuer() const;
  std::string hinweisText() const;
  bool anzeigen() const;
  // "updateTakt" as an integer; 60 when missing or no integer; 0 or less: no repeating check.
  static std::int64_t minuten();
  const std::string& version() const { return einstellungen_.version; }

  // One check now on a thread of its own, then `taktSetzen`. Also removes an old tree that waits
  // beside the install tree since the last update, and says in the log when updates are off in this
  // build. Main thread; returns at once.
  void starten();
  // (Re)arms the repeating check from `minuten`. Any thread; the work is posted to the main loop.
  void taktSetzen();
  // Whether a repeating check is armed, and its interval (main thread; for the views and tests).
  std::optional<Hauptschleife::Dauer> taktIntervall() const;

  // One version check: true when the server answered 200 with a JSON object, which is then stored and
  // in place on the main thread before this returns. A failed check changes nothing. Worker thread.
  bool pruefen();
  // Stores one answer: the offer and notes, the check time, and the record when the answer carries
  // one. On a worker thread it posts the assignments to the main loop and waits for them.
  void merken(const nlohmann::json& antwort);

  // The verified record.
  struct Plan {
    std::string version;
    std::string sha256;  // lower case
    Webadresse adresse;
  };
  struct Planung {
    std::optional<Plan> plan;
    // The failure, in the interface language (also put into `fehler`); empty on success.
    std::string fehler;
  };
  // Verifies the stored record. Any thread.
  Planung planung();

  // The user skips the offered version ("updateAus"). Main thread.
  void spaeterSetzen();

  // Progress of a download: bytes written so far, the announced length (-1 when none). Called on the
  // downloading thread.
  using Melden = std::function<void(std::int64_t, std::int64_t)>;
  struct Geholt {
    std::optional<std::filesystem::path> datei;
    // The failure in the interface language; empty on success.
    std::string fehler;
  };
  // Checks again, verifies the record and downloads the archive it names, keeping it only when its
  // SHA-256 is the signed one (then also as `geprueftesDMG`). Worker thread.
  Geholt holen(Melden melden = {});

  // `holen`, then `vorErsetzen` (on this thread: the help window ends a running session there), then
  // `ersetzen`. Nothing on success (the restart is then under way), else the failure text. Worker thread.
  std::optional<std::string> installieren(Melden melden = {}, std::function<void()> vorErsetzen = {});
  // Installs the verified archive in place of the running program's tree and arranges the restart.
  // Nothing on success, else the failure text. Worker thread.
  std::optional<std::string> ersetzen(const std::filesystem::path& archiv);

  // Runs a tool with its output sent to /dev/null and waits for it: its exit status, -1 when it could
  // not start (or ended by a signal). Any thread but the main thread.
  static int ausfuehren(const std::string& pfad, const std::vector<std::string>& argumente);

  // Runs `arbeit` on a thread of its own ("vyn.update") and hands its result to `fertig` on the main
  // loop: how views start the blocking operations above.
  template <class T>
  static void nebenher(std::function<T()> arbeit, std::function<void(T)> fertig) {
    std::thread([arbeit = std::move(arbeit), fertig = std::move(fertig)]() mutable {
      fadenBenennen();
      auto ergebnis = std::make_shared<T>(arbeit());
      Hauptschleife::gemeinsam().posten([fertig = std::move(fertig), ergebnis] { fertig(std::move(*ergebnis)); });
    }).detach();
  }

 private:
  static void fadenBenennen();
  // The record check behind `planung`, with the failure in both languages.
  std::variant<Plan, Ablehnung> planPruefen() const;
  // The download behind `holen`, once the running test has passed.
  Geholt laden(Melden melden);
  // The install behind `ersetzen`, once the running test has passed.
  std::optional<Ablehnung> tauschenUndNeustarten(const std::filesystem::path& archiv);
  // Removes the tree an update left beside the install tree (to the trash where there is one).
  void altenBaumEntfernen() const;
  // Runs `arbeit` on the main thread and waits for it; inline when called there.
  void aufHauptWarten(const std::function<void()>& arbeit);
  // Assigns `fehler` in the interface language on the main loop.
  void fehlerSetzen(const std::string& deutsch, const std::string& englisch);

  // Runs `arbeit` on a thread of this updater's, which the destructor waits for.
  void eigenerFaden(std::function<void()> arbeit);

  Einstellungen einstellungen_;
  // Work posted to the main loop checks that the updater still exists (it is destroyed there).
  std::shared_ptr<int> leben_ = std::make_shared<int>(0);
  mutable std::mutex sperre_;
  std::condition_variable hauptErledigt_;
  bool ende_ = false;
  std::vector<std::thread> faeden_;
  std::string nutzlast_;
  std::string signatur_;
  std::string downloadUrl_;
  std::optional<std::filesystem::path> geprueftesDMG_;
  std::optional<Takt> takt_;
  std::optional<Hauptschleife::Dauer> taktIntervall_;
  std::atomic<bool> installiert_{false};
};

}  // namespace vyn
