// The part of a scheme address ("vyn-remote://app/…") that a window answers by: the path,
// percent-decoded and without its one leading "/" ("index.html" when empty), and the raw query. The host
// is not looked at. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vyn {

struct SchemaPfad {
  std::string pfad;
  // As written in the address, not decoded; empty when there is none.
  std::string abfrage;
  // An escape in the path did not decode (a "%" without two hexadecimal digits).
  bool kaputt = false;

  static SchemaPfad aus(std::string_view adresse);
  // Percent escapes decoded; none when one is malformed.
  static std::optional<std::string> entschluesseln(std::string_view text);
};

}  // namespace vyn
