#include "basis/dateischreiber.h"

#include <pthread.h>

#include <system_error>

#include "plattform/teilfolge.h"

namespace vyn {

namespace {

// Buffers kept for the next pieces: the thread returns those it wrote as the receiver fills the next.
constexpr std::size_t freiBehalten = 32;

}  // namespace

Dateischreiber::Dateischreiber(Dateigriff griff) : griff_(std::move(griff)) {
  try {
    faden_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "vyn.schreiben");
      schleife();
    });
  } catch (const std::system_error&) {
    // Without a thread the pieces are written as they are handed over, as before there was one.
  }
}

Dateischreiber::~Dateischreiber() { verwerfen(); }

bool Dateischreiber::schreiben(BytesSicht stueck) {
  std::unique_lock lock(sperre_);
  if (!faden_.joinable()) {
    if (fehler_ || ende_) return false;
    fehler_ = !griff_.schreiben(stueck);
    if (!fehler_) geschrieben_ += static_cast<std::int64_t>(stueck.size());
    return !fehler_;
  }
  bedingung_.wait(lock, [&] { return wartend_ < grenze || fehler_ || ende_; });
  if (fehler_ || ende_) return false;
  Bytes puffer;
  if (!frei_.empty()) {
    puffer = std::move(frei_.back());
    frei_.pop_back();
  }
  // The copy runs outside the lock, so the thread writes on meanwhile; a reused buffer is filled
  // without being cleared first.
  lock.unlock();
  puffer.assign(stueck.begin(), stueck.end());
  lock.lock();
  if (fehler_ || ende_) return false;
  wartend_ += puffer.size();
  schlange_.push_back(std::move(puffer));
  lock.unlock();
  bedingung_.notify_all();
  return true;
}

void Dateischreiber::schleife() {
  std::vector<Bytes> stuecke;
  std::vector<BytesSicht> teile;
  std::unique_lock lock(sperre_);
  for (;;) {
    bedingung_.wait(lock, [&] { return !schlange_.empty() || ende_; });
    if (schlange_.empty()) return;
    // All pieces that wait go in one write: a write per piece would make the disk's bookkeeping per
    // call, not the bytes, bound the rate.
    while (!schlange_.empty() && stuecke.size() < Teilfolge::hoechstens) {
      wartend_ -= schlange_.front().size();
      stuecke.push_back(std::move(schlange_.front()));
      schlange_.pop_front();
    }
    lock.unlock();
    teile.assign(stuecke.begin(), stuecke.end());
    auto rest = griff_.schreibenAlle(teile);
    lock.lock();
    // Only whole pieces count as written.
    for (const auto& stueck : stuecke) {
      if (rest < stueck.size()) {
        // Nothing after a failed piece may reach the file, or it would have a hole.
        fehler_ = true;
        schlange_.clear();
        wartend_ = 0;
        break;
      }
      rest -= stueck.size();
      geschrieben_ += static_cast<std::int64_t>(stueck.size());
    }
    for (auto& stueck : stuecke) {
      if (frei_.size() < freiBehalten) frei_.push_back(std::move(stueck));
    }
    stuecke.clear();
    bedingung_.notify_all();
    if (fehler_) return;
  }
}

bool Dateischreiber::abschliessen() {
  {
    std::scoped_lock lock(sperre_);
    ende_ = true;
  }
  bedingung_.notify_all();
  return beenden();
}

void Dateischreiber::verwerfen() {
  {
    std::scoped_lock lock(sperre_);
    ende_ = true;
    schlange_.clear();
    wartend_ = 0;
  }
  bedingung_.notify_all();
  static_cast<void>(beenden());
}

bool Dateischreiber::beenden() {
  std::scoped_lock ende(endeSperre_);
  if (faden_.joinable()) faden_.join();
  std::scoped_lock lock(sperre_);
  if (!geschlossen_) {
    geschlossen_ = true;
    // Closed in any case; a close that fails means the data may not have reached the disk.
    const bool zu = griff_.schliessen();
    ergebnis_ = zu && !fehler_;
  }
  return ergebnis_;
}

std::int64_t Dateischreiber::geschrieben() const {
  std::scoped_lock lock(sperre_);
  return geschrieben_;
}

}  // namespace vyn
