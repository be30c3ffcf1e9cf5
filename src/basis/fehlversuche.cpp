#include "basis/fehlversuche.h"

#include <utility>

namespace vyn {

Fehlversuche::Platz::Platz(Platz&& anderer) noexcept : record_(std::exchange(anderer.record_, nullptr)) {}

Fehlversuche::Platz::~Platz() {
  if (!record_) return;
  std::scoped_lock lock(record_->sperre_);
  --record_->reserviert_;
}

void Fehlversuche::Platz::fehlgeschlagen() {
  if (!record_) return;
  // Taken under the lock, so the times stay in order.
  std::scoped_lock lock(record_->sperre_);
  --record_->reserviert_;
  record_->zeiten_.push_back(Uhr::gemeinsam().jetzt());
  record_ = nullptr;
}

bool Fehlversuche::gesperrt() const {
  std::scoped_lock lock(sperre_);
  altesEntfernen();
  return static_cast<int>(zeiten_.size()) + reserviert_ >= grenze;
}

std::optional<Fehlversuche::Platz> Fehlversuche::reservieren() {
  std::scoped_lock lock(sperre_);
  altesEntfernen();
  if (static_cast<int>(zeiten_.size()) + reserviert_ >= grenze) return std::nullopt;
  ++reserviert_;
  return Platz(*this);
}

int Fehlversuche::fehlschlaege() const {
  std::scoped_lock lock(sperre_);
  altesEntfernen();
  return static_cast<int>(zeiten_.size());
}

void Fehlversuche::altesEntfernen() const {
  const auto jetzt = Uhr::gemeinsam().jetzt();
  while (!zeiten_.empty() && jetzt - zeiten_.front() > fenster) zeiten_.pop_front();
}

}  // namespace vyn
