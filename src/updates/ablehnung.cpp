#include "updates/ablehnung.h"

#include "basis/protokoll.h"
#include "basis/sprache.h"

namespace vyn {

std::string Ablehnung::melden() const {
  Protokoll::schreiben("Update abgelehnt: " + deutsch);
  return Sprache::text(deutsch, englisch);
}

}  // namespace vyn
