#include "basis/anmeldeplaetze.h"

namespace vyn {

void Anmeldeplaetze::Platz::freigeben() {
  if (belegt_) belegt_->fetch_sub(1);
  belegt_.reset();
}

std::optional<Anmeldeplaetze::Platz> Anmeldeplaetze::nehmen() {
  int jetzt = belegt_->load();
  do {
    if (jetzt >= anzahl_) return std::nullopt;
  } while (!belegt_->compare_exchange_weak(jetzt, jetzt + 1));
  return Platz(belegt_);
}

}  // namespace vyn
