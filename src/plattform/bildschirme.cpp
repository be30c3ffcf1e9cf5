#include "plattform/bildschirme.h"

#include <algorithm>

namespace vyn {

std::optional<Bildschirm> Bildschirme::finden(std::uint32_t id) {
  for (auto& b : liste()) {
    if (b.id == id) return b;
  }
  return std::nullopt;
}

std::vector<Bildschirm> Bildschirme::hauptZuerst(std::vector<Bildschirm> bildschirme) {
  if (bildschirme.empty()) return bildschirme;
  auto haupt = std::find_if(bildschirme.begin(), bildschirme.end(), [](const Bildschirm& b) { return b.haupt; });
  if (haupt == bildschirme.end()) {
    haupt = std::find_if(bildschirme.begin(), bildschirme.end(),
                         [](const Bildschirm& b) { return b.x == 0 && b.y == 0; });
  }
  if (haupt == bildschirme.end()) haupt = bildschirme.begin();
  for (auto& b : bildschirme) b.haupt = false;
  haupt->haupt = true;
  std::rotate(bildschirme.begin(), haupt, haupt + 1);
  return bildschirme;
}

namespace {

class FesteBildschirme final : public Bildschirme {
 public:
  explicit FesteBildschirme(std::vector<Bildschirm> bildschirme) : bildschirme_(std::move(bildschirme)) {}
  std::vector<Bildschirm> liste() override { return bildschirme_; }

 private:
  std::vector<Bildschirm> bildschirme_;
};

}  // namespace

std::shared_ptr<Bildschirme> festeBildschirme(std::vector<Bildschirm> bildschirme) {
  return std::make_shared<FesteBildschirme>(std::move(bildschirme));
}

}  // namespace vyn
