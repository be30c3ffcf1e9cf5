// The viewer's input on its way to the host: mouse (message 20) and key (message 21) events queue here
// in the order the page made them and leave on the serial queue "vyn.eingabe". A move queued behind a
// move replaces it, so at most one waits; a lone move waits while the host's answer to a ping is more
// than a second late (less than 15 s), so moves on a slow link collapse into one instead of piling
// up. Clicks, wheel steps and keys are never merged, dropped or held while the connection is open.
//
// It also remembers which keys and buttons it sent down and not yet up, so that the window can let go
// of them when it loses the user (focus gone, page reloaded): nothing stays pressed on the host.
//
// Threads: `schicken`, `loslassen` on the main thread; `leer` anywhere (the file sender looks before
// each piece); the drain on "vyn.eingabe". One lock guards the queue and the held state; it is never
// held while sleeping or sending. The drain holds the queue weakly.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "basis/bytes.h"
#include "basis/nachrichten_art.h"
#include "basis/schlange.h"
#include "plattform/uhr.h"

namespace vyn {

class Verbindung;

class Eingabeschlange final : public std::enable_shared_from_this<Eingabeschlange> {
  struct Bau {
    explicit Bau() = default;
  };

 public:
  // The outstanding ping as the receive loop and the second's tick keep it: its time stamp (0: none
  // outstanding) and when it left.
  struct Ping {
    std::uint64_t gesendet = 0;
    Uhr::Zeitpunkt zeit{};
  };
  using PingQuelle = std::function<Ping()>;

  // A lone move is held while the ping is older than `halteAb` and younger than `halteBis`, and looked
  // at again every `haltePause`.
  static constexpr Uhr::Dauer halteAb = std::chrono::seconds(1);
  static constexpr Uhr::Dauer halteBis = std::chrono::seconds(15);
  static constexpr Uhr::Dauer haltePause = std::chrono::milliseconds(40);

  // Mouse actions of message 20.
  static constexpr std::uint8_t bewegen = 0;
  static constexpr std::uint8_t rad = 7;

  static std::shared_ptr<Eingabeschlange> erstellen(std::shared_ptr<Verbindung> v, PingQuelle ping);
  Eingabeschlange(Bau, std::shared_ptr<Verbindung> v, PingQuelle ping);

  // Queues one message 20 or 21 and makes sure a drain runs. Main thread.
  void schicken(NachrichtenArt art, Bytes inhalt);
  // Queues the releases of every key and button sent down and not up, behind what is queued and ahead
  // of anything later. Main thread.
  void loslassen();
  // Nothing waits to be handed to the connection.
  bool leer() const;
  // Blocks until the drain has nothing more to do for now (tests and orderly waits).
  void abwarten();

  // Message 20 from the page's values, each limited to its field: x and y 0…65535, the action 0…255,
  // the wheel -32768…32767.
  static Bytes maus(std::int64_t x, std::int64_t y, std::int64_t aktion, std::int64_t rad);
  // Message 21 for a key code 1…255; empty for any other code.
  static Bytes taste(int vk, bool runter);

 private:
  struct Eintrag {
    NachrichtenArt art;
    Bytes inhalt;
  };

  static bool istBewegung(const Eintrag& e);
  // Under `sperre_`: appends or merges and notes what goes down and up; true when a drain must start.
  bool einreihen(NachrichtenArt art, Bytes inhalt);
  void merken(const Eintrag& e);
  void pumpen();
  // One pass of the drain: what to send, or that the entry at the head is held, or that it is done.
  enum class Schritt { senden, halten, fertig };
  Schritt schritt(Eintrag& aus);

  const std::shared_ptr<Verbindung> v_;
  const PingQuelle ping_;

  mutable std::mutex sperre_;
  std::deque<Eintrag> warte_;
  bool pumpe_ = false;
  // What was sent down and not up: key codes, and the mouse actions that pressed a button (1, 3, 5).
  std::set<int> tasten_;
  std::set<std::uint8_t> knoepfe_;
  // Where the pointer last was, for the releases of held buttons.
  std::uint16_t x_ = 0;
  std::uint16_t y_ = 0;

  // Last: it finishes its queued work before the fields above go.
  Schlange q_{"vyn.eingabe"};
};

}  // namespace vyn
