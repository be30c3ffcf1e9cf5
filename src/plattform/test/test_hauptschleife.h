// The main loop of a test: work queues up until the test runs it on its own thread with `abarbeiten`;
// delays and timers go through the given clock, so a `TestUhr` makes them fire when the test advances.
#pragma once

#include <deque>
#include <mutex>
#include <thread>

#include "plattform/hauptschleife.h"
#include "plattform/test/test_uhr.h"

namespace vyn {

class TestHauptschleife final : public Hauptschleife, public std::enable_shared_from_this<TestHauptschleife> {
 public:
  // The thread that makes the loop counts as the main thread.
  explicit TestHauptschleife(std::shared_ptr<TestUhr> uhr);
  // Waits for a post that is still inside the lock, so a worker thread that posts while the test ends
  // is done with the queue before it goes.
  ~TestHauptschleife() override;

  void posten(Arbeit arbeit) override;
  void spaeter(Dauer dauer, Arbeit arbeit) override;
  Takt takt(Dauer intervall, Arbeit arbeit) override;
  bool istHauptthread() const override;

  // Runs queued work, including work that the work queues, until the queue is empty. Returns how many
  // items ran.
  int abarbeiten();
  // Advances the clock and runs main-thread work after each due entry, so work lands in time order.
  void vorstellen(Dauer dauer);
  // Runs queued work until `bedingung` holds, waiting up to `grenze` of real time for worker threads
  // to post; false when it never held.
  bool abarbeitenBis(const std::function<bool()>& bedingung,
                     std::chrono::milliseconds grenze = std::chrono::seconds(10));

 private:
  std::shared_ptr<TestUhr> uhr_;
  std::thread::id haupt_;
  std::mutex sperre_;
  std::condition_variable neu_;
  std::deque<Arbeit> warteschlange_;
};

// Puts a manual clock and a test main loop in place for the life of one test and the previous ones
// back afterwards.
class TestZeit final {
 public:
  TestZeit();
  ~TestZeit();
  TestZeit(const TestZeit&) = delete;
  TestZeit& operator=(const TestZeit&) = delete;

  TestUhr& uhr() { return *uhr_; }
  TestHauptschleife& schleife() { return *schleife_; }
  void vorstellen(Hauptschleife::Dauer dauer) { schleife_->vorstellen(dauer); }

 private:
  std::shared_ptr<TestUhr> uhr_;
  std::shared_ptr<TestHauptschleife> schleife_;
  std::shared_ptr<Uhr> alteUhr_;
  std::shared_ptr<Hauptschleife> alteSchleife_;
};

}  // namespace vyn
