#include "basis/sprache.h"

#include <gtest/gtest.h>

#include <thread>

namespace vyn {
namespace {

TEST(Sprache, EnvironmentTable) {
  struct Fall {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* erwartet;
  };
  const Fall faelle[] = {
      {"", "", "", "de-AT", "de"},
      {"", "", "", "de_CH.UTF-8", "de"},
      {"", "", "", "en-GB", "en"},
      {"", "", "", "fr-FR", "en"},
      {"", "", "", "", "de"},
      {"", "", "", "C.UTF-8", "en"},
      {"fr:de", "", "", "de_DE.UTF-8", "en"},
      {"de_AT:en", "", "", "en_US.UTF-8", "de"},
      {":", "en_US.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", "en"},
      {"", "", "de_DE.UTF-8", "en_US.UTF-8", "de"},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(Sprache::ausUmgebung(f.language, f.lcAll, f.lcMessages, f.lang), f.erwartet)
        << f.language << "|" << f.lcAll << "|" << f.lcMessages << "|" << f.lang;
  }
}

TEST(Sprache, KeepsAnyAssignedValueAndChoosesTexts) {
  Sprache::setzen("de");
  EXPECT_EQ(Sprache::text("Schließen", "Close"), "Schließen");
  Sprache::setzen("fr");
  EXPECT_EQ(Sprache::aktuell(), "fr");
  EXPECT_EQ(Sprache::text("Schließen", "Close"), "Close");
}

TEST(Sprache, ReadersSeeWholeValues) {
  std::atomic<bool> ende{false};
  Sprache::setzen("de");
  std::thread schreiber([&] {
    for (int i = 0; i < 20000; ++i) Sprache::setzen(i % 2 ? "de" : "eine-lange-sprache-ohne-kleine-puffer");
    ende = true;
  });
  while (!ende) {
    const auto wert = Sprache::aktuell();
    if (wert != "de" && wert != "eine-lange-sprache-ohne-kleine-puffer") {
      ADD_FAILURE() << wert;
      break;
    }
  }
  schreiber.join();
}

}  // namespace
}  // namespace vyn
