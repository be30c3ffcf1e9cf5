#include "dienst/sitzungen.h"

#include "basis/protokoll.h"

namespace vyn {

namespace {

class KeineSitzungen final : public Sitzungen {
 public:
  std::shared_ptr<LaufendeSitzung> erstellen(std::shared_ptr<Verbindung>, const std::string& anzeige,
                                             std::weak_ptr<Dienst>) override {
    Protokoll::schreiben("Keine Sitzung mit " + anzeige +
                         ": die Bildübertragung ist in dieser Version noch nicht eingebaut, Verbindung abgelehnt");
    return nullptr;
  }
};

}  // namespace

std::shared_ptr<Sitzungen> Sitzungen::gemeinsam() {
  if (auto installiert = Ablage<Sitzungen>::teilen()) return installiert;
  static const std::shared_ptr<Sitzungen> ersatz = keineSitzungen();
  return ersatz;
}

std::shared_ptr<Sitzungen> keineSitzungen() { return std::make_shared<KeineSitzungen>(); }

}  // namespace vyn
