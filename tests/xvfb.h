// A private Xvfb server for one test: its own display number, so tests that change monitors or move
// the pointer never disturb each other when CTest runs them in parallel.
#pragma once

#include <sys/types.h>

#include <string>

namespace vyn::test {

class PrivatesXvfb final {
 public:
  // Starts Xvfb with one screen of the given size (24-bit) and waits until it accepts connections.
  explicit PrivatesXvfb(int breite = 1920, int hoehe = 1080);
  ~PrivatesXvfb();
  PrivatesXvfb(const PrivatesXvfb&) = delete;
  PrivatesXvfb& operator=(const PrivatesXvfb&) = delete;

  // ":N", empty when the server did not start.
  const std::string& name() const { return name_; }
  bool laeuft() const { return !name_.empty(); }

 private:
  pid_t prozess_ = -1;
  std::string name_;
};

}  // namespace vyn::test
