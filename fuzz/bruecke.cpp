// The messages a page posts to its window: the input is the text the page posted.
//
// What must hold: no crash, no allocation far beyond the input; a text is taken exactly when it reads
// as a JSON object by the rule for text from outside (so nothing nested deeper than that rule allows
// ever reaches a window, whose replies copy and write the token and parameters); the fields are the
// object's own ("m" only as a string, "p" only as an object, "r" whenever it is there); and the
// message written again as a page would post it decodes to the same message.
#include <string>

#include "fenster/bruecken_nachricht.h"
#include "plattform/json_lesen.h"
#include "speicherwache.h"
#include "umgebung.h"

namespace {

using namespace vyn;
using nlohmann::json;

bool gleich(const BrueckenNachricht& a, const BrueckenNachricht& b) {
  return a.name == b.name && a.parameter == b.parameter && a.token == b.token;
}

}  // namespace

VYN_FUZZ_NUR_UMGEBUNG()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  fuzz::Speicherwache wache((std::size_t{1} << 20) + 64 * groesse);
  const std::string text(reinterpret_cast<const char*>(daten), groesse);

  const auto nachricht = BrueckenNachricht::entschluesseln(text);
  const auto erwartet = jsonLesen(text);
  VYN_FUZZ_PRUEFEN(nachricht.has_value() == erwartet.is_object());
  if (!nachricht) return 0;

  const auto m = erwartet.find("m");
  VYN_FUZZ_PRUEFEN(nachricht->name == (m != erwartet.end() && m->is_string() ? m->get<std::string>() : ""));
  const auto p = erwartet.find("p");
  VYN_FUZZ_PRUEFEN(nachricht->parameter.is_object());
  VYN_FUZZ_PRUEFEN(nachricht->parameter == (p != erwartet.end() && p->is_object() ? *p : json::object()));
  const auto r = erwartet.find("r");
  VYN_FUZZ_PRUEFEN(nachricht->token.has_value() == (r != erwartet.end()));
  if (nachricht->token) VYN_FUZZ_PRUEFEN(*nachricht->token == *r);

  json wieder = {{"m", nachricht->name}, {"p", nachricht->parameter}};
  if (nachricht->token) wieder["r"] = *nachricht->token;
  const auto zurueck = BrueckenNachricht::entschluesseln(wieder.dump());
  VYN_FUZZ_PRUEFEN(zurueck && gleich(*zurueck, *nachricht));
  return 0;
}
