// The helper's key codes (Windows virtual-key codes) and what they mean on this host. Built once, read
// from any thread.
#pragma once

#include <optional>
#include <string_view>
#include <unordered_map>

#include "plattform/eingeber.h"

namespace vyn {

class Tasten final {
 public:
  // Helper key code → XKB key name. Each key goes to the position that carries the helper's
  // character on a German keyboard (so Y and Z cross), which gives the helper's characters on a host
  // with a German layout and the host layout's character at that position elsewhere. Modifier keys
  // are not in it; codes missing from it are ignored.
  static const std::unordered_map<int, std::string_view>& mac();

  // The modifier flag a helper key code stands for; nothing for any other key.
  static std::optional<Eingeber::Flaggen> flagge(int vk);
};

}  // namespace vyn
