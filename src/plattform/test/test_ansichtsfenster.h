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
    verkleinert_ = false;
    const bool warVersteckt = !sichtbar_;
    sichtbar_ = true;
    if (warVersteckt && beiErscheinen) beiErscheinen();
  }
  void verkleinern() override {
    ++verkleinerungen;
    verkleinert_ = sichtbar_;
  }
  bool sichtbar() const override { return sichtbar_; }
  bool verkleinert() const override { return verkleinert_; }
  void* einheimisch() const override { return nullptr; }

  void klicken(const Aktion& aktion) {
    if (beiAktion) beiAktion(aktion);
  }
  void schliessen() {
    sichtbar_ = false;
    verkleinert_ = false;
  }
  const Fensterbild& letztes() const { return bilder.back(); }

  std::vector<Fensterbild> bilder;
  std::vector<bool> ganzNeu;
  int vorgeholt = 0;
  int verkleinerungen = 0;

 private:
  bool sichtbar_ = false;
  bool verkleinert_ = false;
};

}  // namespace vyn
