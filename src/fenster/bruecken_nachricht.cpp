#include "fenster/bruecken_nachricht.h"

namespace vyn {

std::optional<BrueckenNachricht> BrueckenNachricht::entschluesseln(std::string_view text) {
  auto wert = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!wert.is_object()) return std::nullopt;  // a parse error is "discarded", not an object either
  BrueckenNachricht n;
  if (auto m = wert.find("m"); m != wert.end() && m->is_string()) n.name = m->get<std::string>();
  if (auto p = wert.find("p"); p != wert.end() && p->is_object()) n.parameter = std::move(*p);
  if (auto r = wert.find("r"); r != wert.end()) n.token = std::move(*r);
  return n;
}

}  // namespace vyn
