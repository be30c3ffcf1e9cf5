// The head lines of an HTTPS answer as the client reads them: the input is one line as the transfer
// hands it over (its line break included, or cut anywhere).
//
// What must hold: no crash, no allocation far beyond the input; a status line is exactly one that
// starts "HTTP/"; a redirect's target is exactly the text after "Location:" (the name in any case),
// found in the line, with no blank or tab left in front and no blank, tab or line break at its end; and
// the head ends exactly at a line of nothing but blanks, tabs and line breaks.
#include <algorithm>
#include <cctype>
#include <string>

#include "plattform/kopfzeile.h"
#include "speicherwache.h"
#include "umgebung.h"

namespace {

using namespace vyn;

bool blank(char z) { return z == ' ' || z == '\t'; }
bool leer(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char z) { return blank(z) || z == '\r' || z == '\n'; });
}

bool istLocation(std::string_view zeile) {
  constexpr std::string_view name = "location:";
  if (zeile.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(zeile[i])) != name[i]) return false;
  }
  return true;
}

}  // namespace

VYN_FUZZ_NUR_UMGEBUNG()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  fuzz::Speicherwache wache((std::size_t{64} << 10) + 4 * groesse);
  const std::string_view zeile(reinterpret_cast<const char*>(daten), groesse);
  const auto gelesen = Kopfzeile::lesen(zeile);
  using Art = Kopfzeile::Art;
  VYN_FUZZ_PRUEFEN((gelesen.art == Art::status) == zeile.starts_with("HTTP/"));
  if (gelesen.art == Art::status) return 0;
  VYN_FUZZ_PRUEFEN((gelesen.art == Art::weiter) == istLocation(zeile));
  if (gelesen.art == Art::weiter) {
    const auto& wert = gelesen.wert;
    VYN_FUZZ_PRUEFEN(zeile.substr(9).find(wert) != std::string_view::npos);
    const auto davor = zeile.substr(9, zeile.substr(9).find(wert));
    VYN_FUZZ_PRUEFEN(std::all_of(davor.begin(), davor.end(), blank));
    if (!wert.empty()) VYN_FUZZ_PRUEFEN(!blank(wert.front()) && !leer(wert.substr(wert.size() - 1)));
    return 0;
  }
  VYN_FUZZ_PRUEFEN(gelesen.wert.empty());
  VYN_FUZZ_PRUEFEN((gelesen.art == Art::ende) == leer(zeile));
  return 0;
}
