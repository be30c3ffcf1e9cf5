// The helper's key codes (Windows virtual-key codes) and what they mean on this host. Pure functions;
// any thread.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "plattform/eingeber.h"
#include "plattform/tastenbelegung.h"

namespace vyn {

class Tasten final {
 public:
  // Helper key code → XKB key name under this host's layout `belegung`: the key that Windows would
  // report as that code under it, so letters and digits go to the key that gives them here and every
  // other key to the one a viewer with the same layout reports with that code. Modifier keys are not
  // in it (`flagge`), nor Print, Pause, the locks and the menu key; codes missing from it are ignored.
  static std::unordered_map<int, std::string> mac(const Tastenbelegung& belegung);

  // The modifier flag a helper key code stands for; nothing for any other key.
  static std::optional<Eingeber::Flaggen> flagge(int vk);
};

}  // namespace vyn
