#include "basis/empfangsdatei.h"

#include <gtest/gtest.h>

#include <string>

namespace vyn {
namespace {

TEST(Empfangsdatei, EachSideCleansAnnouncedNamesByItsRules) {
  struct Fall {
    std::string angekuendigt;
    std::string betrachter;
    std::string host;
  };
  const Fall faelle[] = {
      {"..\\..\\evil:x.txt", "evil_x.txt", "..\\..\\evil_x.txt"},
      {"C:\\Users\\anna\\bild.png", "bild.png", "C_\\Users\\anna\\bild.png"},
      {"../../etc/passwd", "passwd", "passwd"},
      {"ordner/bild.png/", "bild.png", "bild.png"},
      {"", "datei", "Datei"},
      {"/", "datei", "Datei"},
      {".", "datei", "."},
      {"..", "datei", ".."},
      {"..\\", "datei", "..\\"},
      {".bashrc", "_bashrc", ".bashrc"},
      {"a/.profile", "_profile", ".profile"},
      {std::string("a\0b.txt", 7), "a_b.txt", "a_b.txt"},
      {"Büro: Plan.pdf", "Büro_ Plan.pdf", "Büro_ Plan.pdf"},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(Empfangsdatei::bereinigen(fall.angekuendigt, Empfangsdatei::betrachterRegeln()), fall.betrachter)
        << fall.angekuendigt;
    EXPECT_EQ(Empfangsdatei::bereinigen(fall.angekuendigt, Empfangsdatei::hostRegeln()), fall.host)
        << fall.angekuendigt;
  }
}

}  // namespace
}  // namespace vyn
