#include "basis/rechner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "plattform/datei.h"
#include "testordner.h"

namespace vyn {
namespace {

// The first line a shell command prints, without its line break.
std::string ausgabe(const char* befehl) {
  std::string text;
  if (FILE* rohr = ::popen(befehl, "r")) {
    char puffer[512];
    if (std::fgets(puffer, sizeof puffer, rohr)) text = puffer;
    ::pclose(rohr);
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(Rechner, PrettyHostNameFromMachineInfo) {
  struct Fall {
    const char* inhalt;
    std::optional<std::string> name;
  };
  const Fall faelle[] = {
      {"PRETTY_HOSTNAME=\"Anna's Laptop\"\n", "Anna's Laptop"},
      {"ICON_NAME=computer-laptop\nPRETTY_HOSTNAME='Büro \"PC\"'\nCHASSIS=laptop\n", "Büro \"PC\""},
      {"PRETTY_HOSTNAME=Werkstatt\\ 2\n", "Werkstatt 2"},
      {"PRETTY_HOSTNAME=\"Sag \\\"Hallo\\\" \\\\ \\$HOME\"", "Sag \"Hallo\" \\ $HOME"},
      {"  # PRETTY_HOSTNAME=Kommentar\n; PRETTY_HOSTNAME=auch\n", std::nullopt},
      {"PRETTY_HOSTNAME=\"erst\"\nPRETTY_HOSTNAME=\"dann\"\n", "dann"},
      {"PRETTY_HOSTNAME=\"\"\n", std::nullopt},
      {"PRETTY_HOSTNAME=\"  \"\n", std::nullopt},
      {"ICON_NAME=computer\n", std::nullopt},
      {"kaputt ohne gleich\nPRETTY_HOSTNAME=\"zwei\nzeilen\"\n", "zwei\nzeilen"},
      {"", std::nullopt},
  };
  for (const auto& fall : faelle) EXPECT_EQ(Rechner::schoenerName(fall.inhalt), fall.name) << fall.inhalt;

  const auto datei = test::wurzel() / "machine-info";
  std::ofstream(datei) << "PRETTY_HOSTNAME=\"Annas Rechner\"\n";
  EXPECT_EQ(Rechner::name(datei), "Annas Rechner");
}

TEST(Rechner, WithoutPrettyNameTheHostNameCounts) {
  // The kernel's host name, read apart from the code under test.
  auto kern = ganzLesen("/proc/sys/kernel/hostname").value_or("");
  while (!kern.empty() && kern.back() == '\n') kern.pop_back();
  const auto erwartet = kern.empty() ? std::string(Rechner::ersatzName) : kern;
  EXPECT_EQ(Rechner::name(test::wurzel() / "fehlt"), erwartet);
  const auto leer = test::wurzel() / "leer-info";
  std::ofstream(leer) << "PRETTY_HOSTNAME=\n";
  EXPECT_EQ(Rechner::name(leer), erwartet);
}

TEST(Rechner, UserNamesFromThePasswordDatabase) {
  const auto anmeldename = ausgabe("id -un");
  ASSERT_FALSE(anmeldename.empty());
  EXPECT_EQ(Rechner::anmeldename(), anmeldename);
  const auto gecos = ausgabe(("getent passwd " + anmeldename + " | cut -d: -f5 | cut -d, -f1").c_str());
  EXPECT_EQ(Rechner::vollerName(), gecos.empty() ? anmeldename : gecos);
}

}  // namespace
}  // namespace vyn
