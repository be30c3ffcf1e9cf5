#include "plattform/test/test_hauptschleife.h"

#include <atomic>

namespace vyn {

TestHauptschleife::TestHauptschleife(std::shared_ptr<TestUhr> uhr)
    : uhr_(std::move(uhr)), haupt_(std::this_thread::get_id()) {}

TestHauptschleife::~TestHauptschleife() { std::scoped_lock lock(sperre_); }

void TestHauptschleife::posten(Arbeit arbeit) {
  // Notified under the lock: the destructor takes the lock, so it cannot end the condition variable
  // while a worker thread is still waking waiters on it.
  std::scoped_lock lock(sperre_);
  warteschlange_.push_back(std::move(arbeit));
  neu_.notify_all();
}

void TestHauptschleife::spaeter(Dauer dauer, Arbeit arbeit) {
  std::weak_ptr<TestHauptschleife> schwach = weak_from_this();
  uhr_->nach(dauer, [schwach, arbeit = std::move(arbeit)]() mutable {
    if (auto selbst = schwach.lock()) selbst->posten(std::move(arbeit));
  });
}

Takt TestHauptschleife::takt(Dauer intervall, Arbeit arbeit) {
  struct Zustand {
    std::atomic<bool> aktiv{true};
    std::atomic<std::uint64_t> nummer{0};
  };
  auto zustand = std::make_shared<Zustand>();
  auto geteilt = std::make_shared<Arbeit>(std::move(arbeit));
  std::weak_ptr<TestHauptschleife> schwach = weak_from_this();
  auto planen = std::make_shared<std::function<void()>>();
  std::weak_ptr<std::function<void()>> planenSchwach = planen;
  *planen = [uhr = uhr_, schwach, zustand, geteilt, intervall, planenSchwach] {
    zustand->nummer = uhr->nach(intervall, [schwach, zustand, geteilt, planenSchwach] {
      auto selbst = schwach.lock();
      if (!selbst || !zustand->aktiv) return;
      selbst->posten([zustand, geteilt] {
        if (zustand->aktiv) (*geteilt)();
      });
      if (auto weiter = planenSchwach.lock()) (*weiter)();
    });
  };
  (*planen)();
  auto uhr = uhr_;
  return Takt([zustand, uhr, planen] {
    zustand->aktiv = false;
    uhr->absagen(zustand->nummer);
  });
}

bool TestHauptschleife::istHauptthread() const { return std::this_thread::get_id() == haupt_; }

int TestHauptschleife::abarbeiten() {
  int gelaufen = 0;
  for (;;) {
    Arbeit arbeit;
    {
      std::scoped_lock lock(sperre_);
      if (warteschlange_.empty()) return gelaufen;
      arbeit = std::move(warteschlange_.front());
      warteschlange_.pop_front();
    }
    arbeit();
    ++gelaufen;
  }
}

void TestHauptschleife::vorstellen(Dauer dauer) {
  abarbeiten();
  uhr_->vorstellen(dauer, [this] { abarbeiten(); });
  abarbeiten();
}

bool TestHauptschleife::abarbeitenBis(const std::function<bool()>& bedingung, std::chrono::milliseconds grenze) {
  const auto ende = std::chrono::steady_clock::now() + grenze;
  for (;;) {
    abarbeiten();
    if (bedingung()) return true;
    std::unique_lock lock(sperre_);
    if (!neu_.wait_until(lock, ende, [&] { return !warteschlange_.empty(); })) {
      lock.unlock();
      return bedingung();
    }
  }
}

TestZeit::TestZeit()
    : uhr_(std::make_shared<TestUhr>()), schleife_(std::make_shared<TestHauptschleife>(uhr_)) {
  alteUhr_ = Uhr::einsetzen(uhr_);
  alteSchleife_ = Hauptschleife::einsetzen(schleife_);
}

TestZeit::~TestZeit() {
  Hauptschleife::einsetzen(alteSchleife_);
  Uhr::einsetzen(alteUhr_);
}

}  // namespace vyn
