#include "plattform/hauptthread.h"

#include <cstdio>
#include <cstdlib>

namespace vyn {

void hauptthreadVerletzt(const std::source_location& wo, bool verboten) {
  std::fprintf(stderr, "vyn: %s (%s:%u) %s\n", wo.function_name(), wo.file_name(), static_cast<unsigned>(wo.line()),
               verboten ? "blocks and must not run on the main thread"
                        : "runs on a thread other than the main thread");
  std::abort();
}

}  // namespace vyn
