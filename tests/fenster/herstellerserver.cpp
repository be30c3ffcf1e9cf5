#include "herstellerserver.h"

#include <mutex>

#include "plattform/webzugang.h"

namespace vyn::test {

struct Herstellerserver::Zugang final : Webzugang {
  WebErgebnis senden(const WebAnfrage&, const KopfEmpfaenger& kopf, const DatenEmpfaenger& daten) override {
    std::optional<json> jetzt;
    {
      std::scoped_lock lock(sperre);
      ++anfragen;
      jetzt = antwort;
    }
    if (!jetzt) return {WebFehler::verbindung, "keine Verbindung", {}};
    const auto text = jetzt->dump();
    const WebKopf k{200, text.size(), std::nullopt};
    if (kopf && !kopf(k)) return {WebFehler::abgebrochen, "", k};
    if (daten && !daten(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))) {
      return {WebFehler::abgebrochen, "", k};
    }
    return {WebFehler::keiner, "", k};
  }
  mutable std::mutex sperre;
  std::optional<json> antwort;
  int anfragen = 0;
};

Herstellerserver::Herstellerserver() : zugang_(std::make_shared<Zugang>()) {
  alt_ = Webzugang::einsetzen(zugang_);
}

Herstellerserver::~Herstellerserver() { Webzugang::einsetzen(std::static_pointer_cast<Webzugang>(alt_)); }

void Herstellerserver::antworten(std::optional<json> antwort) {
  std::scoped_lock lock(zugang_->sperre);
  zugang_->antwort = std::move(antwort);
}

int Herstellerserver::anfragen() const {
  std::scoped_lock lock(zugang_->sperre);
  return zugang_->anfragen;
}

}  // namespace vyn::test
