#include "basis/text.h"

#include <gtest/gtest.h>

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
      {"١٢٣", "123"},        // Arabic-Indic
      {"४５𝟎", "450"},    // Devanagari, full-width, mathematical bold
      {"1½2²3Ⅷ", "123"},     // one half, superscript two, Roman eight
      {"12ÿ" "3", "123"},
      {"", ""},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(dezimalziffern(ein), aus) << ein;
}

}  // namespace
}  // namespace vyn
