#include "updates/cloud_modul.h"

#include "basis/schluesselbund.h"
#include "basis/text.h"
#include "plattform/hauptschleife.h"
#include "plattform/vorgaben.h"

namespace vyn {

namespace {

// Hands the login's token checks to the shared cloud link; connection threads call it.
class CloudPruefung final : public Ausweispruefung {
 public:
  AusweisUrteil pruefenWartend(const std::string& ausweis) override {
    return CloudModul::gemeinsam().ausweisPruefenWartend(ausweis);
  }
};

}  // namespace

CloudModul& CloudModul::gemeinsam() {
  static CloudModul modul;
  return modul;
}

void CloudModul::einrichten(const std::string& id, const std::string& vermittlung) {
  std::scoped_lock lock(sperre_);
  id_ = id;
  vermittlung_ = vermittlung;
}

std::string CloudModul::id() const {
  std::scoped_lock lock(sperre_);
  return id_;
}

std::string CloudModul::vermittlung() const {
  std::scoped_lock lock(sperre_);
  return vermittlung_;
}

AusweisUrteil CloudModul::ausweisPruefenWartend(const std::string&) {
  // Not linked to a cloud instance: no cloud to ask.
  return {false, {}, "cloud"};
}

json CloudModul::zustand() const {
  const auto basis = Vorgaben::gemeinsam().text("cloudBasis").value_or("");
  return {{"verknuepft", !basis.empty()}, {"basis", basis}, {"fehler", ""}};
}

std::pair<bool, std::string> CloudModul::verknuepfen(const std::string& adresse, const std::string& code) {
  if (leerraumBeschneiden(adresse).empty() || graphemZahl(leerraumBeschneiden(code)) < 8) return {false, "eingabe"};
  return {false, "nichtVerfuegbar"};
}

void CloudModul::trennen() {
  auto& vorgaben = Vorgaben::gemeinsam();
  for (const char* schluessel : {"cloudBasis", "cloudAdresse", "cloudInstanz"}) vorgaben.entfernen(schluessel);
  Schluesselbund::schreiben("cloudSchluessel", std::nullopt);
  geaendertMelden();
}

void CloudModul::geaendertMelden() {
  Hauptschleife::gemeinsam().posten([this] {
    if (geaendert) geaendert();
  });
}

std::shared_ptr<Ausweispruefung> cloudAusweispruefung() { return std::make_shared<CloudPruefung>(); }

}  // namespace vyn
