#include "basis/tastencodes.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>

namespace vyn {

namespace {

struct FesteTaste {
  std::string_view name;
  int vk;
  Tastencodes::Art art;
};

using Art = Tastencodes::Art;

// Keys that mean the same on every layout, by position. The right Alt key is decided by the layout.
constexpr FesteTaste tastencodesFeste[] = {
    {"BKSP", 8, Art::taste},    {"TAB", 9, Art::taste},     {"RTRN", 13, Art::taste},   {"KPEN", 13, Art::taste},
    {"CAPS", 20, Art::taste},   {"ESC", 27, Art::taste},    {"SPCE", 32, Art::taste},   {"PGUP", 33, Art::taste},
    {"PGDN", 34, Art::taste},   {"END", 35, Art::taste},    {"HOME", 36, Art::taste},   {"LEFT", 37, Art::taste},
    {"UP", 38, Art::taste},     {"RGHT", 39, Art::taste},   {"DOWN", 40, Art::taste},   {"INS", 45, Art::taste},
    {"DELE", 46, Art::taste},   {"KP0", 96, Art::taste},    {"KP1", 97, Art::taste},    {"KP2", 98, Art::taste},
    {"KP3", 99, Art::taste},    {"KP4", 100, Art::taste},   {"KP5", 101, Art::taste},   {"KP6", 102, Art::taste},
    {"KP7", 103, Art::taste},   {"KP8", 104, Art::taste},   {"KP9", 105, Art::taste},   {"KPMU", 106, Art::taste},
    {"KPAD", 107, Art::taste},  {"KPSU", 109, Art::taste},  {"KPDL", 110, Art::taste},  {"KPDV", 111, Art::taste},
    {"FK01", 112, Art::taste},  {"FK02", 113, Art::taste},  {"FK03", 114, Art::taste},  {"FK04", 115, Art::taste},
    {"FK05", 116, Art::taste},  {"FK06", 117, Art::taste},  {"FK07", 118, Art::taste},  {"FK08", 119, Art::taste},
    {"FK09", 120, Art::taste},  {"FK10", 121, Art::taste},  {"FK11", 122, Art::taste},  {"FK12", 123, Art::taste},
    {"MUTE", 173, Art::taste},  {"VOL-", 174, Art::taste},  {"VOL+", 175, Art::taste},
    {"LFSH", 16, Art::modifikator}, {"RTSH", 16, Art::modifikator}, {"LCTL", 17, Art::modifikator},
    {"RCTL", 17, Art::modifikator}, {"LALT", 18, Art::modifikator}, {"LWIN", 91, Art::modifikator},
    {"RWIN", 92, Art::modifikator},
    {"PRSC", 44, Art::sonst},   {"PAUS", 19, Art::sonst},   {"NMLK", 144, Art::sonst},  {"SCLK", 145, Art::sonst},
    {"COMP", 93, Art::sonst},   {"MENU", 93, Art::sonst},   {"FK13", 124, Art::sonst},  {"FK14", 125, Art::sonst},
    {"FK15", 126, Art::sonst},  {"FK16", 127, Art::sonst},  {"FK17", 128, Art::sonst},  {"FK18", 129, Art::sonst},
    {"FK19", 130, Art::sonst},  {"FK20", 131, Art::sonst},  {"FK21", 132, Art::sonst},  {"FK22", 133, Art::sonst},
    {"FK23", 134, Art::sonst},  {"FK24", 135, Art::sonst},
};

// The digit row, whatever it carries on its own (AZERTY gives "&" there; Windows still says "1").
constexpr std::pair<std::string_view, int> tastencodesZiffern[] = {
    {"AE01", '1'}, {"AE02", '2'}, {"AE03", '3'}, {"AE04", '4'}, {"AE05", '5'},
    {"AE06", '6'}, {"AE07", '7'}, {"AE08", '8'}, {"AE09", '9'}, {"AE10", '0'},
};

// The keys that carry characters besides the digit row, in the order codes are handed out: where two
// keys would get the same code, the earlier one keeps it. Each with its code on a US keyboard.
constexpr std::pair<std::string_view, int> tastencodesZeichentasten[] = {
    {"TLDE", 192}, {"AE11", 189}, {"AE12", 187},
    {"AD01", 'Q'}, {"AD02", 'W'}, {"AD03", 'E'}, {"AD04", 'R'}, {"AD05", 'T'}, {"AD06", 'Y'},
    {"AD07", 'U'}, {"AD08", 'I'}, {"AD09", 'O'}, {"AD10", 'P'}, {"AD11", 219}, {"AD12", 221},
    {"AC01", 'A'}, {"AC02", 'S'}, {"AC03", 'D'}, {"AC04", 'F'}, {"AC05", 'G'}, {"AC06", 'H'},
    {"AC07", 'J'}, {"AC08", 'K'}, {"AC09", 'L'}, {"AC10", 186}, {"AC11", 222},
    {"AB01", 'Z'}, {"AB02", 'X'}, {"AB03", 'C'}, {"AB04", 'V'}, {"AB05", 'B'}, {"AB06", 'N'},
    {"AB07", 'M'}, {"AB08", 188}, {"AB09", 190}, {"AB10", 191},
    {"BKSL", 220}, {"LSGT", 226}, {"AC12", 0},   {"AB11", 0},   {"AE13", 0},
};

// The keys between the letters by the character they give on their own, as Windows codes them on the
// US and on the German layout.
constexpr std::pair<char32_t, int> tastencodesNachZeichen[] = {
    {U';', 186}, {U'=', 187}, {U',', 188}, {U'-', 189}, {U'.', 190}, {U'/', 191}, {U'`', 192},
    {U'[', 219}, {U'\\', 220}, {U']', 221}, {U'\'', 222},
    {U'ü', 186}, {U'+', 187}, {U'#', 191}, {U'ö', 192}, {U'ß', 219}, {U'^', 220}, {U'´', 221},
    {U'ä', 222}, {U'<', 226},
};

// Codes Windows leaves to keyboard makers, for keys no rule above gives one.
constexpr int tastencodesReserve[] = {223, 225, 227, 228, 230, 233, 234, 235, 236, 237, 238, 239, 240, 241, 242, 243, 244, 245};

const Tastenbelegung::Taste* tastencodesSuchen(const Tastenbelegung& b, std::string_view name) {
  for (const auto& t : b.tasten) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

std::optional<int> tastencodesBuchstabe(char32_t c) {
  if (c >= U'a' && c <= U'z') return static_cast<int>(c - U'a' + 'A');
  if (c >= U'A' && c <= U'Z') return static_cast<int>(c);
  return std::nullopt;
}

}  // namespace

std::vector<Tastencodes::Eintrag> Tastencodes::alle(const Tastenbelegung& belegung) {
  std::vector<Eintrag> ergebnis;
  for (const auto& f : tastencodesFeste) {
    if (tastencodesSuchen(belegung, f.name)) ergebnis.push_back({std::string(f.name), f.vk, f.art});
  }
  // AltGr stays the right Alt key of the layout's third level, so the host's layout reaches the same
  // level; a right Alt key without one is a plain Alt key.
  if (const auto* ralt = tastencodesSuchen(belegung, "RALT")) {
    ergebnis.push_back({"RALT", ralt->dritteEbene ? 165 : 18, Art::modifikator});
  }
  for (const auto& [name, vk] : tastencodesZiffern) {
    if (tastencodesSuchen(belegung, name)) ergebnis.push_back({std::string(name), vk, Art::taste});
  }

  // The character keys in three rounds: letters, then characters, then places; each code once.
  std::set<int> vergeben;
  struct Offen {
    std::string_view name;
    int usCode;
    char32_t zeichen;
  };
  std::vector<Offen> offen;
  for (const auto& [name, usCode] : tastencodesZeichentasten) {
    if (const auto* t = tastencodesSuchen(belegung, name)) offen.push_back({name, usCode, t->zeichen});
  }
  const auto zuteilen = [&](std::string_view name, int vk) {
    vergeben.insert(vk);
    ergebnis.push_back({std::string(name), vk, Art::taste});
  };
  const auto runde = [&](auto code) {
    std::vector<Offen> rest;
    for (const auto& o : offen) {
      const std::optional<int> vk = code(o);
      if (vk && !vergeben.count(*vk)) {
        zuteilen(o.name, *vk);
      } else {
        rest.push_back(o);
      }
    }
    offen = std::move(rest);
  };
  runde([](const Offen& o) { return tastencodesBuchstabe(o.zeichen); });
  runde([](const Offen& o) -> std::optional<int> {
    for (const auto& [c, vk] : tastencodesNachZeichen) {
      if (c == o.zeichen) return vk;
    }
    return std::nullopt;
  });
  runde([](const Offen& o) -> std::optional<int> {
    if (o.usCode == 0) return std::nullopt;
    return o.usCode;
  });
  for (const auto& o : offen) {
    const auto frei = std::find_if(std::begin(tastencodesReserve), std::end(tastencodesReserve),
                                   [&](int vk) { return !vergeben.count(vk); });
    if (frei != std::end(tastencodesReserve)) zuteilen(o.name, *frei);
  }
  return ergebnis;
}

std::unordered_map<std::string, int> Tastencodes::nachName(const Tastenbelegung& belegung) {
  std::unordered_map<std::string, int> tabelle;
  for (auto& e : alle(belegung)) tabelle.emplace(std::move(e.name), e.vk);
  return tabelle;
}

}  // namespace vyn
