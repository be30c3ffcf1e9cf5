#include "plattform/uhr.h"

#include <pthread.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace vyn {

namespace {

// One thread that waits for the earliest due entry. Entries only hand work on, so one thread serves
// every delayed post of the process.
class Systemuhr final : public Uhr {
 public:
  Systemuhr() : faden_([this] { laufen(); }) {}

  ~Systemuhr() override {
    {
      std::scoped_lock lock(sperre_);
      ende_ = true;
    }
    wecker_.notify_all();
    if (faden_.get_id() == std::this_thread::get_id()) {
      faden_.detach();
    } else {
      faden_.join();
    }
  }

  Zeitpunkt jetzt() const override { return std::chrono::steady_clock::now(); }
  Wandzeit wandzeit() const override { return std::chrono::system_clock::now(); }

  void schlafen(Dauer dauer) override { std::this_thread::sleep_for(dauer); }

  std::uint64_t nach(Dauer dauer, std::function<void()> ausloesen) override {
    std::scoped_lock lock(sperre_);
    const auto nummer = ++zaehler_;
    faellig_.emplace(std::pair{jetzt() + dauer, nummer}, std::move(ausloesen));
    wecker_.notify_all();
    return nummer;
  }

  void absagen(std::uint64_t nummer) override {
    std::scoped_lock lock(sperre_);
    std::erase_if(faellig_, [nummer](const auto& eintrag) { return eintrag.first.second == nummer; });
  }

 private:
  void laufen() {
    pthread_setname_np(pthread_self(), "vyn.uhr");
    std::unique_lock lock(sperre_);
    while (!ende_) {
      if (faellig_.empty()) {
        wecker_.wait(lock);
        continue;
      }
      auto erster = faellig_.begin();
      if (erster->first.first > jetzt()) {
        // A copy: `absagen` may erase the entry while this thread waits, and the wait reads its time
        // again when it wakes.
        const auto faellig = erster->first.first;
        wecker_.wait_until(lock, faellig);
        continue;
      }
      auto ausloesen = std::move(erster->second);
      faellig_.erase(erster);
      lock.unlock();
      ausloesen();
      lock.lock();
    }
  }

  std::mutex sperre_;
  std::condition_variable wecker_;
  // Keyed by (due time, number): equal due times fire in the order they were asked for.
  std::map<std::pair<Zeitpunkt, std::uint64_t>, std::function<void()>> faellig_;
  std::uint64_t zaehler_ = 0;
  bool ende_ = false;
  std::thread faden_;
};

}  // namespace

namespace {

template <typename Einheit>
std::uint64_t seit1970(Uhr::Wandzeit t) {
  const auto n = std::chrono::duration_cast<Einheit>(t.time_since_epoch()).count();
  return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

}  // namespace

std::uint64_t Uhr::msSeit1970() const { return seit1970<std::chrono::milliseconds>(wandzeit()); }
std::uint64_t Uhr::sekundenSeit1970() const { return seit1970<std::chrono::seconds>(wandzeit()); }

std::shared_ptr<Uhr> systemuhr() { return std::make_shared<Systemuhr>(); }

Uhr& Uhr::gemeinsam() {
  if (!Ablage<Uhr>::teilen()) {
    static std::once_flag einmal;
    std::call_once(einmal, [] {
      if (!Ablage<Uhr>::teilen()) Ablage<Uhr>::einsetzen(systemuhr());
    });
  }
  return Ablage<Uhr>::gemeinsam();
}

std::shared_ptr<Uhr> Uhr::einsetzen(std::shared_ptr<Uhr> uhr) { return Ablage<Uhr>::einsetzen(std::move(uhr)); }

}  // namespace vyn
