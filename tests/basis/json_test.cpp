#include "basis/json.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vyn
