// The program's own files beside it: the page files of the web windows ("ui") and the program's icon. An installed program
// finds them as share/vyn-remote/ui beside its bin/ folder; a program started inside the build tree
// reads the source tree's ui/ in place; tests name the folder themselves. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vyn {

class Ressourcen final {
 public:
  // The page folder in use: the one a test set, else the one found from this executable.
  static std::optional<std::filesystem::path> uiOrdner();
  // Tests (and nothing else) set the folder; none finds it from the executable again.
  static void uiOrdnerSetzen(std::optional<std::filesystem::path> ordner);

  // The page folder for an executable at `programm`: <prefix>/share/vyn-remote/ui when <prefix>/bin holds
  // it and that folder exists; else `quellUi` when the executable lies inside `bauOrdner` (a build tree
  // runs in place); else none.
  static std::optional<std::filesystem::path> uiOrdnerFuer(const std::filesystem::path& programm,
                                                           const std::filesystem::path& bauOrdner,
                                                           const std::filesystem::path& quellUi);

  // The icon theme folder ("icons", holding "hicolor") with the program's icon `symbol`: the install
  // tree's share/icons, or the build tree's share/icons, where the build renders the icon, for a program
  // run in place. None when the icon is in neither.
  static std::optional<std::filesystem::path> symbolOrdner(const std::string& symbol);
  static std::optional<std::filesystem::path> symbolOrdnerFuer(const std::filesystem::path& programm,
                                                               const std::filesystem::path& bauOrdner,
                                                               const std::string& symbol);
  // The scalable icon's place inside the theme folder.
  static std::filesystem::path symbolDatei(const std::string& symbol);
};

}  // namespace vyn
