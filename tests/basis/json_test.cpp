#include "basis/json.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace vyn {
namespace {

TEST(Json, PayloadsThatAreNotObjectsCountAsEmpty) {
  for (std::string_view nutzlast : {"", "[1]", "\"x\"", "{kaputt", "null", "\xff"}) {
    EXPECT_EQ(Json::objekt(nutzlast), json::object()) << nutzlast;
  }
  EXPECT_EQ(Json::objekt(R"({"a":1})")["a"], 1);
}

TEST(Json, DeeplyNestedPayloadCountsAsEmpty) {
  // A helper's login of this shape once overflowed the stack of the thread that read it.
  const std::string tief = "{\"name\":" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}";
  EXPECT_EQ(Json::objekt(tief), json::object());
}

TEST(Json, TextIsCompactAndSurvivesBadUtf8) {
  EXPECT_EQ(Json::text(json{{"b", 1}, {"a", "x"}}), R"({"a":"x","b":1})");
  EXPECT_EQ(Json::text(json{{"a", std::string("\xff")}}), "{\"a\":\"\xEF\xBF\xBD\"}");
}

TEST(Json, TypedReadsTellMissingFromWrongType) {
  const json o = {{"t", "x"}, {"z", 5}, {"f", 2.5}, {"b", true}, {"u", std::uint64_t{1} << 63}};
  EXPECT_TRUE(Json::zeichen(o, "fehlt").fehlt);
  EXPECT_TRUE(Json::zeichen(o, "z").falscheArt());
  EXPECT_EQ(Json::zeichen(o, "t").oder(""), "x");
  EXPECT_EQ(Json::ganzzahl(o, "z").wert, 5);
  EXPECT_TRUE(Json::ganzzahl(o, "f").falscheArt());
  EXPECT_TRUE(Json::ganzzahl(o, "b").falscheArt());
  EXPECT_TRUE(Json::ganzzahl(o, "u").falscheArt());
  EXPECT_EQ(Json::zahl(o, "f").wert, 2.5);
  EXPECT_EQ(Json::schalter(o, "b").wert, true);
  EXPECT_TRUE(Json::zeichen(json::array(), "t").fehlt);
}

TEST(Json, WholeNumbersIncludeFloatsWithoutAFraction) {
  struct Fall {
    json wert;
    std::optional<std::int64_t> erwartet;
  };
  const Fall faelle[] = {
      {5, 5},
      {5.0, 5},
      {-3.0, -3},
      {12.5, std::nullopt},
      {-0.25, std::nullopt},
      {"65", std::nullopt},
      {true, std::nullopt},
      {nullptr, std::nullopt},
      {9223372036854775808.0, std::nullopt},
      {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
      {std::uint64_t{1} << 63, std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
  };
  for (const auto& fall : faelle) {
    const auto feld = Json::ganzeZahl(json{{"x", fall.wert}}, "x");
    EXPECT_EQ(feld.wert, fall.erwartet) << fall.wert;
    EXPECT_FALSE(feld.fehlt);
  }
  EXPECT_TRUE(Json::ganzeZahl(json::object(), "x").fehlt);
}

TEST(Json, WholePartCutsTheFractionTowardZero) {
  struct Fall {
    json wert;
    std::optional<std::int64_t> erwartet;
  };
  const Fall faelle[] = {
      {5, 5},
      {12.9, 12},
      {262144.5, 262144},
      {-0.5, 0},
      {-3.75, -3},
      {"7.5", std::nullopt},
      {false, std::nullopt},
      {9223372036854775807.9, std::nullopt},
      {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
      {1e300, std::nullopt},
      {std::uint64_t{1} << 63, std::nullopt},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(Json::ganzerTeil(json{{"x", fall.wert}}, "x").wert, fall.erwartet) << fall.wert;
  }
}

}  // namespace
}  // namespace vyn
