#include "basis/werkbank.h"

#include <pthread.h>

#include <algorithm>
#include <system_error>

namespace vyn {

Werkbank::Werkbank(std::string name, unsigned faeden) : name_(std::move(name)), faeden_(faeden) {}

Werkbank::~Werkbank() {
  {
    std::scoped_lock lock(sperre_);
    ende_ = true;
  }
  arbeitDa_.notify_all();
  for (auto& faden : arbeiter_) faden.join();
}

std::uint64_t Werkbank::einreihen(Arbeit arbeit) {
  std::unique_lock lock(sperre_);
  const auto ticket = naechstes_++;
  if (arbeiter_.size() < faeden_) {
    try {
      arbeiter_.emplace_back([this] {
        pthread_setname_np(pthread_self(), name_.c_str());
        schleife();
      });
    } catch (const std::system_error&) {
      // Without a thread of its own the work still runs, here, while the threads already there take
      // what is queued.
    }
  }
  if (arbeiter_.empty()) {
    lock.unlock();
    arbeit();
    return ticket;
  }
  offen_.insert(ticket);
  schlange_.emplace_back(ticket, std::move(arbeit));
  lock.unlock();
  arbeitDa_.notify_one();
  return ticket;
}

void Werkbank::abwarten(std::uint64_t ticket) {
  std::unique_lock lock(sperre_);
  if (!offen_.contains(ticket)) return;
  const auto wartend = std::find_if(schlange_.begin(), schlange_.end(), [&](const auto& e) { return e.first == ticket; });
  if (wartend == schlange_.end()) {
    // A worker runs it.
    fertig_.wait(lock, [&] { return !offen_.contains(ticket); });
    return;
  }
  auto arbeit = std::move(wartend->second);
  schlange_.erase(wartend);
  lock.unlock();
  arbeit();
  arbeit = nullptr;
  lock.lock();
  offen_.erase(ticket);
}

bool Werkbank::erledigt(std::uint64_t ticket) {
  std::scoped_lock lock(sperre_);
  return !offen_.contains(ticket);
}

void Werkbank::schleife() {
  std::unique_lock lock(sperre_);
  for (;;) {
    arbeitDa_.wait(lock, [&] { return ende_ || !schlange_.empty(); });
    if (schlange_.empty()) return;
    auto [ticket, arbeit] = std::move(schlange_.front());
    schlange_.pop_front();
    lock.unlock();
    arbeit();
    // The work's captures go before its owner hears that it ran.
    arbeit = nullptr;
    lock.lock();
    offen_.erase(ticket);
    fertig_.notify_all();
  }
}

}  // namespace vyn
