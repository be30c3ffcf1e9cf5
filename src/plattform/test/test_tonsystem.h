// A sound system in memory: records what is played, lets a test deliver microphone blocks from a
// thread of its choice (standing for the sound system's capture thread) and counts every start and
// stop. Like the real one, stopping a capture waits until a block being delivered has finished.
// Settings are made before the streams are opened; the observations may be read from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "plattform/tonsystem.h"

namespace vyn {

class TestTonSystem final : public TonSystem {
 public:
  struct Zustand;

  TestTonSystem();

  // The input's rate that captures report; 0 stands for no microphone.
  void eingangsRateSetzen(std::uint32_t rate);
  // The next `anzahl` playback starts fail with `fehler`.
  void wiedergabeScheitern(int anzahl, std::string fehler);
  // Whether starting a capture fails.
  void aufnahmeScheitern(bool scheitern);
  // Playback streams stop taking samples, as after a server restart.
  void wiedergabeAbreissen();
  // Runs inside every capture stop, before the stop waits for a running block.
  void beimStoppen(std::function<void()> hook);
  // How microphone access is answered: at once (granted or refused), or held until `zugangBeantworten`.
  enum class Zugang { erlaubt, verweigert, zurueckhalten };
  void zugangSetzen(Zugang zugang);
  // Answers every held access request; false when none was held.
  bool zugangBeantworten(bool erlaubt);

  // Delivers one block to the running capture on the calling thread; false when none runs.
  bool liefern(std::span<const float> block);

  std::vector<float> gespielt() const;
  int wiedergabeStarts() const;
  int offeneWiedergaben() const;
  int aufnahmeStarts() const;
  int laufendeAufnahmen() const;
  int aufnahmeStopps() const;
  std::size_t blockGroesse() const;

  WiedergabeErgebnis wiedergabeStarten() override;
  std::unique_ptr<TonAufnahme> aufnahmeOeffnen() override;
  void mikrofonZugang(std::function<void(bool erlaubt)> antwort) override;

 private:
  std::shared_ptr<Zustand> zustand_;
};

}  // namespace vyn
