// A benchmark's own folders: the user's folders and the user defaults of the program lie in a fresh
// temporary folder (and in memory), as in the tests, so a run never touches the real home folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vyn::bench {

// Makes the folder (`name` plus a unique ending in the temporary folder) and points the program's
// folders and the test helpers there; nothing when it cannot be made.
std::optional<std::filesystem::path> privateOrdner(const std::string& name);

}  // namespace vyn::bench
