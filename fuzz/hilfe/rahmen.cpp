#include "rahmen.h"

#include "umgebung.h"

namespace vyn::fuzz {

namespace {

void le32Anhaengen(Bytes& ziel, std::size_t wert) {
  for (int i = 0; i < 4; ++i) ziel.push_back(static_cast<std::uint8_t>(wert >> (8 * i)));
}

}  // namespace

std::size_t le32(BytesSicht d) {
  return std::size_t{d[0]} | std::size_t{d[1]} << 8 | std::size_t{d[2]} << 16 | std::size_t{d[3]} << 24;
}

Bytes klarRahmen(std::uint8_t art, BytesSicht inhalt) {
  Bytes rahmen{art};
  le32Anhaengen(rahmen, inhalt.size());
  rahmen.insert(rahmen.end(), inhalt.begin(), inhalt.end());
  return rahmen;
}

Bytes siegelRahmen(Siegel& siegel, std::uint64_t zaehler, std::uint8_t art, BytesSicht inhalt) {
  const auto laenge = 1 + inhalt.size() + Siegel::tagLaenge;
  Bytes rahmen;
  le32Anhaengen(rahmen, laenge);
  rahmen.resize(4 + laenge);
  if (!siegel.versiegeln(Siegel::nonce(zaehler), {BytesSicht(&art, 1), inhalt}, std::span(rahmen).subspan(4))) {
    return {};
  }
  return rahmen;
}

std::vector<Rahmen> klarZerlegen(BytesSicht daten) {
  std::vector<Rahmen> rahmen;
  while (daten.size() >= 5) {
    const auto laenge = le32(daten.subspan(1, 4));
    if (daten.size() - 5 < laenge) break;
    rahmen.push_back({daten[0], Bytes(daten.begin() + 5, daten.begin() + 5 + static_cast<std::ptrdiff_t>(laenge))});
    daten = daten.subspan(5 + laenge);
  }
  return rahmen;
}

std::optional<Rahmen> naechsterKlarRahmen(Gegenstelle& g, std::size_t& gelesen) {
  constexpr std::size_t kopf = 5;
  const auto anfang = g.warteAufAusgang(gelesen + kopf);
  if (!anfang) return std::nullopt;
  const auto laenge = le32(BytesSicht(*anfang).subspan(gelesen + 1));
  const auto alles = g.warteAufAusgang(gelesen + kopf + laenge);
  VYN_FUZZ_PRUEFEN(alles.has_value());
  auto rahmen = klarZerlegen(BytesSicht(*alles).subspan(gelesen));
  VYN_FUZZ_PRUEFEN(!rahmen.empty());
  gelesen += kopf + laenge;
  return std::move(rahmen.front());
}

}  // namespace vyn::fuzz
