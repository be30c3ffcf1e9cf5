// Reading the query of a request to the program's own URL scheme (the text after "?"), the way the
// viewer's paths read their parameters. The query comes from the page, so it is outside input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vyn::Abfrage {

// The value of the first item named `name` (items split at "&", name and value at the first "="),
// percent-decoded; a "+" stays a "+". Nothing when the query does not parse (a "%" not followed by two
// hex digits), holds no item of that name, or that item has no "=".
std::optional<std::string> wert(std::string_view abfrage, std::string_view name);

// `text` as a whole as a decimal signed 64-bit integer, an optional sign in front; nothing otherwise.
std::optional<std::int64_t> ganzzahl(std::string_view text);

}  // namespace vyn::Abfrage
