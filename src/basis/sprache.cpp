#include "basis/sprache.h"

#include <mutex>
#include <optional>

#include "plattform/hauptthread.h"

namespace vyn {

namespace {

std::mutex& sperre() {
  static std::mutex m;
  return m;
}

std::optional<std::string>& gesetzt() {
  static std::optional<std::string> wert;
  return wert;
}

}  // namespace

std::string Sprache::aktuell() {
  {
    std::scoped_lock lock(sperre());
    if (gesetzt()) return *gesetzt();
  }
  return system();
}

void Sprache::setzen(std::string sprache) {
  nurHauptthread();
  std::scoped_lock lock(sperre());
  gesetzt() = std::move(sprache);
}

std::string Sprache::text(std::string_view deutsch, std::string_view englisch) {
  return std::string(Sprache::deutsch() ? deutsch : englisch);
}

bool Sprache::deutsch() { return aktuell() == "de"; }

}  // namespace vyn
