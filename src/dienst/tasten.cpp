#include "dienst/tasten.h"

#include <utility>

#include "basis/tastencodes.h"

namespace vyn {

namespace {

constexpr std::pair<int, Eingeber::Flaggen> modifikatoren[] = {
    {16, Eingeber::umschalt}, {160, Eingeber::umschalt}, {161, Eingeber::umschalt},
    {17, Eingeber::befehl},   {162, Eingeber::befehl},   {163, Eingeber::befehl},
    {18, Eingeber::wahl},     {164, Eingeber::wahl},     {165, Eingeber::wahlRechts},
    {91, Eingeber::control},  {92, Eingeber::control},
};

}  // namespace

std::unordered_map<int, std::string> Tasten::mac(const Tastenbelegung& belegung) {
  std::unordered_map<int, std::string> tabelle;
  // First come keeps a code: the main Enter key before the keypad's.
  for (auto& e : Tastencodes::alle(belegung)) {
    if (e.art == Tastencodes::Art::taste) tabelle.emplace(e.vk, std::move(e.name));
  }
  return tabelle;
}

std::optional<Eingeber::Flaggen> Tasten::flagge(int vk) {
  for (const auto& [code, flagge] : modifikatoren) {
    if (code == vk) return flagge;
  }
  return std::nullopt;
}

}  // namespace vyn
