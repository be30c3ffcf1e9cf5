#include "basis/rechner.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <vector>

#include "plattform/datei.h"

namespace vyn {

namespace {

bool leerzeichen(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string beschnitten(std::string_view text) {
  while (!text.empty() && leerzeichen(text.front())) text.remove_prefix(1);
  while (!text.empty() && leerzeichen(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// The password database entry of the user running this process, with the buffer its fields live in.
struct Eintrag {
  passwd feld{};
  std::vector<char> puffer;
  bool gefunden = false;
};

Eintrag eigenerEintrag() {
  Eintrag eintrag;
  const long groesse = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  eintrag.puffer.resize(groesse > 0 ? static_cast<std::size_t>(groesse) : 16384);
  passwd* ergebnis = nullptr;
  ::getpwuid_r(::geteuid(), &eintrag.feld, eintrag.puffer.data(), eintrag.puffer.size(), &ergebnis);
  eintrag.gefunden = ergebnis != nullptr;
  return eintrag;
}

}  // namespace

std::string Rechner::name() { return name("/etc/machine-info"); }

std::string Rechner::name(const std::filesystem::path& maschinenInfo) {
  if (auto inhalt = ganzLesen(maschinenInfo)) {
    if (auto schoen = schoenerName(*inhalt)) return *schoen;
  }
  std::array<char, HOST_NAME_MAX + 1> puffer{};
  if (::gethostname(puffer.data(), puffer.size() - 1) == 0) {
    auto host = beschnitten(puffer.data());
    if (!host.empty()) return host;
  }
  return ersatzName;
}

std::optional<std::string> Rechner::schoenerName(std::string_view text) {
  enum class Art { frei, einfach, doppelt };
  std::optional<std::string> ergebnis;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && leerzeichen(text[i])) ++i;
    if (i >= text.size()) break;
    const auto zeilenende = [&] {
      while (i < text.size() && text[i] != '\n') ++i;
    };
    if (text[i] == '#' || text[i] == ';') {
      zeilenende();
      continue;
    }
    const auto gleich = text.find_first_of("=\n", i);
    if (gleich == std::string_view::npos || text[gleich] != '=') {
      zeilenende();
      continue;
    }
    const auto schluessel = beschnitten(text.substr(i, gleich - i));
    i = gleich + 1;
    // The value runs to the first line break outside quotes, the shell's way.
    std::string wert;
    Art art = Art::frei;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (art == Art::frei && c == '\n') break;
      if (art == Art::einfach) {
        if (c == '\'') art = Art::frei;
        else wert += c;
      } else if (c == '\\' && i + 1 < text.size()) {
        const char naechstes = text[i + 1];
        if (naechstes == '\n') {
          ++i;  // a line continuation
        } else if (art == Art::frei || std::string_view("\"\\`$").find(naechstes) != std::string_view::npos) {
          wert += naechstes;
          ++i;
        } else {
          wert += c;
        }
      } else if (c == '"') {
        art = art == Art::doppelt ? Art::frei : Art::doppelt;
      } else if (c == '\'' && art == Art::frei) {
        art = Art::einfach;
      } else {
        wert += c;
      }
    }
    if (schluessel == "PRETTY_HOSTNAME") ergebnis = beschnitten(wert);
  }
  if (ergebnis && ergebnis->empty()) return std::nullopt;
  return ergebnis;
}

std::string Rechner::anmeldename() {
  if (auto eintrag = eigenerEintrag(); eintrag.gefunden && eintrag.feld.pw_name && *eintrag.feld.pw_name) {
    return eintrag.feld.pw_name;
  }
  for (const char* variable : {"USER", "LOGNAME"}) {
    if (const char* wert = std::getenv(variable); wert && *wert) return wert;
  }
  return std::to_string(::geteuid());
}

std::string Rechner::vollerName() {
  auto eintrag = eigenerEintrag();
  if (eintrag.gefunden && eintrag.feld.pw_gecos) {
    // The first of the comma-separated GECOS fields is the full name.
    std::string_view gecos = eintrag.feld.pw_gecos;
    auto voll = beschnitten(gecos.substr(0, gecos.find(',')));
    if (!voll.empty()) return voll;
  }
  return anmeldename();
}

}  // namespace vyn
