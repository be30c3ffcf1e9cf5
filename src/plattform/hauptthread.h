// Checks the thread contracts the headers write down: an operation that belongs to the main thread
// begins with `nurHauptthread();`, one that blocks and must never run there with
// `nichtAufHauptthread();`. Where the check is built in (VYN_FADEN_PRUEFEN: debug, test and
// sanitizer builds) a call on the wrong thread stops the program, naming the operation, as a failed
// assertion would; until a main loop is installed there is no main thread and nothing is checked.
// Elsewhere the call compiles to nothing. Any thread.
#pragma once

#include <source_location>

#include "plattform/ablage.h"
#include "plattform/hauptschleife.h"

namespace vyn {

// `verboten`: the operation blocks and must not run on the main thread.
[[noreturn]] void hauptthreadVerletzt(const std::source_location& wo, bool verboten = false);

inline void nurHauptthread([[maybe_unused]] const std::source_location wo = std::source_location::current()) {
#ifdef VYN_FADEN_PRUEFEN
  const auto schleife = Ablage<Hauptschleife>::teilen();
  if (schleife && !schleife->istHauptthread()) hauptthreadVerletzt(wo);
#endif
}

// The opposite contract: a blocking operation that would freeze the user interface.
inline void nichtAufHauptthread([[maybe_unused]] const std::source_location wo = std::source_location::current()) {
#ifdef VYN_FADEN_PRUEFEN
  const auto schleife = Ablage<Hauptschleife>::teilen();
  if (schleife && schleife->istHauptthread()) hauptthreadVerletzt(wo, true);
#endif
}

}  // namespace vyn
