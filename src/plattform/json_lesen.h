// Reading JSON text that comes from outside (peers, the relay's clients, files on disk). nlohmann's
// parser itself keeps its own stack, but copying, comparing and writing a value recurse once per level
// of nesting, so a text of a few hundred kilobytes of "[" would overflow the stack of the first thread
// that copies it. Nothing this system exchanges or stores comes near `maxJsonTiefe` levels, so deeper
// texts are refused before they are parsed. No state; any thread.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vyn {

inline constexpr std::size_t maxJsonTiefe = 512;

// The parsed value; a discarded value (`is_discarded()`) when `text` is no JSON or is nested deeper
// than `maxJsonTiefe` arrays and objects. Never throws.
nlohmann::json jsonLesen(std::string_view text);

}  // namespace vyn
