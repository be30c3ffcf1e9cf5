#include "ansichten/bytezahl.h"

#include <cmath>
#include <iterator>

#include "basis/sprache.h"

namespace vyn {

namespace {

// The forms, in one place: the plain count, then the units above it in steps of 1000.
struct Byteform {
  const char* einsDe;
  const char* einsEn;
  const char* vieleDe;
  const char* vieleEn;
};
constexpr Byteform byteform{"Byte", "byte", "Byte", "bytes"};
constexpr const char* einheiten[] = {"kB", "MB", "GB", "TB", "PB", "EB"};

}  // namespace

std::string Bytezahl::text(std::int64_t bytes) {
  if (bytes < 0) bytes = 0;
  if (bytes < 1000) {
    return std::to_string(bytes) + " " +
           (bytes == 1 ? Sprache::text(byteform.einsDe, byteform.einsEn)
                       : Sprache::text(byteform.vieleDe, byteform.vieleEn));
  }
  // Tenths of the unit, counted in integers: the decimal mark is the language's, never the locale's.
  double wert = static_cast<double>(bytes) / 1000;
  std::size_t stufe = 0;
  // Rounded first, so 999 950 bytes read "1 MB", not "1000 kB".
  while (std::llround(wert * 10) >= 10000 && stufe + 1 < std::size(einheiten)) {
    wert /= 1000;
    ++stufe;
  }
  const auto zehntel = std::llround(wert * 10);
  std::string zahl = std::to_string(zehntel / 10);
  if (zehntel % 10 != 0) zahl += Sprache::text(",", ".") + std::to_string(zehntel % 10);
  return zahl + " " + einheiten[stufe];
}

}  // namespace vyn
