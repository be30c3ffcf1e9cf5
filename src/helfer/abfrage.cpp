#include "helfer/abfrage.h"

#include <charconv>
#include <cstdint>

#include "basis/text.h"

namespace vyn::Abfrage {

std::optional<std::string> wert(std::string_view abfrage, std::string_view name) {
  // A bad escape anywhere makes the whole query unreadable, not just its item.
  if (!prozentDekodiert(abfrage)) return std::nullopt;
  std::size_t anfang = 0;
  while (anfang <= abfrage.size()) {
    const auto ende = std::min(abfrage.find('&', anfang), abfrage.size());
    const auto eintrag = abfrage.substr(anfang, ende - anfang);
    const auto gleich = eintrag.find('=');
    if (prozentDekodiert(eintrag.substr(0, gleich)) == name) {
      if (gleich == std::string_view::npos) return std::nullopt;
      return prozentDekodiert(eintrag.substr(gleich + 1));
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
