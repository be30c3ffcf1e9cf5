// One running host session: a helper sees this desktop and works its mouse and keys over one peer
// connection. The session sends its hello, reads and dispatches everything the helper sends, streams
// the newest screen picture (JPEG or H.264) under the helper's acknowledgements, forwards the
// clipboard, carries microphone audio and files both ways and tears everything down in a fixed order.
//
// Threads: the connection thread calls `laufen`, which runs `beginnen`, the send loop (`runde` after
// `runde`) and `abbauen` on it; a receive thread of the session's own runs `verarbeiten` for every
// message; every file sent to the helper runs on a thread of its own ("vyn.datei"), which holds the
// session weakly until it starts; `mikro` comes from whichever thread switches the microphone, the
// local cancel of a transfer from the main thread. Tests call `beginnen`, `runde`,
// `verarbeiten` and `abbauen` one at a time on their own thread in place of the two session threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "basis/bytes.h"
#include "basis/dateischreiber.h"
#include "basis/empfangsdatei.h"
#include "basis/json.h"
#include "basis/ton.h"
#include "basis/verbindung.h"
#include "basis/weckruf.h"
#include "dienst/aufnahme.h"
#include "dienst/eingabe.h"
#include "dienst/sitzungen.h"
#include "dienst/uebertragung.h"
#include "dienst/video_kodierer.h"
#include "plattform/bildschirme.h"
#include "plattform/dateigriff.h"
#include "plattform/uhr.h"
#include "plattform/zwischenablage.h"

namespace vyn {

// What a session needs from the host service that owns it. The session holds its owner weakly and
// skips the call when the owner is gone.
class SitzungsBesitzer {
 public:
  enum class Hilfefenster {
    // The helper asked exactly for "min".
    minimieren,
    // Anything else: show the help window (also when there is none yet) and activate the program.
    zeigen,
  };

  virtual ~SitzungsBesitzer() = default;
  // Main thread: the helper starts or stops talking.
  virtual void helferSprechen(bool an) = 0;
  // Main thread: the helper's command for the help window.
  virtual void hilfefensterBefehl(Hilfefenster befehl) = 0;
  // Receive thread: a chat line from the helper; the owner hands it to the main thread itself.
  virtual void chatEmpfangen(std::string text) = 0;
  // Session thread: the capture delivers only black pictures; the owner offers a restart locally.
  virtual void schwarzbildErkannt() = 0;
  // Any of the session's threads: a transfer row is added, or one changes (`fertig` below 0 leaves the
  // bytes as they are, no `zustand` leaves the state). The owner applies both on the main thread, in
  // the order of the calls.
  virtual void uebertragung(Uebertragung zeile) = 0;
  virtual void fortschritt(std::string id, std::int64_t fertig, std::optional<std::string> zustand) = 0;
};

class Sitzung final : public LaufendeSitzung, public std::enable_shared_from_this<Sitzung> {
  struct Bau {
    explicit Bau() = default;
  };

 public:
  // Makes the encoder of a video capture; nothing when it cannot.
  using KodiererMachen = std::function<std::unique_ptr<VideoKodierer>(int breite, int hoehe, int bitrate, int fps)>;
  // What a test puts in place of the real parts; empty members mean the installed ones.
  struct Teile {
    std::unique_ptr<Eingabe> eingabe;
    KodiererMachen kodiererMachen;
  };

  // A picture quality the helper can ask for.
  struct Vorgabe {
    std::string_view name;
    int laengsteSeite;
    double guete;
    int bitrate;
  };
  // The preset for a quality word; anything unknown is the medium one.
  static const Vorgabe& vorgabe(std::string_view qualitaet);

  // The viewing settings as the helper set them, and the send loop's restart requests.
  struct Einstellungen {
    std::string qualitaet = "mittel";
    int fps = 10;
    int monitor = 0;
    bool zwischenablage = false;
    bool neuStarten = true;
    bool h264 = false;
    bool videoGeht = true;
    bool keyGewuenscht = false;
  };

