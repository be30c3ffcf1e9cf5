#include "basis/text.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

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

std::string dezimalziffern(std::string_view text) {
  std::string ergebnis;
  zeichenweise(text, [&](int32_t c, std::string_view) {
    if (c >= 0 && u_charType(c) == U_DECIMAL_DIGIT_NUMBER) ergebnis += static_cast<char>('0' + u_charDigitValue(c));
  });
  return ergebnis;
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

bool gueltigesUtf8(std::string_view text) {
  bool gueltig = true;
  zeichenweise(text, [&](int32_t c, std::string_view) { gueltig = gueltig && c >= 0; });
  return gueltig;
}

namespace {

// Walks the grapheme clusters of `text` until `hoechstens` are counted; gives how many there were and
// where (in UTF-16 units of the converted text) the last counted one ends.
std::pair<std::size_t, int32_t> graphemeZaehlen(const icu::UnicodeString& unicode, std::size_t hoechstens) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> grenzen(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !grenzen) {
    // Without break rules, code points are the nearest thing to characters.
    const auto zahl = std::min<std::size_t>(static_cast<std::size_t>(unicode.countChar32()), hoechstens);
    return {zahl, unicode.moveIndex32(0, static_cast<int32_t>(zahl))};
  }
  grenzen->setText(unicode);
  std::size_t zahl = 0;
  int32_t ende = grenzen->first();
  while (zahl < hoechstens) {
    const int32_t naechste = grenzen->next();
    if (naechste == icu::BreakIterator::DONE) break;
    ende = naechste;
    ++zahl;
  }
  return {zahl, ende};
}

icu::UnicodeString alsUnicode(std::string_view text) {
  // Invalid bytes become U+FFFD on the way in, one character each.
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}  // namespace

std::size_t graphemZahl(std::string_view text) {
  return graphemeZaehlen(alsUnicode(text), std::numeric_limits<std::size_t>::max()).first;
}

std::string graphemAnfang(std::string_view text, std::size_t hoechstens) {
  const auto unicode = alsUnicode(text);
  std::string aus;
  unicode.tempSubString(0, graphemeZaehlen(unicode, hoechstens).second).toUTF8String(aus);
  return aus;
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

namespace {

bool leerzeichen(UChar32 zeichen) { return zeichen == '\t' || u_charType(zeichen) == U_SPACE_SEPARATOR; }

bool leerraum(UChar32 zeichen) {
  return leerzeichen(zeichen) || (zeichen >= 0x0A && zeichen <= 0x0D) || zeichen == 0x85 || zeichen == 0x2028 ||
         zeichen == 0x2029;
}

std::string beschneiden(std::string_view text, bool (*weg)(UChar32)) {
  const auto* b = reinterpret_cast<const uint8_t*>(text.data());
  const auto laenge = static_cast<int32_t>(text.size());
  int32_t anfang = 0;
  while (anfang < laenge) {
    int32_t naechster = anfang;
    UChar32 zeichen;
    U8_NEXT(b, naechster, laenge, zeichen);
    if (zeichen < 0 || !weg(zeichen)) break;
    anfang = naechster;
  }
  int32_t ende = laenge;
  while (ende > anfang) {
    int32_t vorheriger = ende;
    UChar32 zeichen;
    U8_PREV(b, anfang, vorheriger, zeichen);
    if (zeichen < 0 || !weg(zeichen)) break;
    ende = vorheriger;
  }
  return std::string(text.substr(static_cast<size_t>(anfang), static_cast<size_t>(ende - anfang)));
}

}  // namespace

std::string leerzeichenBeschneiden(std::string_view text) { return beschneiden(text, leerzeichen); }

std::string leerraumBeschneiden(std::string_view text) { return beschneiden(text, leerraum); }

namespace {

int hexWert(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> prozentDekodiert(std::string_view text) {
  std::string aus;
  aus.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      aus.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int hoch = hexWert(text[i + 1]);
    const int tief = hexWert(text[i + 2]);
    if (hoch < 0 || tief < 0) return std::nullopt;
    aus.push_back(static_cast<char>(hoch * 16 + tief));
    i += 2;
  }
  return aus;
}

}  // namespace vyn
