// The interface language, "de" or "en" by which every user text is chosen. Written on the main thread,
// read from any thread.
#pragma once

#include <string>
#include <string_view>

namespace vyn {

class Sprache final {
 public:
  // The assigned value, whatever it is; `system()` until one was assigned.
  static std::string aktuell();
  static void setzen(std::string sprache);
  // "de" when the first preferred language of the environment is German, else "en".
  static std::string system();
  // The rule behind `system`: the first entry of LANGUAGE, else LC_ALL, LC_MESSAGES, LANG, the first
  // that is set and not empty; none gives "de".
  static std::string ausUmgebung(std::string_view language, std::string_view lcAll, std::string_view lcMessages,
                                 std::string_view lang);
  // True only when the environment names a German language: a terminal that names none (a server's
  // plain C locale) reads English. For the command-line texts of the programs.
  static bool systemDeutsch();
  // The German text when the language is "de", else the English one.
  static std::string text(std::string_view deutsch, std::string_view englisch);
  static bool deutsch();
};

}  // namespace vyn
