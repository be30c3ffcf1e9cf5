// The language the environment prefers, apart from the rest of `Sprache`: the relay server, which has
// no interface of its own, speaks its command line in it too.
#include <cstdlib>

#include "basis/sprache.h"

namespace vyn {

namespace {

std::string_view umgebungsWert(const char* name) {
  const char* wert = std::getenv(name);
  return wert ? std::string_view(wert) : std::string_view();
}

}  // namespace

std::string Sprache::system() {
  return ausUmgebung(umgebungsWert("LANGUAGE"), umgebungsWert("LC_ALL"), umgebungsWert("LC_MESSAGES"),
                     umgebungsWert("LANG"));
}

bool Sprache::systemDeutsch() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (!umgebungsWert(name).empty()) return system() == "de";
  }
  return false;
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

}  // namespace vyn
