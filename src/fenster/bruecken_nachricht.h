// One message of a page to the program, decoded from the text the page posted: the JSON text of an
// object with "m" (name), "p" (parameters) and optionally "r" (the page's reply token). Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vyn {

struct BrueckenNachricht {
  // "m" when it is a string, else empty.
  std::string name;
  // "p" when it is an object, else an empty object.
  nlohmann::json parameter = nlohmann::json::object();
  // "r" whenever the key is there, null included; none when it is missing.
  std::optional<nlohmann::json> token;

  // None when the text is no JSON, no object, or nested deeper than the rule for outside text allows.
  static std::optional<BrueckenNachricht> entschluesseln(std::string_view text);
};

}  // namespace vyn
