// The values of a JSON object as a page or a peer means them, read here apart from the program's own
// helpers, so a target can hold the program's reading against them. Each is none when the key is
// missing or holds another kind of value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vyn::fuzz {

// An integer that 64 bits hold; with `ohneBruchAuch`, a floating-point number without a fraction too
// (5.0, as a page's script writes whole numbers).
std::optional<std::int64_t> ganzzahlWert(const nlohmann::json& objekt, const char* schluessel, bool ohneBruchAuch);
// A number's whole part, cut toward zero, where 64 bits hold it: an integer as it is, a floating-point
// number without its fraction.
std::optional<std::int64_t> ganzerTeilWert(const nlohmann::json& objekt, const char* schluessel);
std::optional<bool> schalterWert(const nlohmann::json& objekt, const char* schluessel);
std::optional<std::string> textWert(const nlohmann::json& objekt, const char* schluessel);

}  // namespace vyn::fuzz
