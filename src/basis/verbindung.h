// The framed peer connection: typed messages over one byte channel, plain during the login and sealed
// with AES-256-GCM after the key exchange.
//
// Usage:
//   auto verbindung = Verbindung::erstellen(std::move(kanal), ueberServer);   // a started channel
//   verbindung->senden(NachrichtenArt::begruessung, nutzlast);   // any thread; queued, written later
//   auto nachricht = verbindung->lesen(30s);                     // the one reading thread
//   verbindung->verschluesseln(paar.hostZuHelfer, paar.helferZuHost);   // once, on the reading thread,
//                                                                // between two reads (helper: swapped)
//   ...
//   verbindung->senden(NachrichtenArt::sitzungEnde);
//   verbindung->schliessen();                                    // any thread; the owner always calls it
//
// Sending: `senden` only queues. One sender thread per connection ("vyn.senden", started by the first
// `senden`) writes the queued messages: the priority queue always before the bulk queue (pictures,
// folder listings, file chunks and file ends), each queue in the order of queueing, so input events,
// acknowledgements and chat overtake queued pictures. File chunks wait while more than `massenGrenze`
// bytes of bulk data are queued. A message is sealed with the send key in force when it was queued: one
// queued before `verschluesseln` leaves plain even when it is written afterwards. Small frames are
// sealed on the sender thread and opened on the reader thread; large ones on two workers ("vyn.siegel"),
// or on the sender or the reading thread itself when it needs the frame before a worker has taken it.
// No thread of the connection spins: each one that waits sleeps until what it waits for is there.
//
// Receiving: `lesen` gives one message, or nothing on time-out, a closed channel or any bad frame; in
// each of those cases the channel is closed and every later `lesen` gives nothing at once.
//
// Closing: `schliessen` drops the queued bulk messages, lets the queued priority messages (such as a
// final `sitzungEnde`) go out for at most `abschiedsFrist`, then closes the channel and wakes every
// waiter: a blocked `lesen` gives nothing, a blocked `senden` false. Called on the sender thread it
// does not wait. A connection lives in a `shared_ptr`; its sender thread holds it while the channel is
// open, so an owner that drops it without `schliessen` leaves the thread running.
//
// Threads: `senden`, `schliessen`, `wartendeBilder`, `messwerte` and `kanal().offen()` from any thread;
// `lesen` and `verschluesseln` from one reading thread at a time (the login handshake, then the
// session's receive loop); `verschluesseln` before the first sealed read only. Blocking calls never on the main thread, except `schliessen`, which blocks
// for at most `abschiedsFrist`.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "basis/bytes.h"
#include "basis/kanal.h"
#include "basis/nachrichten_art.h"
#include "basis/siegel.h"
#include "basis/weckruf.h"
#include "basis/werkbank.h"
#include "plattform/uhr.h"

namespace vyn {

class Verbindung final : public std::enable_shared_from_this<Verbindung> {
  struct Bau {
    explicit Bau() = default;
  };

 public:
  struct Nachricht {
    NachrichtenArt art;
    Bytes inhalt;
  };

  // Queue and pong statistics since the last call, for the session log.
  struct Messwerte {
    int pongs = 0;
    int pongMittelMs = 0;
    int pongMaxMs = 0;
    int schlange = 0;
    int schlangeKB = 0;
    int jetzt = 0;
  };

  // Where this connection's threads have waited since it was made, each a sum of real time: the reading
  // of a transfer's rate (a benchmark, a session log) needs to see which hand-over held the frames up.
  struct Wartezeiten {
    // `senden` of a file chunk, for room in the bulk queue.
    std::chrono::nanoseconds platz{};
    // The sender thread, for a message to send.
    std::chrono::nanoseconds leerlauf{};
    // The sender thread, for a worker's sealing of the frame it writes next.
    std::chrono::nanoseconds versiegeln{};
    // The sender thread inside the channel's write: mostly a full socket buffer, a peer that reads slower.
    std::chrono::nanoseconds schreiben{};
    // The reader thread, for room in the read-ahead.
    std::chrono::nanoseconds vorausVoll{};
    // The reader thread inside the channel's reads: bytes not there yet, and their copy.
    std::chrono::nanoseconds kanal{};
    // `lesen`, for the reader thread's next frame.
    std::chrono::nanoseconds rahmen{};
    // `lesen`, for a worker's opening of the frame it hands out.
    std::chrono::nanoseconds oeffnen{};
  };

  // The nonce counters of both directions: frames sealed and frames opened so far.
  struct Zaehler {
    std::uint64_t aus = 0;
    std::uint64_t ein = 0;
  };

