#include "plattform/json_lesen.h"

namespace vyn {

namespace {

// The deepest nesting of arrays and objects outside strings; stops counting beyond `grenze`. Brackets
// need not match: a text that is no JSON fails in the parser afterwards.
bool flachGenug(std::string_view text, std::size_t grenze) {
  std::size_t tiefe = 0;
  bool inText = false;
  bool maskiert = false;
  for (const char z : text) {
    if (inText) {
      if (maskiert) {
        maskiert = false;
      } else if (z == '\\') {
        maskiert = true;
      } else if (z == '"') {
        inText = false;
      }
    } else if (z == '"') {
      inText = true;
    } else if (z == '[' || z == '{') {
      if (++tiefe > grenze) return false;
    } else if ((z == ']' || z == '}') && tiefe > 0) {
      --tiefe;
    }
  }
  return true;
}

}  // namespace

nlohmann::json jsonLesen(std::string_view text) {
  if (!flachGenug(text, maxJsonTiefe)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
}

}  // namespace vyn
