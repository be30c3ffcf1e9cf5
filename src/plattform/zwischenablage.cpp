#include "plattform/zwischenablage.h"

namespace vyn {

AblageStand AblageSpeicher::stand(std::size_t grenze) const {
  std::scoped_lock lock(sperre_);
  AblageStand s;
  s.zahl = zahl_.load(std::memory_order_relaxed);
  if (zuLang_ || (text_ && text_->size() > grenze)) {
    s.zuLang = true;
  } else {
    s.text = text_;
  }
  return s;
}

std::uint64_t AblageSpeicher::aenderungBeginnt() {
  std::scoped_lock lock(sperre_);
  return ++ticket_;
}

bool AblageSpeicher::aktuell(std::uint64_t ticket) const {
  std::scoped_lock lock(sperre_);
  return ticket == ticket_;
}

bool AblageSpeicher::aenderungFertig(std::uint64_t ticket, std::optional<std::string> text) {
  std::scoped_lock lock(sperre_);
  if (ticket != ticket_) return false;
  // Answered once: a second answer for the same ticket is not a second change.
  ++ticket_;
  uebernehmen(std::move(text));
  return true;
}

std::int64_t AblageSpeicher::eigenerText(std::string text) {
  std::scoped_lock lock(sperre_);
  ++ticket_;
  uebernehmen(std::move(text));
  return zahl_.load(std::memory_order_relaxed);
}

void AblageSpeicher::uebernehmen(std::optional<std::string> text) {
  // A text beyond the limit is not kept at all: nobody may send it, and it would only hold memory.
  zuLang_ = text && text->size() > hoechstens_;
  text_ = zuLang_ ? std::nullopt : std::move(text);
  // The counter moves last, under the same lock as the text, so it never runs ahead of it.
  zahl_.fetch_add(1, std::memory_order_release);
}

}  // namespace vyn
