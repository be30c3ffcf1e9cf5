// Watches the heap while one input runs: the bytes allocated at the same time beyond what was live at
// the start may not exceed a budget that the target derives from the input's size. A parser that
// reserves what a length field announces before the bytes have come fails this at once, where
// libFuzzer's own limits only notice allocations of hundreds of megabytes.
//
// Threads: the count covers every thread (work the input started on other threads included); one
// watch at a time, on the fuzzing thread.
#pragma once

#include <cstddef>

namespace vyn::fuzz {

class Speicherwache final {
 public:
  // `grenze` in bytes.
  explicit Speicherwache(std::size_t grenze);
  // Stops the process (a finding) when the peak went beyond the budget.
  ~Speicherwache();
  Speicherwache(const Speicherwache&) = delete;
  Speicherwache& operator=(const Speicherwache&) = delete;

  // The most bytes live at once since the start, beyond those live at the start.
  std::size_t spitze() const;

 private:
  std::size_t grenze_;
  long long anfang_;
};

}  // namespace vyn::fuzz
