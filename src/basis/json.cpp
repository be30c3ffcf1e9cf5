#include "basis/json.h"

#include <cmath>

#include "plattform/json_lesen.h"

namespace vyn {

namespace {

template <class T, class Pruefen, class Holen>
Feld<T> lesen(const json& objekt, const std::string& schluessel, Pruefen pruefen, Holen holen) {
  Feld<T> feld;
  if (!objekt.is_object()) return feld;
  auto it = objekt.find(schluessel);
  if (it == objekt.end()) return feld;
  feld.fehlt = false;
  if (pruefen(*it)) feld.wert = holen(*it);
  return feld;
}

bool istGanzzahl(const json& w) {
  return w.is_number_integer() &&
         (!w.is_number_unsigned() || w.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX));
}

// A floating-point number without a fraction that a 64-bit integer holds (2^63 itself is too large).
bool ohneBruch(const json& w) {
  if (!w.is_number_float()) return false;
  const double d = w.get<double>();
  return std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0;
}

}  // namespace

json Json::objekt(std::string_view nutzlast) {
  auto wert = jsonLesen(nutzlast);
  if (!wert.is_object()) return json::object();
  return wert;
}

std::string Json::text(const json& wert) {
  try {
    return wert.dump(-1, ' ', false, json::error_handler_t::replace);
  } catch (const json::exception&) {
    return "{}";
  }
}

std::string Json::schoen(const json& wert) {
  try {
    // nlohmann's objects are ordered maps, so the keys come out sorted.
    return wert.dump(2, ' ', false, json::error_handler_t::replace);
  } catch (const json::exception&) {
    return "{}";
  }
}

Feld<std::string> Json::zeichen(const json& objekt, const std::string& schluessel) {
  return lesen<std::string>(
      objekt, schluessel, [](const json& w) { return w.is_string(); },
      [](const json& w) { return w.get<std::string>(); });
}

Feld<bool> Json::schalter(const json& objekt, const std::string& schluessel) {
  return lesen<bool>(
      objekt, schluessel, [](const json& w) { return w.is_boolean(); }, [](const json& w) { return w.get<bool>(); });
}

Feld<std::int64_t> Json::ganzzahl(const json& objekt, const std::string& schluessel) {
  return lesen<std::int64_t>(objekt, schluessel, istGanzzahl, [](const json& w) { return w.get<std::int64_t>(); });
}

Feld<std::int64_t> Json::ganzeZahl(const json& objekt, const std::string& schluessel) {
  return lesen<std::int64_t>(
      objekt, schluessel, [](const json& w) { return istGanzzahl(w) || ohneBruch(w); },
      [](const json& w) { return w.is_number_float() ? static_cast<std::int64_t>(w.get<double>()) : w.get<std::int64_t>(); });
}

Feld<std::int64_t> Json::ganzerTeil(const json& objekt, const std::string& schluessel) {
  const auto passt = [](const json& w) {
    if (istGanzzahl(w)) return true;
    if (!w.is_number_float()) return false;
    const double d = std::trunc(w.get<double>());
    return d >= -9223372036854775808.0 && d < 9223372036854775808.0;
  };
  return lesen<std::int64_t>(objekt, schluessel, passt, [](const json& w) {
    return w.is_number_float() ? static_cast<std::int64_t>(std::trunc(w.get<double>())) : w.get<std::int64_t>();
  });
}

Feld<double> Json::zahl(const json& objekt, const std::string& schluessel) {
  return lesen<double>(
      objekt, schluessel, [](const json& w) { return w.is_number(); }, [](const json& w) { return w.get<double>(); });
}

Feld<json> Json::objektFeld(const json& objekt, const std::string& schluessel) {
  return lesen<json>(
      objekt, schluessel, [](const json& w) { return w.is_object(); }, [](const json& w) { return w; });
}

Feld<json> Json::liste(const json& objekt, const std::string& schluessel) {
  return lesen<json>(
      objekt, schluessel, [](const json& w) { return w.is_array(); }, [](const json& w) { return w; });
}

}  // namespace vyn
