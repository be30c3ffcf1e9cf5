// Records what would have been opened or revealed, for tests.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "plattform/arbeitsplatz.h"

namespace vyn {

class TestArbeitsplatz final : public Arbeitsplatz {
 public:
  void ordnerOeffnen(const std::filesystem::path& ordner) override { merken("ordner " + ordner.string()); }
  void dateiZeigen(const std::filesystem::path& datei) override { merken("datei " + datei.string()); }
  void adresseOeffnen(const std::string& uri) override { merken("adresse " + uri); }

  std::vector<std::string> auftraege() const {
    std::scoped_lock lock(sperre_);
    return auftraege_;
  }

 private:
  void merken(std::string auftrag) {
    std::scoped_lock lock(sperre_);
    auftraege_.push_back(std::move(auftrag));
  }
  mutable std::mutex sperre_;
  std::vector<std::string> auftraege_;
};

}  // namespace vyn
