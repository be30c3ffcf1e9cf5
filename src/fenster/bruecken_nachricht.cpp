#include "fenster/bruecken_nachricht.h"

#include "plattform/json_lesen.h"

namespace vyn {

std::optional<BrueckenNachricht> BrueckenNachricht::entschluesseln(std::string_view text) {
  // A window copies the token and writes the parameters back: nesting beyond the limit would overflow
  // the stack there, so such a text is refused here like any other that is no object.
  auto wert = jsonLesen(text);
  if (!wert.is_object()) return std::nullopt;  // a parse error is "discarded", not an object either
  BrueckenNachricht n;
  if (auto m = wert.find("m"); m != wert.end() && m->is_string()) n.name = m->get<std::string>();
  if (auto p = wert.find("p"); p != wert.end() && p->is_object()) n.parameter = std::move(*p);
  if (auto r = wert.find("r"); r != wert.end()) n.token = std::move(*r);
  return n;
}

}  // namespace vyn
