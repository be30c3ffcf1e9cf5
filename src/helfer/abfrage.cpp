#include "helfer/abfrage.h"

#include <charconv>
#include <cstdint>

namespace vyn::Abfrage {

namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> dekodieren(std::string_view text) {
  std::string aus;
  aus.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      aus.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int hoch = hex(text[i + 1]);
    const int tief = hex(text[i + 2]);
    if (hoch < 0 || tief < 0) return std::nullopt;
    aus.push_back(static_cast<char>(hoch * 16 + tief));
    i += 2;
  }
  return aus;
}

}  // namespace

std::optional<std::string> wert(std::string_view abfrage, std::string_view name) {
  // A bad escape anywhere makes the whole query unreadable, not just its item.
  if (!dekodieren(abfrage)) return std::nullopt;
  std::size_t anfang = 0;
  while (anfang <= abfrage.size()) {
    const auto ende = std::min(abfrage.find('&', anfang), abfrage.size());
    const auto eintrag = abfrage.substr(anfang, ende - anfang);
    const auto gleich = eintrag.find('=');
    if (dekodieren(eintrag.substr(0, gleich)) == name) {
      if (gleich == std::string_view::npos) return std::nullopt;
      return dekodieren(eintrag.substr(gleich + 1));
    }
    anfang = ende + 1;
  }
  return std::nullopt;
}

std::optional<std::int64_t> ganzzahl(std::string_view text) {
  bool minus = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    minus = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  // Read as unsigned so that the most negative value fits too.
  std::uint64_t betrag = 0;
  const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), betrag);
  if (fehler != std::errc{} || ende != text.data() + text.size()) return std::nullopt;
  constexpr auto grenze = static_cast<std::uint64_t>(INT64_MAX);
  if (minus) {
    if (betrag > grenze + 1) return std::nullopt;
    return betrag == grenze + 1 ? INT64_MIN : -static_cast<std::int64_t>(betrag);
  }
  if (betrag > grenze) return std::nullopt;
  return static_cast<std::int64_t>(betrag);
}

}  // namespace vyn::Abfrage
