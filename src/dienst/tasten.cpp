#include "dienst/tasten.h"

#include <utility>

namespace vyn {

namespace {

constexpr std::pair<int, std::string_view> tastenPaare[] = {
    {8, "BKSP"},   {9, "TAB"},    {13, "RTRN"},  {20, "CAPS"},  {27, "ESC"},   {32, "SPCE"},
    {33, "PGUP"},  {34, "PGDN"},  {35, "END"},   {36, "HOME"},  {37, "LEFT"},  {38, "UP"},
    {39, "RGHT"},  {40, "DOWN"},  {45, "INS"},   {46, "DELE"},
    // Digits 0 to 9.
    {48, "AE10"},  {49, "AE01"},  {50, "AE02"},  {51, "AE03"},  {52, "AE04"},  {53, "AE05"},
    {54, "AE06"},  {55, "AE07"},  {56, "AE08"},  {57, "AE09"},
    // Keypad 0 to 9, then multiply, add, subtract, decimal, divide.
    {96, "KP0"},   {97, "KP1"},   {98, "KP2"},   {99, "KP3"},   {100, "KP4"},  {101, "KP5"},
    {102, "KP6"},  {103, "KP7"},  {104, "KP8"},  {105, "KP9"},  {106, "KPMU"}, {107, "KPAD"},
    {109, "KPSU"}, {110, "KPDL"}, {111, "KPDV"},
    // F1 to F12.
    {112, "FK01"}, {113, "FK02"}, {114, "FK03"}, {115, "FK04"}, {116, "FK05"}, {117, "FK06"},
    {118, "FK07"}, {119, "FK08"}, {120, "FK09"}, {121, "FK10"}, {122, "FK11"}, {123, "FK12"},
    // Mute, volume down, volume up.
    {173, "MUTE"}, {174, "VOL-"}, {175, "VOL+"},
    // ü + , - . # ö ß ^ ´ ä < on a German keyboard.
    {186, "AD11"}, {187, "AD12"}, {188, "AB08"}, {189, "AB10"}, {190, "AB09"}, {191, "BKSL"},
    {192, "AC10"}, {219, "AE11"}, {220, "TLDE"}, {221, "AE12"}, {222, "AC11"}, {226, "LSGT"},
};

// A to Z; the key code of a letter is the code of its capital.
constexpr std::string_view buchstaben[26] = {
    "AC01", "AB05", "AB03", "AC03", "AD03", "AC04", "AC05", "AC06", "AD08", "AC07", "AC08", "AC09", "AB07",
    "AB06", "AD09", "AD10", "AD01", "AD04", "AC02", "AD05", "AD07", "AB04", "AD02", "AB02", "AB01", "AD06",
};

constexpr std::pair<int, Eingeber::Flaggen> modifikatoren[] = {
    {16, Eingeber::umschalt}, {160, Eingeber::umschalt}, {161, Eingeber::umschalt},
    {17, Eingeber::befehl},   {162, Eingeber::befehl},   {163, Eingeber::befehl},
    {18, Eingeber::wahl},     {164, Eingeber::wahl},     {165, Eingeber::wahlRechts},
    {91, Eingeber::control},  {92, Eingeber::control},
};

}  // namespace

const std::unordered_map<int, std::string_view>& Tasten::mac() {
  static const auto tabelle = [] {
    std::unordered_map<int, std::string_view> t(std::begin(tastenPaare), std::end(tastenPaare));
    for (int i = 0; i < 26; ++i) t.emplace('A' + i, buchstaben[i]);
    return t;
  }();
  return tabelle;
}

std::optional<Eingeber::Flaggen> Tasten::flagge(int vk) {
  for (const auto& [code, flagge] : modifikatoren) {
    if (code == vk) return flagge;
  }
  return std::nullopt;
}

}  // namespace vyn
