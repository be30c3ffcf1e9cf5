// Reading JSON text that comes from outside (peers, the relay's clients, files on disk). nlohmann's
// parser itself keeps its own stack, but copying, comparing and writing a value recurse once per level
// of nesting, so a text of a few hundred kilobytes of "[" would overflow the stack of the first thread
// that copies it. Nothing this system exchanges or stores comes near `maxJsonTiefe` levels, so deeper
// texts are refused before they are parsed. No state; any thread. Header-only, so that every part that
// parses outside JSON (the relay server built on its own included) has it without a library.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vyn {

inline constexpr std::size_t maxJsonTiefe = 512;

namespace json_lesen_detail {

// The deepest nesting of arrays and objects outside strings; stops counting beyond `grenze`. Brackets
// need not match: a text that is no JSON fails in the parser afterwards.
inline bool flachGenug(std::string_view text, std::size_t grenze) {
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

}  // namespace json_lesen_detail

// The parsed value; a discarded value (`is_discarded()`) when `text` is no JSON or is nested deeper
// than `maxJsonTiefe` arrays and objects. Never throws.
inline nlohmann::json jsonLesen(std::string_view text) {
  if (!json_lesen_detail::flachGenug(text, maxJsonTiefe)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
}

}  // namespace vyn
