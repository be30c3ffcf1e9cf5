#include "plattform/test/test_geheimnisse.h"

namespace vyn {

Geheimnisse::Gelesen TestGeheimnisse::lesen(const std::string& dienst, const std::string& konto) {
  std::scoped_lock lock(sperre_);
  if (lesen_) return {*lesen_, {}};
  auto it = eintraege_.find({dienst, konto});
  if (it == eintraege_.end()) return {Antwort::fehlt, {}};
  return {Antwort::ok, it->second.first};
}

Geheimnisse::Antwort TestGeheimnisse::schreiben(const std::string& dienst, const std::string& konto,
                                                std::string_view wert, const std::string& etikett) {
  std::scoped_lock lock(sperre_);
  if (schreiben_) return *schreiben_;
  eintraege_[{dienst, konto}] = {std::string(wert), etikett};
  return Antwort::ok;
}

Geheimnisse::Antwort TestGeheimnisse::loeschen(const std::string& dienst, const std::string& konto) {
  std::scoped_lock lock(sperre_);
  if (loeschen_) return *loeschen_;
  return eintraege_.erase({dienst, konto}) > 0 ? Antwort::ok : Antwort::fehlt;
}

void TestGeheimnisse::lesenErzwingen(std::optional<Antwort> antwort) {
  std::scoped_lock lock(sperre_);
  lesen_ = antwort;
}

void TestGeheimnisse::schreibenErzwingen(std::optional<Antwort> antwort) {
  std::scoped_lock lock(sperre_);
  schreiben_ = antwort;
}

void TestGeheimnisse::loeschenErzwingen(std::optional<Antwort> antwort) {
  std::scoped_lock lock(sperre_);
  loeschen_ = antwort;
}

std::optional<std::pair<std::string, std::string>> TestGeheimnisse::eintrag(const std::string& dienst,
                                                                            const std::string& konto) const {
  std::scoped_lock lock(sperre_);
  auto it = eintraege_.find({dienst, konto});
  if (it == eintraege_.end()) return std::nullopt;
  return it->second;
}

}  // namespace vyn
