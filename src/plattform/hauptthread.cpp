#include "plattform/hauptthread.h"

#include <cstdio>
#include <cstdlib>

namespace vyn {

void hauptthreadVerletzt(const std::source_location& wo) {
  std::fprintf(stderr, "vyn: %s (%s:%u) runs on a thread other than the main thread\n", wo.function_name(),
               wo.file_name(), static_cast<unsigned>(wo.line()));
  std::abort();
}

}  // namespace vyn
