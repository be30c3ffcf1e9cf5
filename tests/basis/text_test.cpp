#include "basis/text.h"

#include <gtest/gtest.h>

#include <tuple>

namespace vyn {
namespace {

TEST(Text, SpacesAndTabsGoFromBothEndsLineBreaksStay) {
  const std::pair<const char*, const char*> faelle[] = {
      {"  Anna ", "Anna"},
      {"\tAnna\t", "Anna"},
      {"\u00a0\u2009\u3000\u202f Anna \u205f", "Anna"},  // no-break, thin, ideographic, narrow, math
      {"\nAnna\r\n", "\nAnna\r\n"},
      {" \u2028Anna\u2029 ", "\u2028Anna\u2029"},  // line and paragraph separators are breaks
      {"An  na", "An  na"},
      {"   ", ""},
      {"", ""},
      {" \xff ", "\xff"},  // broken UTF-8 is kept as text
      {"\u200bAnna", "\u200bAnna"},  // a zero-width space is no space separator
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(leerzeichenBeschneiden(ein), aus) << ein;
}

TEST(Text, WhiteSpaceTrimmingAlsoTakesLineBreaks) {
  const std::pair<const char*, const char*> faelle[] = {
      {"  Hallo \n", "Hallo"},
      {"\r\n\tHallo\r\n", "Hallo"},
      {"\u2028\u00a0Hallo\u2029\u0085", "Hallo"},
      {"Hal\nlo", "Hal\nlo"},
      {" \n \t", ""},
      {" \xff\n", "\xff"},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(leerraumBeschneiden(ein), aus) << ein;
}

TEST(Text, DecimalDigitsOfAnyScriptCountByValueOtherNumbersGo) {
  const std::pair<const char*, const char*> faelle[] = {
      {"123 456 789", "123456789"},
      {"123-456-789", "123456789"},
      {"\u0661\u0662\u0663", "123"},      // Arabic-Indic
      {"\u096a\uff15\U0001d7ce", "450"},  // Devanagari, full-width, mathematical bold
      {"1\u00bd2\u00b23\u2167", "123"},   // one half, superscript two, Roman eight
      {"12\xff" "3", "123"},              // broken UTF-8 is no digit
      {"", ""},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(dezimalziffern(ein), aus) << ein;
}

TEST(Text, UserPerceivedCharactersAreGraphemeClusters) {
  const std::pair<const char*, std::size_t> faelle[] = {
      {"", 0},
      {"abcdefg", 7},
      // Seven letters, each with two combining marks: 21 code points, 7 characters.
      {"a\u0301\u0308b\u0301\u0308c\u0301\u0308d\u0301\u0308e\u0301\u0308f\u0301\u0308g\u0301\u0308", 7},
      {"a\u0301\u0308b\u0301\u0308c\u0301\u0308d\u0301\u0308e\u0301\u0308f\u0301\u0308g\u0301\u0308h\u0301", 8},
      {"\U0001F469\u200D\U0001F4BB", 1},  // one emoji joined from two
      {"\U0001F1E9\U0001F1EA", 1},        // a flag from two regional indicators
      {"\r\n", 1},
      {"\xff\xfe", 2},  // every invalid byte counts on its own
  };
  for (const auto& [text, zahl] : faelle) EXPECT_EQ(graphemZahl(text), zahl) << text;
}

TEST(Text, CutsAfterWholeUserPerceivedCharacters) {
  const std::string e = "e\u0301\u0308";  // one character of three code points
  const std::tuple<std::string, std::size_t, std::string> faelle[] = {
      {"abc", 5, "abc"},
      {"abc", 2, "ab"},
      {"abc", 0, ""},
      {"ab" + e + "c", 3, "ab" + e},
      {"ab" + e + "c", 2, "ab"},
      {"\U0001F469\u200D\U0001F4BBx", 1, "\U0001F469\u200D\U0001F4BB"},
      {"a\xff", 2, "a\uFFFD"},  // an invalid byte comes out as the replacement character
  };
  for (const auto& [text, zahl, aus] : faelle) EXPECT_EQ(graphemAnfang(text, zahl), aus) << text << " " << zahl;
}

TEST(Text, Utf8ValidityLooksAtEveryByte) {
  EXPECT_TRUE(gueltigesUtf8(""));
  EXPECT_TRUE(gueltigesUtf8("Grüße \U0001F600"));
  EXPECT_FALSE(gueltigesUtf8("ab\xff"));
  EXPECT_FALSE(gueltigesUtf8("\xc3"));            // cut short
  EXPECT_FALSE(gueltigesUtf8("\xed\xa0\x80"));    // a surrogate
  EXPECT_FALSE(gueltigesUtf8("\xc0\xaf"));        // overlong
}

}  // namespace
}  // namespace vyn
