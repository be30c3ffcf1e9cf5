#include "basis/schlange.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "plattform/uhr.h"

namespace vyn {

// The shared state of a queue. Its threads hold it too, so a thread that outlives its owner (detached
// because the owner was dropped on that very thread) still has valid state to finish on.
class Arbeiterkern final : public std::enable_shared_from_this<Arbeiterkern> {
 public:
  explicit Arbeiterkern(std::string name) : name_(std::move(name)) {}

  void starten(unsigned anzahl) {
    for (unsigned i = 0; i < anzahl; ++i) {
      faeden_.emplace_back([selbst = shared_from_this()] { selbst->laufen(); });
    }
  }

  void einreihen(Schlange::Arbeit arbeit) {
    // Woken under the lock: the work may drop the queue's last owner on the queue's own thread, which
    // then ends and frees this state, and a wake-up after the unlock would touch freed memory.
    std::scoped_lock lock(sperre_);
    warteschlange_.push_back(std::move(arbeit));
    arbeit_.notify_one();
  }

  void spaeter(std::chrono::steady_clock::duration dauer, Schlange::Arbeit arbeit) {
    std::weak_ptr<Arbeiterkern> schwach = weak_from_this();
    Uhr::gemeinsam().nach(dauer, [schwach, arbeit = std::move(arbeit)]() mutable {
      if (auto selbst = schwach.lock()) selbst->einreihen(std::move(arbeit));
    });
  }

  void leeren() {
    std::unique_lock lock(sperre_);
    ruhe_.wait(lock, [this] { return warteschlange_.empty() && beschaeftigt_ == 0; });
  }

  bool istEigenerFaden() const {
    const auto ich = std::this_thread::get_id();
    return std::any_of(faeden_.begin(), faeden_.end(), [ich](const std::thread& t) { return t.get_id() == ich; });
  }

  // Joins the threads after they ran what is queued; `abwarten` false lets them finish on their own.
  void beenden(bool abwarten) {
    {
      std::scoped_lock lock(sperre_);
      ende_ = true;
    }
    arbeit_.notify_all();
    for (auto& faden : faeden_) {
      if (abwarten && faden.get_id() != std::this_thread::get_id()) {
        faden.join();
      } else {
        faden.detach();
      }
    }
  }

 private:
  void laufen() {
    // Linux limits thread names to 15 characters.
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    std::unique_lock lock(sperre_);
    for (;;) {
      arbeit_.wait(lock, [this] { return ende_ || !warteschlange_.empty(); });
      if (warteschlange_.empty()) return;
      auto arbeit = std::move(warteschlange_.front());
      warteschlange_.pop_front();
      ++beschaeftigt_;
      lock.unlock();
      arbeit();
      // The work's captures are released before the queue counts as idle.
      arbeit = nullptr;
      lock.lock();
      --beschaeftigt_;
      if (warteschlange_.empty() && beschaeftigt_ == 0) ruhe_.notify_all();
    }
  }

  const std::string name_;
  std::mutex sperre_;
  std::condition_variable arbeit_;
  std::condition_variable ruhe_;
  std::deque<Schlange::Arbeit> warteschlange_;
  int beschaeftigt_ = 0;
  bool ende_ = false;
  std::vector<std::thread> faeden_;
};

Schlange::Schlange(std::string name) : kern_(std::make_shared<Arbeiterkern>(std::move(name))) { kern_->starten(1); }
Schlange::~Schlange() { kern_->beenden(true); }
void Schlange::einreihen(Arbeit arbeit) { kern_->einreihen(std::move(arbeit)); }
void Schlange::spaeter(std::chrono::steady_clock::duration dauer, Arbeit arbeit) {
  kern_->spaeter(dauer, std::move(arbeit));
}
void Schlange::leeren() { kern_->leeren(); }
bool Schlange::istEigenerFaden() const { return kern_->istEigenerFaden(); }

Pool::Pool(std::string name, unsigned faeden) : kern_(std::make_shared<Arbeiterkern>(std::move(name))) {
  kern_->starten(std::max(1u, faeden));
}
// Pool work may block on the network for seconds; the pool's threads finish it on their own.
Pool::~Pool() { kern_->beenden(false); }
void Pool::einreihen(Arbeit arbeit) { kern_->einreihen(std::move(arbeit)); }
void Pool::spaeter(std::chrono::steady_clock::duration dauer, Arbeit arbeit) {
  kern_->spaeter(dauer, std::move(arbeit));
}
void Pool::leeren() { kern_->leeren(); }

// Never destroyed: its threads stay parked until the process ends instead of waking while the
// process's other static objects are destroyed, to run queued work against them. Their per-thread
// library state (the crypto library's random generator, say) then stays theirs until the end, rather
// than being freed by a thread racing the exit.
Pool& Pool::gemeinsam() {
  static Pool& pool = *new Pool("vyn.global", std::max(4u, std::thread::hardware_concurrency()));
  return pool;
}

}  // namespace vyn
