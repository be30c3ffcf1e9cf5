#include "helfer/tastenziel.h"

namespace vyn {

Tastenziel::Urteil Tastenziel::taste(const std::string& name, bool runter, bool steuern) {
  if (!runter) return {unten_.erase(name) > 0, false};
  if (unten_.count(name)) return {true, true};
  if (!amBild_ || !steuern || name.empty()) return {};
  unten_.insert(name);
  return {true, false};
}

}  // namespace vyn
