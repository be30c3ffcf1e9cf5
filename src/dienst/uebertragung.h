// One row of the file-transfer list. A value; built on any thread, listed on the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vyn {

struct Uebertragung final {
  std::string id;  // "ein-" or "aus-" and the transfer number
  int nr = 0;
  std::string name;
  bool eingehend = false;
  std::int64_t groesse = 0;
  std::int64_t fertig = 0;
  std::string zustand;  // "laeuft", "fertig", "abgebrochen" or "fehler"
  std::optional<std::filesystem::path> ziel;
};

}  // namespace vyn
