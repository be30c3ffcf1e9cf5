#include "basis/anmeldung.h"

#include <gtest/gtest.h>

namespace vyn {
namespace {

TEST(Anmeldung, DisplayNameAddsTheComputerOnlyWhenItSaysMore) {
  struct Fall {
    const char* name;
    const char* rechner;
    const char* anzeige;
  };
  const Fall faelle[] = {
      {"Anna", "Buero-PC", "Anna (Buero-PC)"},
      {"Anna", "Anna", "Anna"},
      {"Anna", "", "Anna"},
      {"?", "?", "?"},
      {"Max (VYN Cloud)", "", "Max (VYN Cloud)"},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ((Anmeldung{fall.name, fall.rechner, false}.anzeige()), fall.anzeige) << fall.name << "/" << fall.rechner;
  }
}

}  // namespace
}  // namespace vyn
