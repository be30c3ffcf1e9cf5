// The starting points from the real XDG user folders and this machine's real mount table. The process
// gets a home folder of its own before GLib first reads one (GLib keeps what it read first), so the
// user's own folders are never touched and the folders to be found are known.
#include "dienst/ordnerliste.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "basis/sprache.h"
#include "dienst_hilfe.h"
#include "plattform/linux/linux_dienste.h"
#include "testordner.h"

namespace vyn {
namespace {

namespace fs = std::filesystem;

TEST(OrdnerlisteLinux, StartingPointsFromTheXdgFoldersAndTheMountTable) {
  const auto heim = test::wurzel() / "heim";
  fs::create_directories(heim / ".config");
  // Documents is configured but missing; Downloads is not configured and found under its usual name.
  std::ofstream(heim / ".config" / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Arbeitsfläche\"\n"
                                                        "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                                        "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n";
  for (const char* ordner : {"Arbeitsfläche", "Downloads", "Fotos"}) fs::create_directories(heim / ordner);
  ASSERT_EQ(::setenv("HOME", heim.c_str(), 1), 0);
  ASSERT_EQ(::setenv("XDG_CONFIG_HOME", (heim / ".config").c_str(), 1), 0);

  test::Eingesetzt<Pfade> pfade{xdgPfade()};
  ASSERT_EQ(pfade->schreibtisch(), heim / "Arbeitsfläche") << "GLib had read the folders before the test";
  test::Eingesetzt<Laufwerke> laufwerke{gioLaufwerke()};
  Sprache::setzen("de");

  const auto antwort = Ordnerliste::antwort("");
  EXPECT_EQ(antwort.at("pfad"), "");
  EXPECT_TRUE(antwort.at("eltern").is_null());
  json orte = json::array();
  json volumes = json::array();
  for (const auto& e : antwort.at("eintraege")) {
    EXPECT_EQ(e.at("o"), true);
    (e.at("s") == "ort" ? orte : volumes).push_back(e);
  }
  const auto ort = [&](const char* n, const char* ordner) {
    return json({{"n", n}, {"p", (heim / ordner).string()}, {"o", true}, {"s", "ort"}});
  };
  EXPECT_EQ(orte, json({{{"n", "Persönlicher Ordner"}, {"p", heim.string()}, {"o", true}, {"s", "ort"}},
                        ort("Schreibtisch", "Arbeitsfläche"), ort("Downloads", "Downloads"), ort("Bilder", "Fotos")}));
  // The places come first.
  EXPECT_EQ(antwort["eintraege"].front(), orte.front());

  json erwartet = json::array();
  for (const auto& l : laufwerke->liste()) {
    erwartet.push_back({{"n", l.name}, {"p", l.pfad}, {"o", true}, {"s", "laufwerk"}});
  }
  EXPECT_EQ(volumes, erwartet);
}

}  // namespace
}  // namespace vyn
