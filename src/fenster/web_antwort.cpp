#include "fenster/web_antwort.h"

#include <strings.h>

namespace vyn {

namespace {

bool gleichOhneFall(const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; }

}  // namespace

Kopfzeilen WebAntwort::kopfzeilen() const {
  Kopfzeilen zeilen;
  bool cacheGesetzt = false;
  for (const auto& [name, wert] : kopf) {
    if (gleichOhneFall(name, "Content-Type") || gleichOhneFall(name, "Content-Length")) continue;
    if (gleichOhneFall(name, "Cache-Control")) cacheGesetzt = true;
    zeilen.emplace_back(name, wert);
  }
  zeilen.emplace_back("Content-Type", typ);
  if (!cacheGesetzt) zeilen.emplace_back("Cache-Control", "no-store");
  zeilen.emplace_back("Content-Length", std::to_string(groesse()));
  return zeilen;
}

}  // namespace vyn
