// Small file helpers shared by the stores.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vyn {

// Writes the whole content to a temporary file beside the target, syncs it, renames it over the
// target and syncs the folder, so a reader sees either the old or the new file, and after a crash the
// new one once this returned true. False when any step failed; when only the folder's sync failed the
// new content is in place but may not survive a power cut.
[[nodiscard]] bool atomarSchreiben(const std::filesystem::path& ziel, std::string_view inhalt, mode_t modus);

// The whole file, or nothing when it cannot be read.
[[nodiscard]] std::optional<std::string> ganzLesen(const std::filesystem::path& datei);

}  // namespace vyn
