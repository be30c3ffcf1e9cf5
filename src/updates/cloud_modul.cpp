#include "updates/cloud_modul.h"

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

std::shared_ptr<Ausweispruefung> cloudAusweispruefung() { return std::make_shared<CloudPruefung>(); }

}  // namespace vyn
