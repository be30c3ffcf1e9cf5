// Files and paths as the targets that look at folders need them: a fixture file written, a file read
// back, the test whether a path lies inside a folder, and text with every byte escaped for a URL.
#pragma once

#include <filesystem>
#include <string>

namespace vyn::fuzz {

// Writes `inhalt` to `datei`, making its folders.
void dateiSchreiben(const std::filesystem::path& datei, const std::string& inhalt);
// The file's bytes; empty when it cannot be read.
std::string dateiInhalt(const std::filesystem::path& datei);
// Whether `pfad` names something below `ordner` (both as given, compared part by part; the folder
// itself is not inside).
bool liegtIn(const std::filesystem::path& pfad, const std::filesystem::path& ordner);
// Every byte as "%XX".
std::string prozentKodiert(const std::string& text);

}  // namespace vyn::fuzz
