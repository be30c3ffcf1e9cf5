#include "ansichten/design.h"

#include <mutex>
#include <utility>

namespace vyn {

namespace {

struct Stand {
  std::mutex sperre;
  std::string schluessel = Design::standard;
};

Stand& stand() {
  static Stand s;
  return s;
}

}  // namespace

void Design::aktuellSetzen(std::string schluessel) {
  std::scoped_lock lock(stand().sperre);
  stand().schluessel = std::move(schluessel);
}

std::string Design::aktuell() {
  std::scoped_lock lock(stand().sperre);
  return stand().schluessel;
}

}  // namespace vyn
