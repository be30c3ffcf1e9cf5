#include "dienst/tasten.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "basis/tastencodes.h"
#include "plattform/test/test_eingabe.h"

namespace vyn {
namespace {

// On a German host every helper key lands where a German Windows keyboard has it: the table of the
// earlier German-only host, key for key, and nothing beyond it.
TEST(Tasten, AGermanHostGetsTheGermanWindowsTable) {
  const std::map<int, std::string> deutsch = {
      {8, "BKSP"},   {9, "TAB"},    {13, "RTRN"},  {20, "CAPS"},  {27, "ESC"},   {32, "SPCE"},  {33, "PGUP"},
      {34, "PGDN"},  {35, "END"},   {36, "HOME"},  {37, "LEFT"},  {38, "UP"},    {39, "RGHT"},  {40, "DOWN"},
      {45, "INS"},   {46, "DELE"},  {48, "AE10"},  {49, "AE01"},  {50, "AE02"},  {51, "AE03"},  {52, "AE04"},
      {53, "AE05"},  {54, "AE06"},  {55, "AE07"},  {56, "AE08"},  {57, "AE09"},  {96, "KP0"},   {97, "KP1"},
      {98, "KP2"},   {99, "KP3"},   {100, "KP4"},  {101, "KP5"},  {102, "KP6"},  {103, "KP7"},  {104, "KP8"},
      {105, "KP9"},  {106, "KPMU"}, {107, "KPAD"}, {109, "KPSU"}, {110, "KPDL"}, {111, "KPDV"}, {112, "FK01"},
      {113, "FK02"}, {114, "FK03"}, {115, "FK04"}, {116, "FK05"}, {117, "FK06"}, {118, "FK07"}, {119, "FK08"},
      {120, "FK09"}, {121, "FK10"}, {122, "FK11"}, {123, "FK12"}, {173, "MUTE"}, {174, "VOL-"}, {175, "VOL+"},
      // ü + , - . # ö ß ^ ´ ä <
      {186, "AD11"}, {187, "AD12"}, {188, "AB08"}, {189, "AB10"}, {190, "AB09"}, {191, "BKSL"}, {192, "AC10"},
      {219, "AE11"}, {220, "TLDE"}, {221, "AE12"}, {222, "AC11"}, {226, "LSGT"},
      {'A', "AC01"}, {'B', "AB05"}, {'C', "AB03"}, {'D', "AC03"}, {'E', "AD03"}, {'F', "AC04"}, {'G', "AC05"},
      {'H', "AC06"}, {'I', "AD08"}, {'J', "AC07"}, {'K', "AC08"}, {'L', "AC09"}, {'M', "AB07"}, {'N', "AB06"},
      {'O', "AD09"}, {'P', "AD10"}, {'Q', "AD01"}, {'R', "AD04"}, {'S', "AC02"}, {'T', "AD05"}, {'U', "AD07"},
      {'V', "AB04"}, {'W', "AD02"}, {'X', "AB02"}, {'Y', "AB01"}, {'Z', "AD06"},
  };
  const auto tabelle = Tasten::mac(deutscheTestbelegung());
  const std::map<int, std::string> geordnet(tabelle.begin(), tabelle.end());
  EXPECT_EQ(geordnet, deutsch);
  for (const auto& [vk, name] : tabelle) EXPECT_FALSE(Tasten::flagge(vk)) << vk << " is a modifier";
}

// What the viewer reports for a key, the host turns back into that key; keys the layout leaves without
// a rule still get a code of their own, and keys it does not have get none.
TEST(Tasten, TheViewersCodesComeBackToTheirKeys) {
  auto b = deutscheTestbelegung();
  // Keys no rule knows: a character that is nobody's, a second "ß", a key without a character.
  b.tasten.push_back({"AC12", 0, U'¤', false});
  b.tasten.push_back({"AB11", 0, U'ß', false});
  b.tasten.push_back({"AE13", 0, 0, false});
  const auto tabelle = Tasten::mac(b);
  const auto codes = Tastencodes::nachName(b);
  std::set<std::string> namen;
  for (const auto& [vk, name] : tabelle) {
    EXPECT_EQ(codes.at(name), vk) << name;
    EXPECT_TRUE(namen.insert(name).second) << "two codes on " << name;
  }
  for (const char* name : {"AC12", "AB11", "AE13"}) EXPECT_TRUE(namen.count(name)) << name;
  EXPECT_EQ(codes.at("RALT"), 165);
  EXPECT_EQ(codes.at("LFSH"), 16);
  EXPECT_EQ(codes.at("PRSC"), 44);
  EXPECT_FALSE(tabelle.count(44)) << "Print has no place in the host's table";
  EXPECT_FALSE(codes.count("FK20")) << "a key the layout does not have";
  // Without the third level the right Alt key is a plain Alt key.
  for (auto& t : b.tasten) t.dritteEbene = false;
  EXPECT_EQ(Tastencodes::nachName(b).at("RALT"), 18);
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
