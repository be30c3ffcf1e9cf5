// Checks the thread contracts the headers write down: an operation that belongs to the main thread
// begins with `nurHauptthread();`. Where the check is built in (VYN_FADEN_PRUEFEN: debug, test and
// sanitizer builds) a call from any other thread stops the program, naming the operation, as a failed
// assertion would; until a main loop is installed there is no main thread and nothing is checked.
// Elsewhere the call compiles to nothing. Any thread.
#pragma once

#include <source_location>

#include "plattform/ablage.h"
#include "plattform/hauptschleife.h"

namespace vyn {

[[noreturn]] void hauptthreadVerletzt(const std::source_location& wo);

inline void nurHauptthread([[maybe_unused]] const std::source_location wo = std::source_location::current()) {
#ifdef VYN_FADEN_PRUEFEN
  const auto schleife = Ablage<Hauptschleife>::teilen();
  if (schleife && !schleife->istHauptthread()) hauptthreadVerletzt(wo);
#endif
}

}  // namespace vyn
