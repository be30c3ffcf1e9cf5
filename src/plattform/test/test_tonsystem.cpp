#include "plattform/test/test_tonsystem.h"

#include <chrono>

namespace vyn {

struct TestTonSystem::Zustand {
  std::mutex sperre;
  std::condition_variable frei;
  std::uint32_t rate = 16'000;
  int wiedergabeFehler = 0;
  std::string fehlerText;
  bool aufnahmeFehler = false;
  bool abgerissen = false;
  std::function<void()> beimStoppen;
  Zugang zugang = Zugang::erlaubt;
  std::vector<std::function<void(bool)>> zugangOffen;

  std::vector<float> gespielt;
  int wiedergabeStarts = 0;
  int offeneWiedergaben = 0;
  int aufnahmeStarts = 0;
  int laufend = 0;
  int stopps = 0;
  std::size_t blockGroesse = 0;
  // The handler of the running capture, and how many deliveries are inside it.
  TonAufnahme::Block* handler = nullptr;
  int liefernd = 0;
};

namespace {

class TestWiedergabe final : public TonWiedergabe {
 public:
  explicit TestWiedergabe(std::shared_ptr<TestTonSystem::Zustand> z) : z_(std::move(z)) {}
  ~TestWiedergabe() override {
    std::scoped_lock lock(z_->sperre);
    --z_->offeneWiedergaben;
  }
  bool schreiben(std::span<const float> proben) override {
    std::scoped_lock lock(z_->sperre);
    if (z_->abgerissen) return false;
    z_->gespielt.insert(z_->gespielt.end(), proben.begin(), proben.end());
    return true;
  }

 private:
  std::shared_ptr<TestTonSystem::Zustand> z_;
};

class TestAufnahme final : public TonAufnahme {
 public:
  explicit TestAufnahme(std::shared_ptr<TestTonSystem::Zustand> z) : z_(std::move(z)) {}
  ~TestAufnahme() override {
    std::function<void()> hook;
    {
      std::scoped_lock lock(z_->sperre);
      if (!laeuft_) return;
      hook = z_->beimStoppen;
    }
    if (hook) hook();
    std::unique_lock lock(z_->sperre);
    if (z_->handler == &handler_) z_->handler = nullptr;
    // Bounded, so that a handler that wrongly waits for the owner's lock fails a test instead of
    // hanging it.
    z_->frei.wait_for(lock, std::chrono::seconds(2), [&] { return z_->liefernd == 0; });
    --z_->laufend;
    ++z_->stopps;
  }
  std::uint32_t rate() const override {
    std::scoped_lock lock(z_->sperre);
    return z_->rate;
  }
  bool starten(std::size_t blockFrames, Block handler) override {
    std::scoped_lock lock(z_->sperre);
    if (z_->aufnahmeFehler) return false;
    handler_ = std::move(handler);
    z_->handler = &handler_;
    z_->blockGroesse = blockFrames;
    ++z_->aufnahmeStarts;
    ++z_->laufend;
    laeuft_ = true;
    return true;
  }

 private:
  std::shared_ptr<TestTonSystem::Zustand> z_;
  Block handler_;
  bool laeuft_ = false;
};

}  // namespace

TestTonSystem::TestTonSystem() : zustand_(std::make_shared<Zustand>()) {}

void TestTonSystem::eingangsRateSetzen(std::uint32_t rate) {
  std::scoped_lock lock(zustand_->sperre);
  zustand_->rate = rate;
}

void TestTonSystem::wiedergabeScheitern(int anzahl, std::string fehler) {
  std::scoped_lock lock(zustand_->sperre);
  zustand_->wiedergabeFehler = anzahl;
  zustand_->fehlerText = std::move(fehler);
}

void TestTonSystem::aufnahmeScheitern(bool scheitern) {
  std::scoped_lock lock(zustand_->sperre);
  zustand_->aufnahmeFehler = scheitern;
}

void TestTonSystem::wiedergabeAbreissen() {
  std::scoped_lock lock(zustand_->sperre);
  zustand_->abgerissen = true;
}

void TestTonSystem::beimStoppen(std::function<void()> hook) {
  std::scoped_lock lock(zustand_->sperre);
  zustand_->beimStoppen = std::move(hook);
}

void TestTonSystem::zugangSetzen(Zugang zugang) {
  std::scoped_lock lock(zustand_->sperre);
  zustand_->zugang = zugang;
}

bool TestTonSystem::zugangBeantworten(bool erlaubt) {
  std::vector<std::function<void(bool)>> offen;
  {
    std::scoped_lock lock(zustand_->sperre);
    offen.swap(zustand_->zugangOffen);
  }
  for (auto& antwort : offen) antwort(erlaubt);
  return !offen.empty();
}

void TestTonSystem::mikrofonZugang(std::function<void(bool erlaubt)> antwort) {
  Zugang zugang;
  {
    std::scoped_lock lock(zustand_->sperre);
    zugang = zustand_->zugang;
    if (zugang == Zugang::zurueckhalten) {
      zustand_->zugangOffen.push_back(std::move(antwort));
      return;
    }
  }
  antwort(zugang == Zugang::erlaubt);
}

bool TestTonSystem::liefern(std::span<const float> block) {
  TonAufnahme::Block* handler = nullptr;
  {
    std::scoped_lock lock(zustand_->sperre);
    if (!zustand_->handler) return false;
    handler = zustand_->handler;
    ++zustand_->liefernd;
  }
  (*handler)(block);
  std::scoped_lock lock(zustand_->sperre);
  --zustand_->liefernd;
  zustand_->frei.notify_all();
  return true;
}

std::vector<float> TestTonSystem::gespielt() const {
  std::scoped_lock lock(zustand_->sperre);
  return zustand_->gespielt;
}

int TestTonSystem::wiedergabeStarts() const {
  std::scoped_lock lock(zustand_->sperre);
  return zustand_->wiedergabeStarts;
}

int TestTonSystem::offeneWiedergaben() const {
  std::scoped_lock lock(zustand_->sperre);
  return zustand_->offeneWiedergaben;
}

int TestTonSystem::aufnahmeStarts() const {
  std::scoped_lock lock(zustand_->sperre);
  return zustand_->aufnahmeStarts;
}

int TestTonSystem::laufendeAufnahmen() const {
  std::scoped_lock lock(zustand_->sperre);
  return zustand_->laufend;
}

int TestTonSystem::aufnahmeStopps() const {
  std::scoped_lock lock(zustand_->sperre);
  return zustand_->stopps;
}

std::size_t TestTonSystem::blockGroesse() const {
  std::scoped_lock lock(zustand_->sperre);
  return zustand_->blockGroesse;
}

TonSystem::WiedergabeErgebnis TestTonSystem::wiedergabeStarten() {
  std::scoped_lock lock(zustand_->sperre);
  if (zustand_->wiedergabeFehler > 0) {
    --zustand_->wiedergabeFehler;
    return {nullptr, zustand_->fehlerText};
  }
  ++zustand_->wiedergabeStarts;
  ++zustand_->offeneWiedergaben;
  zustand_->abgerissen = false;
  return {std::make_unique<TestWiedergabe>(zustand_), {}};
}

std::unique_ptr<TonAufnahme> TestTonSystem::aufnahmeOeffnen() {
  return std::make_unique<TestAufnahme>(zustand_);
}

}  // namespace vyn
