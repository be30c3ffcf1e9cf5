#include "basis/base64.h"

#include <array>

namespace vyn {

namespace {

constexpr std::string_view zeichen = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t ungueltig = 0xFF;

constexpr std::array<std::uint8_t, 256> werte = [] {
  std::array<std::uint8_t, 256> tabelle{};
  tabelle.fill(ungueltig);
  for (std::size_t i = 0; i < zeichen.size(); ++i) tabelle[static_cast<unsigned char>(zeichen[i])] = static_cast<std::uint8_t>(i);
  return tabelle;
}();

}  // namespace

std::string Base64::kodieren(BytesSicht daten) {
  std::string text;
  text.reserve((daten.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= daten.size(); i += 3) {
    const std::uint32_t block = (std::uint32_t{daten[i]} << 16) | (std::uint32_t{daten[i + 1]} << 8) | daten[i + 2];
    for (int verschiebung = 18; verschiebung >= 0; verschiebung -= 6) text += zeichen[(block >> verschiebung) & 0x3F];
  }
  const std::size_t rest = daten.size() - i;
  if (rest > 0) {
    std::uint32_t block = std::uint32_t{daten[i]} << 16;
    if (rest == 2) block |= std::uint32_t{daten[i + 1]} << 8;
    text += zeichen[(block >> 18) & 0x3F];
    text += zeichen[(block >> 12) & 0x3F];
    text += rest == 2 ? zeichen[(block >> 6) & 0x3F] : '=';
    text += '=';
  }
  return text;
}

std::optional<Bytes> Base64::dekodieren(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t fuellung = 0;
  if (!text.empty() && text.back() == '=') fuellung = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  Bytes daten;
  daten.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool letzter = i + 4 == text.size();
    const std::size_t gueltig = letzter ? 4 - fuellung : 4;
    std::uint32_t block = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      std::uint8_t wert = 0;
      if (j < gueltig) {
        wert = werte[static_cast<unsigned char>(text[i + j])];
        if (wert == ungueltig) return std::nullopt;
      }
      block = (block << 6) | wert;
    }
    // Bits below the last whole byte must be zero: otherwise two texts would stand for the same bytes.
    if (gueltig == 2 && (block & 0xFFFF) != 0) return std::nullopt;
    if (gueltig == 3 && (block & 0xFF) != 0) return std::nullopt;
    daten.push_back(static_cast<std::uint8_t>(block >> 16));
    if (gueltig >= 3) daten.push_back(static_cast<std::uint8_t>(block >> 8));
    if (gueltig == 4) daten.push_back(static_cast<std::uint8_t>(block));
  }
  return daten;
}

}  // namespace vyn
