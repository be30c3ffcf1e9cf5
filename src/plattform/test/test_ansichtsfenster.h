// Records the pictures a view shows and plays the user: fires actions and the window's appearance.
// Main thread.
#pragma once

#include <vector>

#include "plattform/ansichtsfenster.h"

namespace vyn {

class TestAnsichtsfenster final : public Ansichtsfenster {
 public:
  void bild(const Fensterbild& b, bool ganz) override {
    bilder.push_back(b);
    ganzNeu.push_back(ganz);
  }
  void vorholen() override {
    ++vorgeholt;
    const bool warVersteckt = !sichtbar_;
    sichtbar_ = true;
    if (warVersteckt && beiErscheinen) beiErscheinen();
  }
  void verkleinern() override { ++verkleinert; }
  bool sichtbar() const override { return sichtbar_; }

  void klicken(const Aktion& aktion) {
    if (beiAktion) beiAktion(aktion);
  }
  void schliessen() { sichtbar_ = false; }
  const Fensterbild& letztes() const { return bilder.back(); }

  std::vector<Fensterbild> bilder;
  std::vector<bool> ganzNeu;
  int vorgeholt = 0;
  int verkleinert = 0;

 private:
  bool sichtbar_ = false;
};

}  // namespace vyn
