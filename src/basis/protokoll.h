// The session log "sitzung.log" in the program folder. Any thread appends a line without waiting: the
// caller only formats the line (with the time of its call); the file work runs on "vyn.protokoll".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vyn {

class Protokoll final {
 public:
  static void schreiben(std::string_view text);
  // The log file; its folder is created at every call, so logging works before the settings exist.
  static std::filesystem::path datei();
  // Blocks until every line queued before the call is in the file.
  static void leeren();

  // The file is trimmed to its last `behalten` bytes before an append when it is larger than `grenze`.
  static constexpr std::uintmax_t grenze = 2'000'000;
  static constexpr std::uintmax_t behalten = 1'000'000;
};

}  // namespace vyn
