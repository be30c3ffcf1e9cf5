// Helpers shared by the test suites.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vyn::test {

// This test process's temporary folder; every user folder of `Pfade` lies below it.
std::filesystem::path& wurzel();

// The names in a folder, sorted; none when it cannot be read.
inline std::vector<std::string> namenIn(const std::filesystem::path& ordner) {
  std::vector<std::string> namen;
  std::error_code fehler;
  for (const auto& e : std::filesystem::directory_iterator(ordner, fehler)) namen.push_back(e.path().filename().string());
  std::sort(namen.begin(), namen.end());
  return namen;
}

// Writes `inhalt` to `datei`, making the folders it needs.
inline void dateiSchreiben(const std::filesystem::path& datei, std::string_view inhalt) {
  std::filesystem::create_directories(datei.parent_path());
  std::ofstream(datei, std::ios::binary) << inhalt;
}

}  // namespace vyn::test
