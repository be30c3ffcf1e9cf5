#include "basis/sprache.h"

#include <cstdlib>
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

std::string_view umgebung(const char* name) {
  const char* wert = std::getenv(name);
  return wert ? std::string_view(wert) : std::string_view();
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

std::string Sprache::system() {
  return ausUmgebung(umgebung("LANGUAGE"), umgebung("LC_ALL"), umgebung("LC_MESSAGES"), umgebung("LANG"));
}

std::string Sprache::ausUmgebung(std::string_view language, std::string_view lcAll, std::string_view lcMessages,
                                 std::string_view lang) {
  std::string_view erste;
  if (auto ende = language.find(':'); !language.substr(0, ende).empty()) {
    erste = language.substr(0, ende);
  } else {
    for (auto kandidat : {lcAll, lcMessages, lang}) {
      if (!kandidat.empty()) {
        erste = kandidat;
        break;
      }
    }
  }
  if (erste.empty()) return "de";
  return erste.starts_with("de") ? "de" : "en";
}

std::string Sprache::text(std::string_view deutsch, std::string_view englisch) {
  return std::string(Sprache::deutsch() ? deutsch : englisch);
}

bool Sprache::deutsch() { return aktuell() == "de"; }

}  // namespace vyn
