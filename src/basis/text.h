// Small text helpers shared across the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyn {

// Calls `zeichen(codepunkt, bytes)` for every character of UTF-8 text, in order; an invalid sequence
// comes as code point -1 with its bytes.
void zeichenweise(std::string_view text, const std::function<void(int32_t, std::string_view)>& zeichen);

// The bytes as UTF-8, every invalid sequence replaced by U+FFFD.
std::string utf8Ersetzen(std::string_view bytes);

// Without the spaces and tabs at both ends: every Unicode space separator and the tab go, line breaks
// stay. Invalid UTF-8 counts as text, never as space.
std::string leerzeichenBeschneiden(std::string_view text);
// The same, and line breaks (LF, VT, FF, CR, NEL, line and paragraph separators) go too.
std::string leerraumBeschneiden(std::string_view text);

// Whether the bytes are valid UTF-8 throughout.
bool gueltigesUtf8(std::string_view text);
// The number of user-perceived characters (extended grapheme clusters): a letter with its combining
// marks, an emoji sequence or a CR LF counts once. Invalid sequences count one character each.
std::size_t graphemZahl(std::string_view text);
// The first `hoechstens` user-perceived characters of `text`, never half of one; invalid bytes come
// out as U+FFFD.
std::string graphemAnfang(std::string_view text, std::size_t hoechstens);
// The decimal digits of `text` in order, each as its ASCII digit of the same value: a device ID typed in
// any script. Other numbers ("½", "²", Roman numerals) and everything else are dropped.
std::string dezimalziffern(std::string_view text);

// `%XX` escapes decoded to their bytes (a "+" stays); nothing when an escape is cut short or not hex.
std::optional<std::string> prozentDekodiert(std::string_view text);

// Splits at every `trenner`; `leereWeg` drops empty fields.
std::vector<std::string> teilen(std::string_view text, char trenner, bool leereWeg);

}  // namespace vyn
