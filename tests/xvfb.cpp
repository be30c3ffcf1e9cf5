#include "xvfb.h"

namespace vyn::test {

PrivatesXvfb::PrivatesXvfb(int breite, int hoehe)
    : prozess_({"Xvfb", "-displayfd", "3", "-screen", "0",
                std::to_string(breite) + "x" + std::to_string(hoehe) + "x24", "-nolisten", "tcp", "-noreset"}) {
  if (!prozess_.zeile().empty()) name_ = ":" + prozess_.zeile();
}

}  // namespace vyn::test
