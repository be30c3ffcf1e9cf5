// Where a file that the peer sends is stored: the name the peer announced is cleaned by the receiving
// side's rule table, and a new file is created in the target folder under the first free name of the
// row "name.ext", "name (2).ext", "name (3).ext", … Creating is exclusive and follows no link, so a
// name is taken only when nothing has it yet, and two receivers writing into one folder at once never
// share a file. Names stay within the 255 bytes a Linux file name may have. No state; any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "plattform/dateigriff.h"

namespace vyn {

struct Empfangsdatei final {
  // How one receiving side cleans an announced name.
  struct Regeln {
    // Characters that separate folders; only what follows the last one counts (trailing ones are
    // dropped first, so "a/b/" gives "b").
    std::string_view trenner;
    // Characters replaced by "_" in what remains.
    std::string_view ersetzen;
    // Results that are no usable name; each becomes `ersatz`.
    std::span<const std::string_view> unbrauchbar;
    std::string_view ersatz;
    // Characters replaced by "_" where they start the result.
    std::string_view vorn = {};
  };

  // The host's rules: the last "/" component, ":" to "_", an empty name becomes "Datei".
  static const Regeln& hostRegeln();
  // The viewer's rules: "\" separates as "/" does, ":" becomes "_", an empty name, "." and ".."
  // become "datei", and a leading "." becomes "_": a file that lands in a home folder never starts
  // hidden, as a shell's start-up file would.
  static const Regeln& betrachterRegeln();

  // The longest file name in bytes.
  static constexpr std::size_t namensGrenze = 255;

  // The cleaned name; a NUL character becomes "_" before any rule applies.
  static std::string bereinigen(std::string_view angekuendigt, const Regeln& regeln);
  // The n-th name tried for a cleaned name (n from 1): the name itself, then stem + " (n)" + extension;
  // the stem is cut on a character boundary so the whole stays within `namensGrenze`.
  static std::string kandidat(std::string_view name, int n);
  // Cleans `angekuendigt` and creates the file under the first free candidate in `ordner`; nothing
  // when it cannot be created.
  static std::optional<Empfangsdatei> anlegen(const std::filesystem::path& ordner, std::string_view angekuendigt,
                                              const Regeln& regeln);

  Dateigriff griff;
  std::filesystem::path pfad;
};

}  // namespace vyn
