#include "dienst/tasten.h"

#include <gtest/gtest.h>

#include <set>

namespace vyn {
namespace {

TEST(Tasten, EveryKeyHasAPositionOfItsOwn) {
  const auto& tabelle = Tasten::mac();
  EXPECT_EQ(tabelle.size(), 68u + 26u);
  std::set<std::string_view> namen;
  for (const auto& [vk, name] : tabelle) {
    EXPECT_TRUE(namen.insert(name).second) << "two codes on " << name;
    EXPECT_FALSE(Tasten::flagge(vk)) << vk << " is a modifier";
  }
}

TEST(Tasten, ModifiersMapToTheHostsFlags) {
  const std::pair<int, std::optional<Eingeber::Flaggen>> faelle[] = {
      {16, Eingeber::umschalt}, {160, Eingeber::umschalt}, {161, Eingeber::umschalt}, {17, Eingeber::befehl},
      {162, Eingeber::befehl},  {163, Eingeber::befehl},   {18, Eingeber::wahl},      {164, Eingeber::wahl},
      {165, Eingeber::wahlRechts}, {91, Eingeber::control},   {92, Eingeber::control},   {93, std::nullopt},
      {20, std::nullopt},       {65, std::nullopt},
  };
  for (auto [vk, flagge] : faelle) EXPECT_EQ(Tasten::flagge(vk), flagge) << vk;
}

}  // namespace
}  // namespace vyn
