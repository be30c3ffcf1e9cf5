// `cmake --install` lays out the install tree that the program finds its pages in, relocatably.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plattform/ressourcen.h"
#include "hilfsprozess.h"
#include "testordner.h"

namespace vyn {
namespace {

namespace fs = std::filesystem;

using test::ausfuehren;

TEST(InstallationTest, InstallTreeHoldsBothProgramsAndThePagesWhereTheProgramLooks) {
  const auto ziel = test::wurzel() / "installiert";
  ASSERT_EQ(ausfuehren({VYN_CMAKE, "--install", VYN_BAU_ORDNER, "--prefix", ziel.string()}), 0);
  for (const char* programm : {"bin/vyn-remote", "bin/vyn-relais"}) {
    const auto p = ziel / programm;
    EXPECT_TRUE(fs::is_regular_file(p)) << programm;
    EXPECT_NE(fs::status(p).permissions() & fs::perms::owner_exec, fs::perms::none) << programm;
  }
  EXPECT_TRUE(fs::is_regular_file(ziel / "share/vyn-remote/ui/design.css"));

  // Moved elsewhere, the tree still finds its own pages and never the source tree's.
  const auto verschoben = test::wurzel() / "anderswo";
  fs::rename(ziel, verschoben);
  const auto ui = Ressourcen::uiOrdnerFuer(verschoben / "bin/vyn-remote", VYN_BAU_ORDNER, VYN_QUELL_UI);
  ASSERT_TRUE(ui);
  EXPECT_EQ(*ui, verschoben / "share/vyn-remote/ui");
  // Outside an install tree and the build tree nothing is found; inside the build tree the source's pages.
  EXPECT_FALSE(Ressourcen::uiOrdnerFuer(test::wurzel() / "vyn-remote", VYN_BAU_ORDNER, VYN_QUELL_UI));
  EXPECT_EQ(Ressourcen::uiOrdnerFuer(fs::path(VYN_BAU_ORDNER) / "src/fenster/vyn-remote", VYN_BAU_ORDNER, VYN_QUELL_UI),
            fs::path(VYN_QUELL_UI));
}

TEST(InstallationTest, TheIconInEverySizeAndAValidDesktopEntryWhereTheDesktopAndTheProgramLook) {
  const auto ziel = test::wurzel() / "symbole";
  ASSERT_EQ(ausfuehren({VYN_CMAKE, "--install", VYN_BAU_ORDNER, "--prefix", ziel.string()}), 0);
  const std::string name = "de.vynwerk.remote.macos";
  const auto hicolor = ziel / "share/icons/hicolor";
  EXPECT_TRUE(fs::is_regular_file(hicolor / "scalable/apps" / (name + ".svg")));
  for (int groesse : {16, 22, 24, 32, 48, 64, 128}) {
    const auto png = hicolor / (std::to_string(groesse) + "x" + std::to_string(groesse)) / "apps" / (name + ".png");
    int breite = 0, hoehe = 0;
    ASSERT_TRUE(gdk_pixbuf_get_file_info(png.c_str(), &breite, &hoehe)) << png;
    EXPECT_EQ(breite, groesse);
    EXPECT_EQ(hoehe, groesse);
  }
  const auto eintrag = ziel / "share/applications" / (name + ".desktop");
  ASSERT_TRUE(fs::is_regular_file(eintrag));
  EXPECT_EQ(ausfuehren({VYN_DESKTOP_FILE_VALIDATE, eintrag.string()}), 0);

  EXPECT_EQ(Ressourcen::symbolOrdnerFuer(ziel / "bin/vyn-remote", VYN_BAU_ORDNER, name), ziel / "share/icons");
  EXPECT_EQ(Ressourcen::symbolOrdnerFuer(fs::path(VYN_BAU_ORDNER) / "src/fenster/vyn-remote", VYN_BAU_ORDNER, name),
            fs::path(VYN_BAU_ORDNER) / "share/icons");
  EXPECT_FALSE(Ressourcen::symbolOrdnerFuer(test::wurzel() / "vyn-remote", VYN_BAU_ORDNER, name));
  EXPECT_FALSE(Ressourcen::symbolOrdnerFuer(ziel / "bin/vyn-remote", VYN_BAU_ORDNER, "anderes"));
}

}  // namespace
}  // namespace vyn
