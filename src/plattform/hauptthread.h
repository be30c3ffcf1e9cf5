// Checks the thread contracts the headers write down: an operation that belongs to the main thread
// begins with `nurHauptthread();`, one that blocks and must never run there with
// `nichtAufHauptthread();`. Where the check is built in (VYN_FADEN_PRUEFEN: debug, test and
// sanitizer builds) a call on the wrong thread stops the program, naming the operation, as a failed
// assertion would; until a main loop is installed there is no main thread and nothing is checked.
// Elsewhere the call compiles to nothing. Any thread.
#pragma once

#include "plattform/ablage.h"
#include "plattform/hauptschleife.h"

namespace vyn {

// Where a check was called from. The compiler builtins stand in for std::source_location, which the
// fuzz tree's clang 14 cannot take from g++ 12's standard library.
struct Aufrufstelle {
  const char* funktion;
  const char* datei;
  unsigned zeile;
};

// `verboten`: the operation blocks and must not run on the main thread.
[[noreturn]] void hauptthreadVerletzt(const Aufrufstelle& wo, bool verboten = false);

inline void nurHauptthread([[maybe_unused]] const char* funktion = __builtin_FUNCTION(),
                           [[maybe_unused]] const char* datei = __builtin_FILE(),
                           [[maybe_unused]] unsigned zeile = __builtin_LINE()) {
#ifdef VYN_FADEN_PRUEFEN
  const auto schleife = Ablage<Hauptschleife>::teilen();
  if (schleife && !schleife->istHauptthread()) hauptthreadVerletzt({funktion, datei, zeile});
#endif
}

// The opposite contract: a blocking operation that would freeze the user interface.
inline void nichtAufHauptthread([[maybe_unused]] const char* funktion = __builtin_FUNCTION(),
                                [[maybe_unused]] const char* datei = __builtin_FILE(),
                                [[maybe_unused]] unsigned zeile = __builtin_LINE()) {
#ifdef VYN_FADEN_PRUEFEN
  const auto schleife = Ablage<Hauptschleife>::teilen();
  if (schleife && schleife->istHauptthread()) hauptthreadVerletzt({funktion, datei, zeile}, true);
#endif
}

}  // namespace vyn
