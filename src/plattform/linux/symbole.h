// The symbol names the views and the host service's notices use, mapped to icons of the freedesktop
// naming scheme in their symbolic form, which every common icon theme carries. An unknown name gets one
// neutral icon, so a symbol added elsewhere never leaves a hole. Any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vyn {

class Symbole final {
 public:
  static constexpr const char* ersatz = "dialog-information-symbolic";
  static std::string icon(std::string_view symbol);
  // The whole table, for the test that every icon exists in the installed theme.
  static const std::vector<std::pair<std::string_view, std::string_view>>& tabelle();
};

}  // namespace vyn
