// Records the notices shown, for tests.
#pragma once

#include <vector>

#include "plattform/hinweisflaeche.h"

namespace vyn {

class TestHinweisflaeche final : public Hinweisflaeche {
 public:
  void zeigen(HinweisInhalt inhalt) override { gezeigt.push_back(std::move(inhalt)); }
  void schliessen() override { ++geschlossen; }

  std::vector<HinweisInhalt> gezeigt;
  int geschlossen = 0;
};

}  // namespace vyn
