// The whole state of a folder tree as one text (kind, mode, name, content or link target of every
// entry, in sorted order), so a test sees any change below it, links included.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace vyn::test {

// `ohne`: a name below `wurzel` (as "a/b") whose entry stays out of it.
inline std::string baum(const std::filesystem::path& wurzel, const std::string& ohne = {}) {
  std::map<std::string, std::string> eintraege;
  std::error_code fehler;
  if (!std::filesystem::exists(std::filesystem::symlink_status(wurzel, fehler))) return "<fehlt>";
  for (auto it = std::filesystem::recursive_directory_iterator(wurzel, fehler);
       !fehler && it != std::filesystem::recursive_directory_iterator(); it.increment(fehler)) {
    const auto& p = it->path();
    if (!ohne.empty() && std::filesystem::relative(p, wurzel).string() == ohne) continue;
    struct stat st {};
    ::lstat(p.c_str(), &st);
    std::ostringstream zeile;
    zeile << std::oct << st.st_mode << " ";
    if (S_ISREG(st.st_mode)) {
      std::ifstream f(p, std::ios::binary);
      zeile << f.rdbuf();
    } else if (S_ISLNK(st.st_mode)) {
      zeile << "-> " << std::filesystem::read_symlink(p, fehler).string();
    }
    eintraege[std::filesystem::relative(p, wurzel).string()] = zeile.str();
  }
  std::string aus;
  for (const auto& [name, wert] : eintraege) aus += name + "\t" + wert + "\n";
  return aus;
}

}  // namespace vyn::test
