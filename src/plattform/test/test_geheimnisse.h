// A secret store in memory for tests that need the store's failures, which a real Secret Service
// cannot be made to give on demand: each kind of operation can be told to answer with a given failure.
// Any thread may call it.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "plattform/geheimnisse.h"

namespace vyn {

class TestGeheimnisse final : public Geheimnisse {
 public:
  Gelesen lesen(const std::string& dienst, const std::string& konto) override;
  Antwort schreiben(const std::string& dienst, const std::string& konto, std::string_view wert,
                    const std::string& etikett) override;
  Antwort loeschen(const std::string& dienst, const std::string& konto) override;

  // Nothing: the operation works on the map again.
  void lesenErzwingen(std::optional<Antwort> antwort);
  void schreibenErzwingen(std::optional<Antwort> antwort);
  void loeschenErzwingen(std::optional<Antwort> antwort);

  // What the map holds, bypassing the forced answers: {value, label}.
  std::optional<std::pair<std::string, std::string>> eintrag(const std::string& dienst, const std::string& konto) const;

 private:
  mutable std::mutex sperre_;
  std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>> eintraege_;
  std::optional<Antwort> lesen_, schreiben_, loeschen_;
};

}  // namespace vyn
