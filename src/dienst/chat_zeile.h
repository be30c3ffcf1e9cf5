// One line of a session's chat as the views list it. A value; built on any thread, listed on the main
// thread.
#pragma once

#include <chrono>
#include <string>

namespace vyn {

struct ChatZeile final {
  std::string id;  // a new random UUID per line
  bool vonHelfer = false;
  std::string text;
  std::chrono::system_clock::time_point zeit;
};

}  // namespace vyn
