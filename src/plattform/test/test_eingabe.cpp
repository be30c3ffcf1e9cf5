#include "plattform/test/test_eingabe.h"

namespace vyn {

void AufzeichnenderEingeber::maus(Maus art, Punkt ort, int klickZahl) {
  std::scoped_lock lock(sperre_);
  Ereignis e;
  e.art = Ereignis::Art::maus;
  e.maus = art;
  e.ort = ort;
  e.klickZahl = klickZahl;
  e.flaggen = flaggen_;
  ereignisse_.push_back(std::move(e));
  zeiger_ = ort;
}

void AufzeichnenderEingeber::rad(int rasten) {
  std::scoped_lock lock(sperre_);
  Ereignis e;
  e.art = Ereignis::Art::rad;
  e.rasten = rasten;
  e.flaggen = flaggen_;
  ereignisse_.push_back(std::move(e));
}

void AufzeichnenderEingeber::taste(std::string_view name, bool runter) {
  std::scoped_lock lock(sperre_);
  Ereignis e;
  e.art = Ereignis::Art::taste;
  e.taste = std::string(name);
  e.runter = runter;
  e.flaggen = flaggen_;
  ereignisse_.push_back(std::move(e));
}

void AufzeichnenderEingeber::flaggen(Flaggen flaggen) {
  std::scoped_lock lock(sperre_);
  flaggen_ = flaggen;
}

std::optional<Eingeber::Punkt> AufzeichnenderEingeber::zeiger() {
  std::scoped_lock lock(sperre_);
  return zeiger_;
}

std::uint64_t AufzeichnenderEingeber::anordnungsStand() {
  std::scoped_lock lock(sperre_);
  return stand_;
}

std::vector<AufzeichnenderEingeber::Ereignis> AufzeichnenderEingeber::ereignisse() const {
  std::scoped_lock lock(sperre_);
  return ereignisse_;
}

void AufzeichnenderEingeber::leeren() {
  std::scoped_lock lock(sperre_);
  ereignisse_.clear();
}

Eingeber::Flaggen AufzeichnenderEingeber::aktuelleFlaggen() const {
  std::scoped_lock lock(sperre_);
  return flaggen_;
}

void AufzeichnenderEingeber::zeigerSetzen(Punkt ort) {
  std::scoped_lock lock(sperre_);
  zeiger_ = ort;
}

void AufzeichnenderEingeber::anordnungAendern() {
  std::scoped_lock lock(sperre_);
  ++stand_;
}

bool TestZeigerWache::starten(Meldung bewegt) {
  std::scoped_lock lock(sperre_);
  if (!moeglich_) return false;
  if (laeuft_) return true;
  laeuft_ = true;
  ++starts_;
  bewegt_ = std::move(bewegt);
  return true;
}

void TestZeigerWache::stoppen() {
  std::scoped_lock lock(sperre_);
  laeuft_ = false;
  bewegt_ = nullptr;
}

bool TestZeigerWache::laeuft() const {
  std::scoped_lock lock(sperre_);
  return laeuft_;
}

void TestZeigerWache::bewegen() {
  Meldung bewegt;
  {
    std::scoped_lock lock(sperre_);
    if (!laeuft_) return;
    bewegt = bewegt_;
  }
  bewegt();
}

int TestZeigerWache::starts() const {
  std::scoped_lock lock(sperre_);
  return starts_;
}

}  // namespace vyn
