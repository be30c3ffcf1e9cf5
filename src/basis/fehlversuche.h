// The process-wide record of failed logins behind the lock-out: five failures within 300 s lock every
// login, the right password included, until the oldest of them is more than 300 s old. The host service
// owns the one instance; the login checks of all connection threads share it. A login reserves its
// place before it tests a proof, in the same step as the lock-out check, so logins running side by side
// can never test more than five proofs per 300 s. Any thread; every operation takes the record's lock
// briefly. Times come from `Uhr`.
#pragma once

#include <deque>
#include <mutex>
#include <optional>

#include "basis/drossel.h"
#include "plattform/uhr.h"

namespace vyn {

class Fehlversuche final {
 public:
  static constexpr int grenze = 5;
  static constexpr auto fenster = std::chrono::seconds(300);

  // A login's place in the record, held while it tests its proof. Given up when the platz ends,
  // unless `fehlgeschlagen` turned it into a recorded failure first. Must not outlive the record.
  class Platz final {
   public:
    Platz(Platz&& anderer) noexcept;
    Platz& operator=(Platz&&) = delete;
    Platz(const Platz&) = delete;
    ~Platz();

    // Records a failure at the current time in place of the reservation.
    void fehlgeschlagen();

   private:
    friend class Fehlversuche;
    explicit Platz(Fehlversuche& record) : record_(&record) {}
    Fehlversuche* record_;
  };

  // True while a login starting now would be refused: failures of the last 300 s and logins in
  // progress together reach five.
  bool gesperrt() const;
  // A place for one login, or nothing while locked.
  std::optional<Platz> reservieren();
  // The failures of the last 300 s.
  int fehlschlaege() const;
  // Whether a login refused for the lock-out is logged: the first, then one a minute, with the number
  // held back (a locked host that is tried on and on would otherwise fill its log).
  std::optional<int> sperreMelden() { return sperrMeldung_.faellig(); }

 private:
  // Drops the failures that lie more than 300 s in the past; one exactly 300 s old still counts.
  void altesEntfernen() const;

  mutable std::mutex sperre_;
  mutable std::deque<Uhr::Zeitpunkt> zeiten_;
  int reserviert_ = 0;
  Drossel sperrMeldung_{std::chrono::minutes(1)};
};

}  // namespace vyn
