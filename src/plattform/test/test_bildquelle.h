// A capture source for tests: it records every start, delivers the frames the test hands it on the
// test's thread, and ends a stream when the test says so. The test calls everything from one thread,
// except that `starts` and `liefern` may run beside a start on a session's thread.
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "plattform/bildquelle.h"

namespace vyn {

class TestBildquelle final : public Bildquelle {
 public:
  Start starten(const Auftrag& auftrag, Empfaenger empfaenger, Ende ende) override;

  // The next start fails at this stage with this error.
  void scheitern(Stufe stufe, Quellfehler fehler) { scheitern_ = std::pair{stufe, std::move(fehler)}; }

  // Every start that succeeded, oldest first.
  const std::vector<Auftrag>& auftraege() const { return auftraege_; }
  // How many starts succeeded.
  std::size_t starts() const;
  // Whether the stream of the latest start still exists (neither destroyed nor ended).
  bool laeuft() const;

  // Hands a frame to the receiver of start `nr` (default: the latest), as that stream's capture thread
  // would; also after the stream was stopped, to play a frame that was on its way.
  void liefern(std::shared_ptr<const Bild> bild, std::optional<std::size_t> nr = std::nullopt);
  // The latest stream ends by itself.
  void beenden(const Quellfehler& fehler);

 private:
  struct Lauf {
    Empfaenger empfaenger;
    Ende ende;
    std::shared_ptr<bool> lebt;
  };
  mutable std::mutex sperre_;
  std::vector<Auftrag> auftraege_;
  std::vector<Lauf> laeufe_;
  std::optional<std::pair<Stufe, Quellfehler>> scheitern_;
};

}  // namespace vyn
