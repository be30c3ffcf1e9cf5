// `cmake --install` lays out the install tree that the program finds its pages in, relocatably.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plattform/ressourcen.h"
#include "testordner.h"

extern char** environ;

namespace vyn {
namespace {

namespace fs = std::filesystem;

int ausfuehren(std::vector<std::string> argumente) {
  std::vector<char*> argv;
  for (auto& a : argumente) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addopen(&aktionen, 1, "/dev/null", O_WRONLY, 0);
  pid_t prozess = -1;
  const int fehler = posix_spawn(&prozess, argv[0], &aktionen, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&aktionen);
  if (fehler != 0) return -1;
  int status = 0;
  ::waitpid(prozess, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

}  // namespace
}  // namespace vyn
