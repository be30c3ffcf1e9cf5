// Volumes as a test sets them.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "plattform/laufwerke.h"

namespace vyn {

class TestLaufwerke final : public Laufwerke {
 public:
  explicit TestLaufwerke(std::vector<Laufwerk> liste = {}) : liste_(std::move(liste)) {}

  std::vector<Laufwerk> liste() const override {
    std::scoped_lock lock(sperre_);
    return liste_;
  }
  void setzen(std::vector<Laufwerk> liste) {
    std::scoped_lock lock(sperre_);
    liste_ = std::move(liste);
  }

 private:
  mutable std::mutex sperre_;
  std::vector<Laufwerk> liste_;
};

}  // namespace vyn
