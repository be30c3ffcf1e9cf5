#include "plattform/pfade.h"

namespace vyn {

namespace {

class PfadeUnter final : public Pfade {
 public:
  explicit PfadeUnter(std::filesystem::path wurzel) : wurzel_(std::move(wurzel)) {}
  std::filesystem::path heim() const override { return wurzel_; }
  std::filesystem::path datenHeim() const override { return wurzel_ / "daten"; }
  std::filesystem::path konfiguration() const override { return wurzel_ / "konfiguration"; }
  std::filesystem::path schreibtisch() const override { return wurzel_ / "Schreibtisch"; }
  std::filesystem::path dokumente() const override { return wurzel_ / "Dokumente"; }
  std::filesystem::path downloads() const override { return wurzel_ / "Downloads"; }
  std::filesystem::path bilder() const override { return wurzel_ / "Bilder"; }
  std::filesystem::path zwischenspeicher() const override { return wurzel_ / "zwischenspeicher"; }

 private:
  std::filesystem::path wurzel_;
};

}  // namespace

std::shared_ptr<Pfade> pfadeUnter(std::filesystem::path wurzel) {
  return std::make_shared<PfadeUnter>(std::move(wurzel));
}

}  // namespace vyn
