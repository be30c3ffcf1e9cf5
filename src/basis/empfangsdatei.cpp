#include "basis/empfangsdatei.h"

#include <algorithm>
#include <array>

namespace vyn {

namespace {

// " (" + the ten digits of the largest int + ")": the room a counter may take.
constexpr std::size_t zusatzGrenze = 13;
// Beyond this many taken names the folder is treated as unusable rather than searched on.
constexpr int versuche = 100'000;

constexpr std::array<std::string_view, 1> hostUnbrauchbar{""};
constexpr std::array<std::string_view, 3> betrachterUnbrauchbar{"", ".", ".."};

}  // namespace

const Empfangsdatei::Regeln& Empfangsdatei::hostRegeln() {
  static const Regeln regeln{"/", "/:", hostUnbrauchbar, "Datei"};
  return regeln;
}

const Empfangsdatei::Regeln& Empfangsdatei::betrachterRegeln() {
  static const Regeln regeln{"/\\", ":", betrachterUnbrauchbar, "datei", "."};
  return regeln;
}

std::string Empfangsdatei::bereinigen(std::string_view angekuendigt, const Regeln& regeln) {
  std::string name(angekuendigt);
  // No file name can hold a NUL; the system would end the name there.
  std::replace(name.begin(), name.end(), '\0', '_');
  while (!name.empty() && regeln.trenner.find(name.back()) != std::string_view::npos) name.pop_back();
  if (const auto stelle = name.find_last_of(regeln.trenner); stelle != std::string::npos) name.erase(0, stelle + 1);
  for (char& c : name) {
    if (regeln.ersetzen.find(c) != std::string_view::npos) c = '_';
  }
  if (std::find(regeln.unbrauchbar.begin(), regeln.unbrauchbar.end(), name) != regeln.unbrauchbar.end()) {
    name = regeln.ersatz;
  }
  if (!name.empty() && regeln.vorn.find(name.front()) != std::string_view::npos) name.front() = '_';
  return name;
}

std::string Empfangsdatei::kandidat(std::string_view name, int n) {
  std::string_view stamm = name;
  std::string_view endung;
  // A leading dot names a hidden file, a trailing one ends no extension.
  if (const auto punkt = name.rfind('.'); punkt != std::string_view::npos && punkt > 0 && punkt + 1 < name.size()) {
    stamm = name.substr(0, punkt);
    endung = name.substr(punkt);
  }
  // An extension that would leave no room for the stem and a counter is part of the stem.
  if (endung.size() + zusatzGrenze + 1 > namensGrenze) {
    stamm = name;
    endung = {};
  }
  const std::string zusatz = n > 1 ? " (" + std::to_string(n) + ")" : "";
  const std::size_t platz = namensGrenze - zusatz.size() - endung.size();
  if (stamm.size() > platz) {
    std::size_t schnitt = platz;
    // Back to the first byte of a character, so no character is cut in half.
    while (schnitt > 0 && (static_cast<unsigned char>(stamm[schnitt]) & 0xC0) == 0x80) --schnitt;
    // Not UTF-8 at all: any byte will do.
    if (schnitt == 0) schnitt = platz;
    stamm = stamm.substr(0, schnitt);
  }
  return std::string(stamm) + zusatz + std::string(endung);
}

std::optional<Empfangsdatei> Empfangsdatei::anlegen(const std::filesystem::path& ordner, std::string_view angekuendigt,
                                                    const Regeln& regeln) {
  const auto name = bereinigen(angekuendigt, regeln);
  for (int n = 1; n <= versuche; ++n) {
    Empfangsdatei datei;
    datei.pfad = ordner / kandidat(name, n);
    switch (Dateigriff::anlegen(datei.pfad, datei.griff)) {
      case Dateigriff::Anlage::neu:
        return datei;
      case Dateigriff::Anlage::schonDa:
        continue;
      case Dateigriff::Anlage::fehler:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace vyn