  // The largest payload in either frame form (64 MiB).
  static constexpr std::size_t maxInhalt = std::size_t{1} << 26;
  static constexpr std::size_t massenGrenze = 1'000'000;
  // Frames from this size on are sealed and opened on the workers; below it a worker's hand-over
  // costs more than it saves.
  static constexpr std::size_t parallelAb = std::size_t{16} << 10;
  // Bytes the reader thread reads ahead of the messages handed out.
  static constexpr std::size_t vorausGrenze = std::size_t{4} << 20;
  static constexpr Uhr::Dauer abschiedsFrist = std::chrono::milliseconds(500);

  // `kanal` is started; `ueberServer` says whether it came through the relay.
  static std::shared_ptr<Verbindung> erstellen(std::unique_ptr<Kanal> kanal, bool ueberServer);
  Verbindung(Bau, std::unique_ptr<Kanal> kanal, bool ueberServer);
  ~Verbindung();
  Verbindung(const Verbindung&) = delete;
  Verbindung& operator=(const Verbindung&) = delete;

  bool ueberServer() const { return ueberServer_; }
  Kanal& kanal() { return *kanal_; }

  // Queues one message; false when the channel is closed (also when it closes while a file chunk
  // waits for room), for a bulk message once a close has begun, or when the payload is larger than
  // `maxInhalt`.
  bool senden(NachrichtenArt art, Bytes inhalt = {});
  // `zeit` bounds each of the frame's reads (its head, then its body); none waits without limit.
  std::optional<Nachricht> lesen(std::optional<Uhr::Dauer> zeit = std::nullopt);
  // The largest payload a frame read from now on may announce (at most `maxInhalt`, which holds until
  // it is set): a frame announcing more closes the channel before a byte of its body is read. Before
  // a peer has logged in, nothing it sends may make this side hold more than a login needs. Any
  // thread; set it before the read it is meant for.
  void grenzeSetzen(std::size_t inhalt);
  // Messages queued from now on are sealed with `aus`; frames read from now on are opened with `ein`.
  void verschluesseln(const Schluessel& aus, const Schluessel& ein);
  void schliessen();

  // Payload buffers of large frames kept for the next ones: a fresh buffer is cleared before it is
  // filled, a kept one is not. The sender keeps the payloads it has written; a reading thread gives a
  // message's payload back once it is done with it; a file sender takes one for its next piece and
  // sizes it (its bytes are garbage). Any thread.
  Bytes puffer();
  void pufferZurueck(Bytes puffer);

  // Pictures in the bulk queue, plus those taken from it and not yet written.
  int wartendeBilder() const;
  // Rung each time `wartendeBilder` has fallen (pictures written, or dropped when the sender ends), so
  // that a picture source can wait for room instead of polling for it.
  void beiBildAbgang(Weckruf weckruf);
  Messwerte messwerte();
  // Read it on the reading thread (the receive counter belongs to it).
  Zaehler zaehler() const;
  // Any thread.
  Wartezeiten wartezeiten() const;

 private:
  struct Eintrag {
    NachrichtenArt art;
    Bytes inhalt;
    // The send key when the message was queued; none: a plain frame.
    std::shared_ptr<Siegel> siegel;
    Uhr::Zeitpunkt zeit;
  };

  // A frame taken from the queues, on its way out (sealed on a worker or, when small, on the sender).
  struct Ausgang {
    Eintrag eintrag;
    std::uint64_t zaehler = 0;
    Bytes rahmen;
    std::optional<std::uint64_t> ticket;
    bool gut = false;
  };
  // A sealed frame as read: its type byte, the rest (ciphertext, then tag), opened in place.
  struct Eingang {
    std::uint8_t typ = 0;
    Bytes rumpf;
    std::optional<std::uint64_t> ticket;
    bool gut = false;
    // The channel ended or sent a frame of a bad length here; no message follows.
    bool ende = false;
  };

  bool senderStarten();
  void senderSchleife();
  // Under the lock: the next queued message, the priority queue first.
  std::optional<Eintrag> naechsterEintrag();
  // Builds the frame of `eintrag` into `rahmen`, sealed with `siegel` when it is sealed; false when
  // sealing fails.
  static bool rahmenBauen(const Eintrag& eintrag, Siegel* siegel, std::uint64_t zaehler, Bytes& rahmen);
  std::optional<Nachricht> lesenKlar(std::optional<Uhr::Dauer> zeit);
  std::optional<Nachricht> lesenVersiegelt(std::optional<Uhr::Dauer> zeit);
  // Reads one sealed frame, each read bounded by `zeit`; false at the channel's end or a bad length.
  bool rahmenLesen(Eingang& eingang, std::optional<Uhr::Dauer> zeit);
  static bool oeffnen(Siegel& siegel, std::uint64_t zaehler, Eingang& eingang);
  static std::optional<Nachricht> alsNachricht(Eingang& eingang);
  bool leserStarten();
  void leserSchleife();
  std::optional<Nachricht> lesenVoraus(std::optional<Uhr::Dauer> zeit);
  bool aufSenderFaden() const { return sender_.load() == std::this_thread::get_id(); }

