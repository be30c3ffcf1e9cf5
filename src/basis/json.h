// JSON as peers, pages and the settings file use it. Nothing here throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vyn {

using json = nlohmann::json;

// One read of an object's key that tells a missing key from a value of another type.
template <class T>
struct Feld {
  bool fehlt = true;
  std::optional<T> wert;  // empty when missing or of another type

  bool falscheArt() const { return !fehlt && !wert; }
  T oder(T ersatz) const { return wert ? *wert : std::move(ersatz); }
};

class Json final {
 public:
  // A payload that is not a JSON object counts as an empty object; so does one nested deeper than
  // `maxJsonTiefe` (plattform/json_lesen.h).
  static json objekt(std::string_view nutzlast);
  // Compact text; "{}" when the value cannot be serialised. Bad UTF-8 in strings is replaced.
  static std::string text(const json& wert);
  // Pretty-printed with sorted keys, for files a person may read.
  static std::string schoen(const json& wert);

  static Feld<std::string> zeichen(const json& objekt, const std::string& schluessel);
  static Feld<bool> schalter(const json& objekt, const std::string& schluessel);
  // Integers only: a fraction, a Boolean or an integer outside 64 bits is another type.
  static Feld<std::int64_t> ganzzahl(const json& objekt, const std::string& schluessel);
  // Whole numbers as a page writes them: integers and numbers without a fraction (5.0), within 64 bits.
  static Feld<std::int64_t> ganzeZahl(const json& objekt, const std::string& schluessel);
  // The whole part of any number (12.9 gives 12, -0.5 gives 0), for counts a peer may write with a
  // fraction; a number whose whole part a 64-bit integer does not hold is another type.
  static Feld<std::int64_t> ganzerTeil(const json& objekt, const std::string& schluessel);
  // Any number, as a double.
  static Feld<double> zahl(const json& objekt, const std::string& schluessel);
  static Feld<json> objektFeld(const json& objekt, const std::string& schluessel);
  static Feld<json> liste(const json& objekt, const std::string& schluessel);
};

}  // namespace vyn
