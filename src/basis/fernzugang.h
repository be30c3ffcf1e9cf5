// The host's registration at the relay server: keeps this machine's device ID registered there while
// remote access is allowed, and accepts the calls the relay passes on. One long-lived registration
// channel carries the registration ("da"), a ping every 30 s and the relay's calls ("ruf"); each call
// is accepted ("annehmen") on a channel of its own, which from then on carries a normal peer connection
// and goes to `eingehend`. After a registration ends or fails, the next attempt follows after 3 s or a
// back-off that doubles up to 60 s; a taken ID is retried after 2 s with the ID the owner set meanwhile.
// The relay's control frame (4-byte little-endian length, 1 to 16,384 bytes of JSON) is read and
// written here for the helper side too (`schreiben`, `lesen`).
//
// Threads:
// - `starten`, `aktivSetzen`, `idSetzen` and the getters from any thread (the host service calls them
//   on the main thread, `idSetzen` also from inside `melder`).
// - the loop thread "vyn.fernzugang" (one per instance) runs the registrations and calls `melder`;
// - a keep-alive thread "vyn.relaisping" per accepted registration writes the pings;
// - a call thread "vyn.ruf" per call accepts it and then runs `eingehend`, which keeps the thread
//   for the login and the session that follow.
// - `beenden` (tests only; the program keeps the registration for the life of the process) from any
//   thread but the instance's own.
// Every sleep and time limit goes through `Uhr`.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "basis/json.h"
#include "basis/kanal.h"
#include "plattform/uhr.h"
#include "plattform/vorgaben.h"

namespace vyn {

class Fernzugang final : public std::enable_shared_from_this<Fernzugang> {
  struct Bau {
    explicit Bau() = default;
  };

 public:
  using Dauer = Uhr::Dauer;

  enum class Zustand {
    verbunden,  // the relay accepted a registration
    getrennt,   // an accepted registration has ended
    idBelegt,   // the relay refused the ID as another device's
  };

  // Receives the channel of each accepted call, on that call's own thread.
  using Eingehend = std::function<void(std::unique_ptr<Kanal>)>;
  // Receives the state reports, on the loop thread; returns promptly.
  using Melder = std::function<void(Zustand)>;

  // Control frames: the length field accepts 1 to this many bytes of JSON.
  static constexpr std::size_t maxRahmen = 16'384;

  // What the relay must keep: an answer to "da" and to "annehmen", and some frame on a registration.
  static constexpr Dauer antwortFrist = std::chrono::seconds(15);
  static constexpr Dauer annahmeFrist = std::chrono::seconds(30);
  static constexpr Dauer stilleFrist = std::chrono::seconds(75);
  static constexpr Dauer pingTakt = std::chrono::seconds(30);
  // Waits of the loop: while inactive and after an accepted registration ended; after a taken ID;
  // the back-off's start and ceiling.
  static constexpr Dauer ruhePause = std::chrono::seconds(3);
  static constexpr Dauer idPause = std::chrono::seconds(2);
  static constexpr Dauer ersteWartezeit = std::chrono::seconds(3);
  static constexpr Dauer laengsteWartezeit = std::chrono::seconds(60);

  // `adresse` is the relay's "host:port", `geheim` the device credential the ID is bound to.
  static std::shared_ptr<Fernzugang> erstellen(std::string adresse, std::string id, std::string geheim,
                                               std::string programm, std::string version, Eingehend eingehend,
                                               Melder melder);
  Fernzugang(Bau, std::string adresse, std::string id, std::string geheim, std::string programm,
             std::string version, Eingehend eingehend, Melder melder);
  ~Fernzugang();
  Fernzugang(const Fernzugang&) = delete;
  Fernzugang& operator=(const Fernzugang&) = delete;

  // Starts the loop thread; later calls do nothing.
  void starten();

  // Whether registering is wanted (the allow-remote-access flag). Switched off, the running
  // registration ends at its next frame or after the silence limit, and no new one starts.
  void aktivSetzen(bool aktiv);
  bool aktiv() const { return aktiv_.load(); }

  // The ID the next registration and every call use; the host service replaces it (also from inside
  // `melder` on `idBelegt`).
  void idSetzen(std::string id);
  std::string id() const;

  // Ends the instance's threads: wakes every wait, closes the registration and the calls not yet
  // handed over, and waits until the loop, its keep-alive and those calls are finished. A call already
  // in `eingehend` keeps running. Afterwards `starten` does nothing.
  void beenden();

  // Writes one control frame: the compact JSON text ("{}" when it cannot be serialised) behind its
  // length. False when the channel fails.
  [[nodiscard]] static bool schreiben(Kanal& kanal, const json& nachricht);
  // Reads one control frame within `zeit` (for each of its two reads). Nothing on time-out, a closed
  // channel, a short body, or a length outside 1 to `maxRahmen`; the last one leaves the channel open.
  // A body that is not a JSON object gives an empty object.
  static std::optional<json> lesen(Kanal& kanal, Dauer zeit);

  // The relay that both the registration and the helper side use: the user default "server" of
  // `vorgaben` when it is a text that is not empty, else the built-in relay (its host, port 47820).
  static std::string adresse(const Vorgaben& vorgaben);

 private:
  // A sleep on the clock that another thread can cut short.
  class Ruhe;

  // How one registration ended.
  struct Ausgang {
    bool angenommen = false;
    std::string grund;  // the relay's reason when it refused; empty when it gave none
  };

  void schleife();
  Ausgang sitzung();
  // Reads the registration channel's frames until the relay is silent, a frame is bad, the channel
  // closes or registering is no longer wanted.
  void rufeLesen(Kanal& kanal);
  // One call thread per call; it accepts the call and hands the channel on.
  void rufStarten(std::string marke);
  // The accepted call's channel; nothing when it could not be opened or the relay did not say "ok".
  std::unique_ptr<Kanal> rufAnnehmen(const std::string& marke);
  // Sleeps on the clock; false when `beenden` woke it.
  bool ruhen(Dauer dauer);

  const std::string adresse_;
  const std::string geheim_;
  const std::string programm_;
  const std::string version_;
  const Eingehend eingehend_;
  const Melder melder_;

  mutable std::mutex idSperre_;
  std::string id_;

  std::atomic<bool> aktiv_{true};
  std::atomic<bool> laeuft_{false};
  std::atomic<bool> ende_{false};
  // The loop thread's state.
  bool verbunden_ = false;

  // The current registration channel, and the channels of calls not yet handed over: `beenden`
  // closes them from another thread.
  std::mutex kanalSperre_;
  std::shared_ptr<Kanal> aktuell_;
  std::vector<Kanal*> rufKanaele_;
  int offeneRufe_ = 0;
  std::condition_variable rufeFertig_;

  std::shared_ptr<Ruhe> ruhe_;
  std::thread faden_;
};

}  // namespace vyn
