#include "json_werte.h"

#include <cmath>
#include <limits>

namespace vyn::fuzz {

namespace {

const nlohmann::json* wert(const nlohmann::json& objekt, const char* schluessel) {
  if (!objekt.is_object()) return nullptr;
  const auto it = objekt.find(schluessel);
  return it == objekt.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::int64_t> ganzzahlWert(const nlohmann::json& objekt, const char* schluessel, bool ohneBruchAuch) {
  const auto* w = wert(objekt, schluessel);
  if (!w) return std::nullopt;
  if (w->is_number_unsigned()) {
    const auto u = w->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (w->is_number_integer()) return w->get<std::int64_t>();
  if (!ohneBruchAuch || !w->is_number_float()) return std::nullopt;
  const double d = w->get<double>();
  // -2^63 is the smallest 64-bit integer; 2^63 is one beyond the largest.
  if (!std::isfinite(d) || std::floor(d) != d || d < -0x1p63 || d >= 0x1p63) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

std::optional<std::int64_t> ganzerTeilWert(const nlohmann::json& objekt, const char* schluessel) {
  const auto* w = wert(objekt, schluessel);
  if (!w || !w->is_number_float()) return ganzzahlWert(objekt, schluessel, false);
  const double d = std::trunc(w->get<double>());
  if (!std::isfinite(d) || d < -0x1p63 || d >= 0x1p63) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

std::optional<bool> schalterWert(const nlohmann::json& objekt, const char* schluessel) {
  const auto* w = wert(objekt, schluessel);
  if (!w || !w->is_boolean()) return std::nullopt;
  return w->get<bool>();
}

std::optional<std::string> textWert(const nlohmann::json& objekt, const char* schluessel) {
  const auto* w = wert(objekt, schluessel);
  if (!w || !w->is_string()) return std::nullopt;
  return w->get<std::string>();
}

}  // namespace vyn::fuzz
