// A private Xvfb server for one test: its own display number, so tests that change monitors or move
// the pointer never disturb each other when CTest runs them in parallel.
#pragma once

#include <string>

#include "hilfsprozess.h"

namespace vyn::test {

class PrivatesXvfb final {
 public:
  // Starts Xvfb with one screen of the given size (24-bit) and waits until it accepts connections.
  explicit PrivatesXvfb(int breite = 1920, int hoehe = 1080);

  // ":N", empty when the server did not start.
  const std::string& name() const { return name_; }
  bool laeuft() const { return !name_.empty(); }

 private:
  // Xvfb picks a free display number itself and writes it to -displayfd once it is ready.
  Hilfsprozess prozess_;
  std::string name_;
};

}  // namespace vyn::test
