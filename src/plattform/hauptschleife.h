// The main loop: everything that touches UI or published state runs here. Worker threads hand work to
// it with `posten`; delays and repeating timers run their work on it too.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "plattform/ablage.h"

namespace vyn {

// Handle of a repeating timer. Stopping is idempotent; the destructor stops. Stop it on the main thread
// to be sure no tick runs afterwards.
class Takt final {
 public:
  Takt() = default;
  explicit Takt(std::function<void()> stopper) : stopper_(std::move(stopper)) {}
  Takt(Takt&& anderer) noexcept : stopper_(std::exchange(anderer.stopper_, nullptr)) {}
  Takt& operator=(Takt&& anderer) noexcept {
    if (this != &anderer) {
      stoppen();
      stopper_ = std::exchange(anderer.stopper_, nullptr);
    }
    return *this;
  }
  Takt(const Takt&) = delete;
  Takt& operator=(const Takt&) = delete;
  ~Takt() { stoppen(); }

  void stoppen() {
    if (auto s = std::exchange(stopper_, nullptr)) s();
  }
  bool laeuft() const { return static_cast<bool>(stopper_); }

 private:
  std::function<void()> stopper_;
};

class Hauptschleife {
 public:
  static constexpr const char* dienstName = "Hauptschleife";
  using Arbeit = std::function<void()>;
  using Dauer = std::chrono::steady_clock::duration;

  virtual ~Hauptschleife() = default;

  // Queues work for the main thread; never runs it inline, even when called on the main thread.
  virtual void posten(Arbeit arbeit) = 0;
  virtual void spaeter(Dauer dauer, Arbeit arbeit) = 0;
  // Runs `arbeit` on the main thread every `intervall` until the handle stops.
  [[nodiscard]] virtual Takt takt(Dauer intervall, Arbeit arbeit) = 0;
  virtual bool istHauptthread() const = 0;

  static Hauptschleife& gemeinsam() { return Ablage<Hauptschleife>::gemeinsam(); }
  static std::shared_ptr<Hauptschleife> einsetzen(std::shared_ptr<Hauptschleife> h) {
    return Ablage<Hauptschleife>::einsetzen(std::move(h));
  }
};

}  // namespace vyn
