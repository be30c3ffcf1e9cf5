#include "plattform/test/test_eingabe.h"

#include <string>
#include <string_view>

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

std::shared_ptr<const Tastenbelegung> AufzeichnenderEingeber::belegung() {
  std::scoped_lock lock(sperre_);
  if (!belegung_) belegung_ = std::make_shared<const Tastenbelegung>(deutscheTestbelegung());
  return belegung_;
}

void AufzeichnenderEingeber::belegungSetzen(Tastenbelegung belegung) {
  std::scoped_lock lock(sperre_);
  belegung_ = std::make_shared<const Tastenbelegung>(std::move(belegung));
}

Tastenbelegung deutscheTestbelegung() {
  Tastenbelegung b;
  const auto reihe = [&](const char* anfang, int erste, std::u32string_view zeichen) {
    for (std::size_t i = 0; i < zeichen.size(); ++i) {
      const int nr = erste + static_cast<int>(i);
      b.tasten.push_back({anfang + std::string(nr < 10 ? "0" : "") + std::to_string(nr), 0, zeichen[i], false});
    }
  };
  b.tasten.push_back({"TLDE", 0, U'^', false});
  reihe("AE", 1, U"1234567890ß´");
  reihe("AD", 1, U"qwertzuiopü+");
  reihe("AC", 1, U"asdfghjklöä");
  reihe("AB", 1, U"yxcvbnm,.-");
  b.tasten.push_back({"BKSL", 0, U'#', false});
  b.tasten.push_back({"LSGT", 0, U'<', false});
  b.tasten.push_back({"RALT", 0, 0, true});
  for (const char* name : {"BKSP", "TAB",  "RTRN", "KPEN", "CAPS", "ESC",  "SPCE", "PGUP", "PGDN", "END",  "HOME",
                           "LEFT", "UP",   "RGHT", "DOWN", "INS",  "DELE", "KP0",  "KP1",  "KP2",  "KP3",  "KP4",
                           "KP5",  "KP6",  "KP7",  "KP8",  "KP9",  "KPMU", "KPAD", "KPSU", "KPDL", "KPDV", "FK01",
                           "FK02", "FK03", "FK04", "FK05", "FK06", "FK07", "FK08", "FK09", "FK10", "FK11", "FK12",
                           "MUTE", "VOL-", "VOL+", "LFSH", "RTSH", "LCTL", "RCTL", "LALT", "LWIN", "RWIN", "PRSC",
                           "PAUS", "NMLK", "SCLK", "COMP"}) {
    b.tasten.push_back({name, 0, 0, false});
  }
  return b;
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
