#include "dateien.h"

#include <fstream>
#include <iterator>

namespace vyn::fuzz {

void dateiSchreiben(const std::filesystem::path& datei, const std::string& inhalt) {
  std::filesystem::create_directories(datei.parent_path());
  std::ofstream(datei, std::ios::binary) << inhalt;
}

std::string dateiInhalt(const std::filesystem::path& datei) {
  std::ifstream strom(datei, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(strom), std::istreambuf_iterator<char>());
}

bool liegtIn(const std::filesystem::path& pfad, const std::filesystem::path& ordner) {
  const auto relativ = pfad.lexically_relative(ordner);
  return !relativ.empty() && *relativ.begin() != ".." && *relativ.begin() != ".";
}

std::string prozentKodiert(const std::string& text) {
  static const char ziffern[] = "0123456789ABCDEF";
  std::string aus;
  for (const unsigned char z : text) {
    aus += '%';
    aus += ziffern[z >> 4];
    aus += ziffern[z & 15];
  }
  return aus;
}

}  // namespace vyn::fuzz
