// A clipboard in memory for tests: another program's copy is `fremdKopieren`, and every text this
// program wrote is kept in `geschrieben`. Any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "plattform/zwischenablage.h"

namespace vyn {

class TestZwischenablage final : public Zwischenablage {
 public:
  std::int64_t zahl() const override { return speicher_.zahl(); }
  AblageStand stand(std::size_t grenze) const override { return speicher_.stand(grenze); }
  std::int64_t setzen(const std::string& text) override {
    {
      std::scoped_lock lock(sperre_);
      geschrieben_.push_back(text);
    }
    return speicher_.eigenerText(text);
  }

  // Another program copies `text` (none: something that is not text).
  void fremdKopieren(std::optional<std::string> text) {
    speicher_.aenderungFertig(speicher_.aenderungBeginnt(), std::move(text));
  }
  std::vector<std::string> geschrieben() const {
    std::scoped_lock lock(sperre_);
    return geschrieben_;
  }

 private:
  AblageSpeicher speicher_;
  mutable std::mutex sperre_;
  std::vector<std::string> geschrieben_;
};

}  // namespace vyn
