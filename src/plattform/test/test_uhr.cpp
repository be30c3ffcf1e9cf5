#include "plattform/test/test_uhr.h"

namespace vyn {

Uhr::Zeitpunkt TestUhr::jetzt() const {
  std::scoped_lock lock(sperre_);
  return jetzt_;
}

Uhr::Wandzeit TestUhr::wandzeit() const {
  std::scoped_lock lock(sperre_);
  return Wandzeit(std::chrono::duration_cast<Wandzeit::duration>(jetzt_.time_since_epoch()) + wandVersatz_);
}

void TestUhr::wandzeitSetzen(Wandzeit t) {
  std::scoped_lock lock(sperre_);
  wandVersatz_ = t.time_since_epoch() - std::chrono::duration_cast<Wandzeit::duration>(jetzt_.time_since_epoch());
}

void TestUhr::schlafen(Dauer dauer) {
  std::unique_lock lock(sperre_);
  const auto ziel = jetzt_ + dauer;
  ++schlaefer_;
  geaendert_.notify_all();
  geaendert_.wait(lock, [&] { return jetzt_ >= ziel; });
  --schlaefer_;
}

std::uint64_t TestUhr::nach(Dauer dauer, std::function<void()> ausloesen) {
  std::scoped_lock lock(sperre_);
  const auto nummer = ++zaehler_;
  faellig_.emplace(std::pair{jetzt_ + dauer, nummer}, std::move(ausloesen));
  return nummer;
}

void TestUhr::absagen(std::uint64_t nummer) {
  std::scoped_lock lock(sperre_);
  std::erase_if(faellig_, [nummer](const auto& eintrag) { return eintrag.first.second == nummer; });
}

void TestUhr::vorstellen(Dauer dauer, const std::function<void()>& nachJedem) {
  std::unique_lock lock(sperre_);
  const auto ziel = jetzt_ + dauer;
  while (!faellig_.empty() && faellig_.begin()->first.first <= ziel) {
    auto erster = faellig_.begin();
    jetzt_ = std::max(jetzt_, erster->first.first);
    auto ausloesen = std::move(erster->second);
    faellig_.erase(erster);
    geaendert_.notify_all();
    lock.unlock();
    ausloesen();
    if (nachJedem) nachJedem();
    lock.lock();
  }
  jetzt_ = ziel;
  geaendert_.notify_all();
}

int TestUhr::schlaefer() const {
  std::scoped_lock lock(sperre_);
  return schlaefer_;
}

bool TestUhr::warteAufSchlaefer(int anzahl) const {
  std::unique_lock lock(sperre_);
  return geaendert_.wait_for(lock, std::chrono::seconds(10), [&] { return schlaefer_ >= anzahl; });
}

std::size_t TestUhr::ausstehend() const {
  std::scoped_lock lock(sperre_);
  return faellig_.size();
}

}  // namespace vyn
