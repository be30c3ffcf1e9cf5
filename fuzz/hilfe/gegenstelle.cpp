#include "gegenstelle.h"

#include <algorithm>
#include <chrono>

namespace vyn::fuzz {

class GegenstellenTransport final : public Transport {
 public:
  explicit GegenstellenTransport(std::shared_ptr<Gegenstelle> gegenstelle) : g_(std::move(gegenstelle)) {}
  ~GegenstellenTransport() override { schliessen(); }

  bool starten(Zeitpunkt) override { return !g_->geschlossen(); }

  std::size_t lesen(std::span<std::uint8_t> ziel, std::optional<Zeitpunkt>) override {
    std::unique_lock lock(g_->sperre_);
    if (g_->gelesen_ == g_->eingang_.size() && !g_->zu_ && g_->nachschub_) {
      // The target's refill may wait for what the sender thread writes, so it runs without the lock.
      lock.unlock();
      const bool weiter = g_->nachschub_(*g_);
      lock.lock();
      if (!weiter) g_->nachschub_ = nullptr;
    }
    if (g_->zu_ || ziel.empty()) return 0;
    const auto n = std::min(ziel.size(), g_->eingang_.size() - g_->gelesen_);
    std::copy_n(g_->eingang_.begin() + static_cast<std::ptrdiff_t>(g_->gelesen_), n, ziel.begin());
    g_->gelesen_ += n;
    return n;
  }

  bool schreiben(std::span<const std::uint8_t> daten, Zeitpunkt) override {
    std::scoped_lock lock(g_->sperre_);
    if (g_->zu_) return false;
    g_->ausgang_.insert(g_->ausgang_.end(), daten.begin(), daten.end());
    g_->geschrieben_.notify_all();
    return true;
  }

  void schliessen() override {
    std::scoped_lock lock(g_->sperre_);
    g_->zu_ = true;
    g_->geschrieben_.notify_all();
  }

 private:
  std::shared_ptr<Gegenstelle> g_;
};

std::pair<std::unique_ptr<Transport>, std::shared_ptr<Gegenstelle>> Gegenstelle::paar(Nachschub nachschub) {
  std::shared_ptr<Gegenstelle> gegenstelle(new Gegenstelle(std::move(nachschub)));
  return {std::make_unique<GegenstellenTransport>(gegenstelle), gegenstelle};
}

void Gegenstelle::einspeisen(BytesSicht daten) {
  std::scoped_lock lock(sperre_);
  // What was read is dropped first, so a long exchange keeps no more than its unread bytes.
  eingang_.erase(eingang_.begin(), eingang_.begin() + static_cast<std::ptrdiff_t>(gelesen_));
  gelesen_ = 0;
  eingang_.insert(eingang_.end(), daten.begin(), daten.end());
}

std::optional<Bytes> Gegenstelle::warteAufAusgang(std::size_t anzahl) {
  std::unique_lock lock(sperre_);
  const bool da = geschrieben_.wait_for(lock, std::chrono::seconds(10), [&] { return ausgang_.size() >= anzahl || zu_; });
  if (!da || ausgang_.size() < anzahl) return std::nullopt;
  return ausgang_;
}

Bytes Gegenstelle::ausgang() {
  std::scoped_lock lock(sperre_);
  return ausgang_;
}

bool Gegenstelle::geschlossen() {
  std::scoped_lock lock(sperre_);
  return zu_;
}

}  // namespace vyn::fuzz
