#include "plattform/test/test_bildquelle.h"

namespace vyn {

namespace {

class TestBildstrom final : public Bildstrom {
 public:
  explicit TestBildstrom(std::shared_ptr<bool> lebt) : lebt_(std::move(lebt)) {}
  ~TestBildstrom() override { *lebt_ = false; }

 private:
  std::shared_ptr<bool> lebt_;
};

}  // namespace

Bildquelle::Start TestBildquelle::starten(const Auftrag& auftrag, Empfaenger empfaenger, Ende ende) {
  if (scheitern_) {
    auto [stufe, fehler] = *std::exchange(scheitern_, std::nullopt);
    return {nullptr, stufe, std::move(fehler)};
  }
  auto lebt = std::make_shared<bool>(true);
  std::scoped_lock lock(sperre_);
  auftraege_.push_back(auftrag);
  laeufe_.push_back({std::move(empfaenger), std::move(ende), lebt});
  return {std::make_unique<TestBildstrom>(lebt), Stufe::aufnahme, {}};
}

std::size_t TestBildquelle::starts() const {
  std::scoped_lock lock(sperre_);
  return auftraege_.size();
}

bool TestBildquelle::laeuft() const { return !laeufe_.empty() && *laeufe_.back().lebt; }

void TestBildquelle::liefern(std::shared_ptr<const Bild> bild, std::optional<std::size_t> nr) {
  Empfaenger empfaenger;
  {
    std::scoped_lock lock(sperre_);
    empfaenger = laeufe_.at(nr.value_or(laeufe_.size() - 1)).empfaenger;
  }
  empfaenger(std::move(bild));
}

void TestBildquelle::beenden(const Quellfehler& fehler) {
  auto& lauf = laeufe_.back();
  *lauf.lebt = false;
  lauf.ende(fehler);
}

}  // namespace vyn
