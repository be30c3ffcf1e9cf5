// A keep-awake hold that only counts, for tests; it can be told to fail. Main thread.
#pragma once

#include <string>

#include "plattform/wachhalter.h"

namespace vyn {

class TestWachhalter final : public Wachhalter {
 public:
  bool nehmen(const std::string& grund) override {
    ++versuche;
    if (!gelingt) return false;
    ++genommen;
    gehalten = true;
    letzterGrund = grund;
    return true;
  }
  void freigeben() override {
    ++freigegeben;
    gehalten = false;
  }

  bool gelingt = true;
  bool gehalten = false;
  int versuche = 0;
  int genommen = 0;
  int freigegeben = 0;
  std::string letzterGrund;
};

}  // namespace vyn
