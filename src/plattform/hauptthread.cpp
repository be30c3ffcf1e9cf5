#include "plattform/hauptthread.h"

#include <cstdio>
#include <cstdlib>

namespace vyn {

void hauptthreadVerletzt(const Aufrufstelle& wo, bool verboten) {
  std::fprintf(stderr, "vyn: %s (%s:%u) %s\n", wo.funktion, wo.datei, wo.zeile,
               verboten ? "blocks and must not run on the main thread"
                        : "runs on a thread other than the main thread");
  std::abort();
}

}  // namespace vyn