  // One round of the send loop: whether the loop goes on and how long it sleeps first, and whether a
  // new frame in the capture's slot ends that sleep early (the pacing sleep of a round that looked at
  // the slot: the next round then takes the frame the moment it is there, instead of up to a whole
  // round later).
  // A round that found the line full (pictures still queued, or too many unacknowledged) sleeps until
  // the line moves instead: a picture written or acknowledged since `leitungStand` ends that sleep.
  struct Runde {
    bool weiter = true;
    Uhr::Dauer schlaf{};
    bool aufBild = false;
    bool aufLeitung = false;
    std::uint64_t leitungStand = 0;
  };

  static constexpr Uhr::Dauer stilleGrenze = std::chrono::seconds(15);
  // Clipboard texts of this many UTF-8 bytes or more are not sent.
  static constexpr std::size_t ablageGrenze = 1'000'000;

  static std::shared_ptr<Sitzung> erstellen(std::shared_ptr<Verbindung> v, std::string anzeige,
                                            std::weak_ptr<SitzungsBesitzer> besitzer, Teile teile = {});
  Sitzung(Bau, std::shared_ptr<Verbindung> v, std::string anzeige, std::weak_ptr<SitzungsBesitzer> besitzer,
          Teile teile);
  ~Sitzung() override;
  Sitzung(const Sitzung&) = delete;
  Sitzung& operator=(const Sitzung&) = delete;

  // The whole session on the calling thread; returns once it has ended and been torn down.
  void laufen() override;
  // Switches this desktop's microphone for the helper; whether it runs (on) or was switched off.
  // False once the teardown has begun: a late answer starts nothing.
  bool mikro(bool an) override;
  // Sends one file of this computer to the helper on a thread of its own; returns at once. Receive
  // thread (the helper's request) or main thread (files the user chose).
  void dateiSenden(const std::string& pfad) override;
  // The local user cancels the transfer `nr` of one direction: tells the helper (message 56) and
  // stops that side only, so an incoming and an outgoing transfer that share a number stay apart.
  // Main thread.
  void uebertragungAbbrechen(int nr, bool eingehend) override;
  // Creates a received file in `ordner` under the free name that the host's rules make of `name`;
  // nothing when it cannot be created.
  static std::optional<Empfangsdatei> freierName(const std::filesystem::path& ordner, std::string_view name);

  // The steps of `laufen`. `beginnen`: chooses the displays and sends the hello, or refuses the helper
  // with "nein" when there is none (false). `abbauen`: the teardown.
  bool beginnen();
  Runde runde();
  void verarbeiten(const Verbindung::Nachricht& nachricht);
  void abbauen();

  Verbindung& verbindung() override { return *v_; }
  Aufnahme& aufnahme() { return aufnahme_; }
  Einstellungen einstellungen() const;
  const std::vector<Bildschirm>& bildschirme() const { return bildschirme_; }

  // The hello's object for these displays (main display first).
  static json hallo(const std::vector<Bildschirm>& bildschirme, const std::string& rechner,
                    const std::string& benutzer);

 private:
  using Behandler = void (Sitzung::*)(BytesSicht);
  struct Eintrag {
    NachrichtenArt art;
    Behandler behandler;
  };
  static const std::vector<Eintrag>& tabelle();

  void empfangen();
  void senden();
  bool fluss(int grenze);
  void gesendet();
  bool neuStarten(Uhr::Zeitpunkt jetzt);
  void statistikBeginnen(Uhr::Zeitpunkt jetzt);
  void statistik(Uhr::Zeitpunkt jetzt);
  void schwarzPruefen();
  void ablageSenden();

  void quittung(BytesSicht);
  void schluesselAnfrage(BytesSicht);
  void maus(BytesSicht inhalt);
  void taste(BytesSicht inhalt);
  void einstellungenSetzen(BytesSicht inhalt);
  void fensterBefehl(BytesSicht inhalt);
  void chat(BytesSicht inhalt);
  void ende(BytesSicht);
  void ordnerAnfrage(BytesSicht inhalt);
  void dateiKopf(BytesSicht inhalt);
  void dateiStueck(BytesSicht inhalt);
  void dateiSchluss(BytesSicht inhalt);
  void dateiAnforderung(BytesSicht inhalt);
  void dateiStopp(BytesSicht inhalt);
  void ton(BytesSicht inhalt);
  void tonZustand(BytesSicht inhalt);
  void ablageText(BytesSicht inhalt);
  void ping(BytesSicht inhalt);

