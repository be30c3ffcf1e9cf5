#include "updates/updates.h"

namespace vyn {

std::optional<std::string> Updates::installieren(Melden melden, std::function<void()> vorErsetzen) {
  auto geholt = holen(std::move(melden));
  if (!geholt.datei) return geholt.fehler;
  if (vorErsetzen) vorErsetzen();
  return ersetzen(*geholt.datei);
}

std::optional<std::string> Updates::ersetzen(const std::filesystem::path&) { return "noch nicht eingebaut"; }

}  // namespace vyn
