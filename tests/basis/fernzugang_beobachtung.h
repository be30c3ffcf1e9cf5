// What a relay registration's callbacks saw in a test: its reports and the channels of accepted calls.
// Shared with the callbacks, so a call thread that ends after the test still finds it alive.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "basis/fernzugang.h"
#include "basis/kanal.h"

namespace vyn::test {

struct Beobachtung {
  std::mutex sperre;
  std::vector<Fernzugang::Zustand> berichte;
  std::vector<std::unique_ptr<Kanal>> eingaenge;

  std::vector<Fernzugang::Zustand> alleBerichte() {
    std::scoped_lock lock(sperre);
    return berichte;
  }
  std::size_t anzahlEingaenge() {
    std::scoped_lock lock(sperre);
    return eingaenge.size();
  }
};

}  // namespace vyn::test
