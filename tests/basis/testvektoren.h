// The published test vectors kept in tests/testvektoren (VYN_TESTVEKTOREN) and a hex reader for them. A missing
// vector file fails the test that asked for it: vector tests never pass by not running.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "basis/bytes.h"
#include "basis/json.h"

namespace vyn::test {

inline Bytes ausHex(std::string_view hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

inline json vektorDatei(const char* name) {
  const auto pfad = std::filesystem::path(VYN_TESTVEKTOREN) / name;
  std::ifstream ein(pfad);
  if (!ein) {
    ADD_FAILURE() << "test vectors missing: " << pfad;
    return json::object();
  }
  auto daten = json::parse(ein, nullptr, false);
  if (daten.is_discarded()) ADD_FAILURE() << "test vectors unreadable: " << pfad;
  return daten;
}

// Every test of every group, with its group, that `passt` accepts.
template <class Passt, class Pruefen>
int jedenVektor(const json& datei, Passt passt, Pruefen pruefen) {
  int gelaufen = 0;
  if (!datei.contains("testGroups")) return 0;
  for (const auto& gruppe : datei["testGroups"]) {
    if (!passt(gruppe)) continue;
    for (const auto& fall : gruppe["tests"]) {
      SCOPED_TRACE("tcId " + std::to_string(fall["tcId"].get<int>()) + ": " + fall["comment"].get<std::string>());
      pruefen(gruppe, fall);
      ++gelaufen;
    }
  }
  return gelaufen;
}

}  // namespace vyn::test
