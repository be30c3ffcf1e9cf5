#include "basis/text.h"

#include <unicode/utf8.h>

namespace vyn {

void zeichenweise(std::string_view text, const std::function<void(int32_t, std::string_view)>& zeichen) {
  const auto* b = reinterpret_cast<const uint8_t*>(text.data());
  const auto laenge = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < laenge) {
    const int32_t anfang = i;
    UChar32 c;
    U8_NEXT(b, i, laenge, c);
    zeichen(c, text.substr(static_cast<size_t>(anfang), static_cast<size_t>(i - anfang)));
  }
}

std::string utf8Ersetzen(std::string_view bytes) {
  std::string ergebnis;
  ergebnis.reserve(bytes.size());
  zeichenweise(bytes, [&](int32_t c, std::string_view roh) {
    if (c < 0) {
      ergebnis += "\xEF\xBF\xBD";
    } else {
      ergebnis += roh;
    }
  });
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