  // Where the receive loop hands on file transfers (sitzung_dateien.cpp) and folder listings (answered
  // by Ordnerliste on the global queue).
  void dateiAnfang(const json& kopf);
  void dateiTeil(std::int32_t nr, BytesSicht daten);
  void dateiEnde(std::int64_t nr);
  void dateiAbbruch(std::int64_t nr, bool vonHelfer);
  void ordnerListe(const std::string& pfad);
  void dateienAufraeumen();

  // One file being received. The receive thread runs the helper's transfer messages, the session thread
  // the clean-up; each file sent runs `versand` on a thread of its own.
  struct Empfang {
    // Shared with the receive thread while it hands a piece over outside the lock.
    std::shared_ptr<Dateischreiber> schreiber;
    std::filesystem::path url;
    std::int64_t groesse = 0;
    // Bytes handed over; what reached the file is the writer's to say.
    std::int64_t fertig = 0;
    Uhr::Zeitpunkt gemeldet;
  };
  void abbrechen(std::int64_t nr, bool ein, bool aus, bool vonHelfer);
  void schreibFehler(std::int64_t nr, Empfang empfang);
  void versand(int nr, const std::string& pfad);
  // Whether the send `nr` still runs; `beenden` also ends it, so only one side reports its end.
  bool sendungLaeuft(int nr, bool beenden);
  void melden(std::string id, std::int64_t fertig, std::optional<std::string> zustand);

  const std::shared_ptr<Verbindung> v_;
  const std::string anzeige_;
  const std::weak_ptr<SitzungsBesitzer> besitzer_;
  const std::shared_ptr<Zwischenablage> ablage_;
  const KodiererMachen kodiererMachen_;
  std::unique_ptr<Eingabe> eingabe_;
  Ton ton_;
  // Set by `beginnen` before any other thread starts; read-only afterwards.
  std::vector<Bildschirm> bildschirme_;

  mutable std::mutex einstellSperre_;
  Einstellungen einstellungen_;
  std::int64_t ablageZahl_ = 0;
  std::string letzteAblage_;

  std::mutex statSperre_;
  int statKeyAnfragen_ = 0;

  std::mutex flussSperre_;
  bool bildOkAn_ = false;
  int offenBilder_ = 0;
  Uhr::Zeitpunkt offenSeit_;

  // Guards the microphone's start and stop against the teardown.
  std::mutex mikroSperre_;
  bool endet_ = false;

  // The send loop's own state (session thread only).
  std::unique_ptr<VideoKodierer> kodierer_;
  const Vorgabe* aktiveVorgabe_ = nullptr;
  bool schluesselNoetig_ = true;
  bool aufnahmeGestartet_ = false;
  std::optional<Uhr::Zeitpunkt> letzterSchluessel_;
  std::optional<Uhr::Zeitpunkt> letztesBild_;
  Uhr::Zeitpunkt statStart_;
  int bilder_ = 0;
  int keys_ = 0;
  std::int64_t keyBytes_ = 0;
  int deltas_ = 0;
  std::int64_t deltaBytes_ = 0;
  bool schwarzGewarnt_ = false;

  // Guards the four fields below and the writing of received chunks.
  std::mutex dateiSperre_;
  std::map<std::int64_t, Empfang> empfang_;
  // Numbers cancelled for sending: a send that has not announced its file yet stops on finding its own.
  std::set<std::int64_t> abgebrochen_;
  // The own sends whose rows are still "laeuft"; whoever takes a number out reports that row's end.
  std::set<int> sendungen_;
  int naechsteNr_ = 1;

  std::thread empfaenger_;

  // Last member: the capture stops before anything it reports into is gone.
  Aufnahme aufnahme_;
  // Rung when the line has moved: a picture left the connection's queue or the helper acknowledged one.
  Weckruf leitung_;
};

}  // namespace vyn
