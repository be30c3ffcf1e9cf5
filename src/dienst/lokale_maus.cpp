#include "dienst/lokale_maus.h"

#include "basis/protokoll.h"

namespace vyn {

LokaleMaus::LokaleMaus(std::shared_ptr<ZeigerWache> wache) : wache_(std::move(wache)) {}

LokaleMaus::~LokaleMaus() { stoppen(); }

void LokaleMaus::starten() {
  if (wache_ && wache_->laeuft()) return;
  const bool laeuft = wache_ && wache_->starten([zeit = zeit_] {
    const auto jetzt = Uhr::gemeinsam().jetzt();
    std::scoped_lock lock(zeit->sperre);
    zeit->zuletzt = jetzt;
  });
  if (!laeuft) {
    Protokoll::schreiben("Maus: lokale Bewegung nicht erkennbar (Ereignis-Abgriff nicht möglich, Bedienungshilfen?)");
  }
}

void LokaleMaus::stoppen() {
  if (wache_) wache_->stoppen();
}

bool LokaleMaus::haeltZurueck() const {
  std::optional<Uhr::Zeitpunkt> zuletzt;
  {
    std::scoped_lock lock(zeit_->sperre);
    zuletzt = zeit_->zuletzt;
  }
  return zuletzt && Uhr::gemeinsam().jetzt() - *zuletzt < sperrzeit;
}

}  // namespace vyn
