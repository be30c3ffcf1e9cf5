// The login item as a desktop autostart file, read back by GLib's own desktop-entry code, which is
// what the desktop session starts it with.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "plattform/autostart.h"
#include "plattform/datei.h"
#include "plattform/pfade.h"
#include "testordner.h"
#include "warten_bis.h"

namespace vyn {
namespace {

namespace fs = std::filesystem;

fs::path autostartDatei() { return Pfade::gemeinsam().konfiguration() / "autostart" / "de.test.autostart.desktop"; }

TEST(Autostart, OnWritesTheFileOffRemovesItAndTheStatusIsReadAfresh) {
  auto autostart = xdgAutostart("/opt/vyn/bin/vyn-remote", "de.test.autostart");
  fs::remove_all(autostartDatei().parent_path());
  EXPECT_FALSE(autostart->an());
  EXPECT_FALSE(autostart->setzen(false));  // nothing to remove is no failure

  EXPECT_FALSE(autostart->setzen(true));
  EXPECT_TRUE(autostart->an());
  const auto inhalt = ganzLesen(autostartDatei()).value_or("");
  EXPECT_NE(inhalt.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(inhalt.find("\nExec=/opt/vyn/bin/vyn-remote\n"), std::string::npos);
  EXPECT_NE(inhalt.find("\nType=Application\n"), std::string::npos);

  // The desktop treats a hidden entry as deleted; so does the status.
  std::ofstream(autostartDatei(), std::ios::app) << "Hidden=true\n";
  EXPECT_FALSE(autostart->an());
  // Only the main group counts.
  std::ofstream(autostartDatei()) << "[Desktop Entry]\nExec=x\n[Desktop Action y]\nHidden=true\n";
  EXPECT_TRUE(autostart->an());

  EXPECT_FALSE(autostart->setzen(false));
  EXPECT_FALSE(autostart->an());
  EXPECT_FALSE(fs::exists(autostartDatei()));
}

TEST(Autostart, AFolderThatCannotBeMadeIsReportedNotHidden) {
  auto autostart = xdgAutostart("/opt/vyn/bin/vyn-remote", "de.test.autostart");
  const auto ordner = autostartDatei().parent_path();
  fs::remove_all(ordner);
  fs::create_directories(ordner.parent_path());
  std::ofstream(ordner) << "a file where the folder belongs";
  const auto fehler = autostart->setzen(true);
  ASSERT_TRUE(fehler);
  EXPECT_NE(fehler->find(ordner.string()), std::string::npos);
  EXPECT_FALSE(autostart->an());
  fs::remove(ordner);
}

TEST(Autostart, ExecQuotingFollowsTheDesktopEntryRules) {
  const std::pair<const char*, const char*> faelle[] = {
      {"/usr/bin/vyn-remote", "/usr/bin/vyn-remote"},
      {"/opt/VYN Remote/vyn", "\"/opt/VYN Remote/vyn\""},
      {"/a/\"b\"/c", "\"/a/\\\\\"b\\\\\"/c\""},
      {"/a/100%/c", "/a/100%%/c"},
      {"/a/$HOME", "\"/a/\\\\$HOME\""},
      {"/a/b\\c", "\"/a/b\\\\\\\\c\""},
      {"", "\"\""},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(execArgument(ein), aus) << ein;
}

// The file's Exec line starts the program at an awkward path: GLib parses and launches it as the
// desktop session would. (GLib looks for the program before it expands "%%", so a "%" in the path is
// left to the quoting table above.)
TEST(Autostart, TheDesktopStartsAProgramWhosePathHasBlanksQuotesAndShellCharacters) {
  const auto ordner = test::wurzel() / "Mein \"Programm\" $x 'y' \\z";
  fs::create_directories(ordner);
  const auto programm = ordner / "vyn remote";
  const auto merker = test::wurzel() / "gestartet";
  fs::remove(merker);
  {
    std::ofstream skript(programm);
    skript << "#!/bin/sh\necho \"$0\" > '" << merker.string() << "'\n";
  }
  fs::permissions(programm, fs::perms::owner_all);

  auto autostart = xdgAutostart(programm, "de.test.autostart");
  ASSERT_FALSE(autostart->setzen(true));
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(autostartDatei().c_str());
  ASSERT_NE(info, nullptr);
  GError* fehler = nullptr;
  EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &fehler)) << (fehler ? fehler->message : "");
  if (fehler) g_error_free(fehler);
  g_object_unref(info);
  ASSERT_TRUE(test::warteBis([&] { return ganzLesen(merker).value_or("").size() > 1; }));
  EXPECT_EQ(ganzLesen(merker).value_or(""), programm.string() + "\n");
  autostart->setzen(false);
}

}  // namespace
}  // namespace vyn
