// Helpers shared by the test suites.
#pragma once

#include <filesystem>

namespace vyn::test {

// This test process's temporary folder; every user folder of `Pfade` lies below it.
std::filesystem::path& wurzel();

}  // namespace vyn::test
