#include "basis/text.h"

#include <unicode/utf8.h>

namespace vyn {

std::string utf8Ersetzen(std::string_view bytes) {
  std::string ergebnis;
  ergebnis.reserve(bytes.size());
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto laenge = static_cast<int32_t>(bytes.size());
  int32_t i = 0;
  while (i < laenge) {
    const int32_t anfang = i;
    UChar32 zeichen;
    U8_NEXT(b, i, laenge, zeichen);
    if (zeichen < 0) {
      ergebnis += "\xEF\xBF\xBD";
    } else {
      ergebnis.append(bytes.substr(static_cast<size_t>(anfang), static_cast<size_t>(i - anfang)));
    }
  }
  return ergebnis;
}

std::vector<std::string> teilen(std::string_view text, char trenner, bool leereWeg) {
  std::vector<std::string> felder;
  for (;;) {
    const auto ende = text.find(trenner);
    auto feld = text.substr(0, ende);
    if (!feld.empty() || !leereWeg) felder.emplace_back(feld);
    if (ende == std::string_view::npos) return felder;
    text.remove_prefix(ende + 1);
  }
}

}  // namespace vyn
