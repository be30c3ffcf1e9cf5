#include "plattform/kopfzeile.h"

#include <cctype>

namespace vyn {

namespace {

bool beginntMit(std::string_view zeile, std::string_view name) {
  if (zeile.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(zeile[i])) != name[i]) return false;
  }
  return true;
}

std::string_view beschnitten(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

Kopfzeile Kopfzeile::lesen(std::string_view zeile) {
  if (zeile.starts_with("HTTP/")) return {Art::status, {}};
  if (beginntMit(zeile, "location:")) return {Art::weiter, std::string(beschnitten(zeile.substr(9)))};
  if (beschnitten(zeile).empty()) return {Art::ende, {}};
  return {Art::andere, {}};
}

}  // namespace vyn
