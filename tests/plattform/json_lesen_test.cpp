#include "plattform/json_lesen.h"

#include <gtest/gtest.h>

#include <string>

namespace vyn {
namespace {

std::string verschachtelt(std::size_t tiefe, const std::string& innen = "") {
  return std::string(tiefe, '[') + innen + std::string(tiefe, ']');
}

TEST(JsonLesen, NestingBeyondTheLimitIsRefusedBeforeParsing) {
  struct Fall {
    const char* was;
    std::string text;
    bool gelesen;
  };
  const Fall faelle[] = {
      {"at the limit", verschachtelt(maxJsonTiefe), true},
      {"one level beyond", verschachtelt(maxJsonTiefe + 1), false},
      {"objects count like arrays", std::string(maxJsonTiefe + 1, '{'), false},
      {"brackets inside strings do not count", "[\"" + std::string(10'000, '[') + "\"]", true},
      {"an escaped quote keeps the string open", R"(["\"[[[[", 1])", true},
      // Once a stack overflow in the first copy of the parsed value.
      {"a million levels", verschachtelt(1'000'000), false},
      {"no JSON", "{kaputt", false},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.was);
    const auto wert = jsonLesen(fall.text);
    EXPECT_EQ(!wert.is_discarded(), fall.gelesen);
  }
  EXPECT_EQ(jsonLesen(R"({"a":[1,{"b":"]"}]})"), nlohmann::json::parse(R"({"a":[1,{"b":"]"}]})"));
}

}  // namespace
}  // namespace vyn
