// Small file helpers shared by the stores.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vyn {

// Writes the whole content to a temporary file beside the target, syncs it and renames it over the
// target, so a reader sees either the old or the new file. False when any step failed.
bool atomarSchreiben(const std::filesystem::path& ziel, std::string_view inhalt, mode_t modus);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ganzLesen(const std::filesystem::path& datei);

}  // namespace vyn
