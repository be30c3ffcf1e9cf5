// Makes writes past `bytes` in any file of this process fail with EFBIG, as on a full disk, instead
// of ending the process with SIGXFSZ; `aufheben` (or the end of the scope) restores both.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace vyn::test {

class Dateigrenze final {
 public:
  explicit Dateigrenze(std::uint64_t bytes) {
    gesetzt_ = ::getrlimit(RLIMIT_FSIZE, &alt_) == 0;
    if (!gesetzt_) return;
    altesSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit eng = alt_;
    eng.rlim_cur = bytes;
    gesetzt_ = ::setrlimit(RLIMIT_FSIZE, &eng) == 0;
    if (!gesetzt_) std::signal(SIGXFSZ, altesSignal_);
  }
  ~Dateigrenze() { aufheben(); }
  Dateigrenze(const Dateigrenze&) = delete;
  Dateigrenze& operator=(const Dateigrenze&) = delete;

  bool gesetzt() const { return gesetzt_; }

  void aufheben() {
    if (!gesetzt_) return;
    gesetzt_ = false;
    ::setrlimit(RLIMIT_FSIZE, &alt_);
    std::signal(SIGXFSZ, altesSignal_);
  }

 private:
  rlimit alt_{};
  void (*altesSignal_)(int) = SIG_DFL;
  bool gesetzt_ = false;
};

}  // namespace vyn::test
