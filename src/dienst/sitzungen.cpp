#include "dienst/sitzungen.h"

#include "dienst/dienst.h"
#include "dienst/sitzung.h"

namespace vyn {

namespace {

class EchteSitzungen final : public Sitzungen {
 public:
  std::shared_ptr<LaufendeSitzung> erstellen(std::shared_ptr<Verbindung> verbindung, const std::string& anzeige,
                                             std::weak_ptr<Dienst> dienst) override {
    return Sitzung::erstellen(std::move(verbindung), anzeige, std::move(dienst));
  }
};

}  // namespace

std::shared_ptr<Sitzungen> Sitzungen::gemeinsam() {
  if (auto installiert = Ablage<Sitzungen>::teilen()) return installiert;
  static const std::shared_ptr<Sitzungen> echt = std::make_shared<EchteSitzungen>();
  return echt;
}

}  // namespace vyn