  // Cipher states of one key for the workers, kept from frame to frame: a fresh one costs a key
  // schedule, a good part of the work for a 32 KiB piece. Any thread.
  class Zwillinge {
   public:
    // A state with the key of `siegel`, which stays alive while its twins are kept, so no other key
    // can take its place unnoticed.
    std::unique_ptr<Siegel> nehmen(const std::shared_ptr<Siegel>& siegel);
    void zurueckgeben(const Siegel& von, std::unique_ptr<Siegel> zwilling);

   private:
    std::mutex sperre_;
    std::shared_ptr<Siegel> von_;
    std::vector<std::unique_ptr<Siegel>> frei_;
  };
  void wecken();

  // The sums behind `wartezeiten`, in nanoseconds.
  enum class Stelle { platz, leerlauf, versiegeln, schreiben, vorausVoll, kanal, rahmen, oeffnen, anzahl };
  // Adds the time since `seit` to `stelle` and gives the time now.
  std::chrono::steady_clock::time_point gewartet(Stelle stelle, std::chrono::steady_clock::time_point seit);
  std::atomic<std::int64_t> wartezeit_[static_cast<int>(Stelle::anzahl)] = {};

  const std::unique_ptr<Kanal> kanal_;
  const bool ueberServer_;

  // Only the reading thread touches these (and the reader thread `kEin_`, once it runs).
  std::shared_ptr<Siegel> kEin_;
  std::uint64_t zEin_ = 0;
  bool leserGestartet_ = false;
  // Read by the reading thread and the reader thread.
  std::atomic<std::size_t> grenze_{maxInhalt};
  // The reader thread's frame counter.
  std::uint64_t zVoraus_ = 0;
  // Bytes read from the channel ahead of the frame being taken apart (the reading thread's, like the
  // fields above): `vorratAnfang_` … `vorratEnde_` of `vorrat_` are still to come.
  static constexpr std::size_t vorratAnfangsGroesse = std::size_t{4} << 10;
  static constexpr std::size_t vorratGroesse = std::size_t{256} << 10;
  Bytes vorrat_;
  std::size_t vorratAnfang_ = 0;
  std::size_t vorratEnde_ = 0;
  // The last frame taken apart was one for the workers.
  bool grossZuletzt_ = false;

  std::mutex leseSperre_;
  std::condition_variable leseBedingung_;
  std::deque<std::unique_ptr<Eingang>> voraus_;
  std::size_t vorausBytes_ = 0;
  // Closed here (`schliessen`, or a failed `lesen`): what was read ahead is no longer handed out.
  std::atomic<bool> geschlossen_{false};

  mutable std::mutex sperre_;
  std::condition_variable bedingung_;
  std::shared_ptr<Siegel> kAus_;
  std::uint64_t zAus_ = 0;
  std::deque<Eintrag> vorrang_;
  std::deque<Eintrag> normal_;
  std::size_t normalBytes_ = 0;
  // `senden` calls waiting for room in the bulk queue: the sender wakes them only when there are any.
  int platzWartende_ = 0;
  bool schreibtGerade_ = false;
  // Pictures taken from the queue and not yet written.
  int bilderUnterwegs_ = 0;
  std::optional<Weckruf> bildAbgang_;
  bool senderLaeuft_ = false;
  // A close is draining: bulk messages are no longer taken.
  bool schliesst_ = false;
  int pongZahl_ = 0;
  Uhr::Dauer pongWarteSumme_{};
  Uhr::Dauer pongWarteMax_{};
  std::size_t schlangeMax_ = 0;
  std::size_t schlangeBytesMax_ = 0;

  // The sender thread is recognised by its id: every connection's sender has the same name.
  std::atomic<std::thread::id> sender_{};

  Zwillinge zwillingeAus_;
  Zwillinge zwillingeEin_;

  std::mutex pufferSperre_;
  std::vector<Bytes> puffer_;
  // Their capacities together.
  std::size_t pufferBytes_ = 0;

  // Declared last: its threads end before anything they could touch goes.
  Werkbank werkbank_{"vyn.siegel", 2};
};

}  // namespace vyn
