// Unpacking archives from outside: what a backup and an update may hold, and the hostile archives
// that must be refused whole without leaving anything behind.
#include "basis/entpacker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "archiv_bau.h"
#include "baum.h"
#include "testordner.h"

namespace vyn {
namespace {

namespace fs = std::filesystem;
using A = test::ArchivEintrag::Art;
using test::datei;

struct EntpackerTest : testing::Test {
  fs::path ordner = test::wurzel() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::path archiv = ordner / "a.zip";
  // Beside the target: nothing of an archive may ever land here.
  fs::path aussen = ordner / "aussen";
  fs::path ziel = aussen / "ziel";

  void SetUp() override {
    fs::remove_all(ordner);
    fs::create_directories(ziel);
    std::ofstream(aussen / "opfer") << "unberührt";
  }

  std::string aussenOhneZiel() {
    auto alles = test::baum(aussen);
    std::string aus;
    std::istringstream zeilen(alles);
    for (std::string z; std::getline(zeilen, z);) {
      if (z.rfind("ziel", 0) != 0) aus += z + "\n";
    }
    return aus;
  }
};

std::string lesen(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

TEST_F(EntpackerTest, UnpacksFilesAndFoldersWithoutTheirOwnModesAndLeavesOutWhatItIsToldTo) {
  auto skript = datei("werkzeug", "#!/bin/sh\n");
  skript.modus = 0700;
  auto geheim = datei("vorschau/123456789.jpg", "jpeg");
  geheim.modus = 0600;
  ASSERT_TRUE(test::archivBauen(archiv, {datei("einstellungen.json", "{}"), test::ordner("vorschau/"), geheim,
                                         datei("sitzung.log", "fremd"), datei("./punkt//doppelt", "p"), skript}));
  auto e = Entpacker::entpacken(archiv, ziel, Entpacker::Verweise::keine, {},
                                [](const std::string& oben) { return oben == "sitzung.log"; });
  ASSERT_TRUE(e.ok) << e.grund;
  EXPECT_EQ(e.oben, (std::vector<std::string>{"einstellungen.json", "vorschau", "punkt", "werkzeug"}));
  EXPECT_EQ(lesen(ziel / "einstellungen.json"), "{}");
  EXPECT_EQ(lesen(ziel / "vorschau/123456789.jpg"), "jpeg");
  EXPECT_EQ(lesen(ziel / "punkt/doppelt"), "p");
  EXPECT_FALSE(fs::exists(ziel / "sitzung.log"));
  const auto modus = [&](const char* name) {
    struct stat st {};
    ::stat((ziel / name).c_str(), &st);
    return st.st_mode & 07777;
  };
  const auto maske = ::umask(0);
  ::umask(maske);
  EXPECT_EQ(modus("vorschau/123456789.jpg"), 0644u & ~maske);
  EXPECT_EQ(modus("werkzeug"), 0755u & ~maske);
  EXPECT_EQ(modus("vorschau"), 0755u & ~maske);
}

TEST_F(EntpackerTest, RefusesHostileArchivesWholeAndLeavesNothing) {
  auto setuid = datei("setuid");
  setuid.modus = 04755;
  auto verschluesselt = datei("einstellungen.json", "{}");
  verschluesselt.verschluesselt = true;
  // The limits are small here so the cases stay small; the settings import meets the real ones.
  Entpacker::Grenzen klein;
  klein.eintraege = 20;
  klein.eintrag = 1000;
  klein.gesamt = 3000;
  klein.nameLaenge = 100;
  std::vector<test::ArchivEintrag> viele;
  for (int i = 0; i <= 20; ++i) {
    // Appended, not "d" + string: g++ 12 at -O3 reports a false overlap for the latter.
    std::string name = "d";
    name += std::to_string(i);
    viele.push_back(datei(name, ""));
  }
  auto gross = datei("gross", "");
  gross.nullen = 1001;
  std::vector<test::ArchivEintrag> zusammenZuGross;  // each entry under the limit, all together over it
  for (int i = 0; i < 4; ++i) {
    zusammenZuGross.push_back(datei("teil" + std::to_string(i), ""));
    zusammenZuGross.back().nullen = 900;
  }
  struct Fall {
    const char* was;
    std::vector<test::ArchivEintrag> eintraege;
    bool zip = true;
  };
  const Fall faelle[] = {
      {"absolute name", {datei("einstellungen.json"), datei((aussen / "opfer").string(), "böse")}},
      {"dot-dot", {datei("einstellungen.json"), datei("../opfer", "böse")}},
      {"dot-dot deeper", {datei("einstellungen.json"), datei("a/../../opfer", "böse")}},
      {"symbolic link", {test::verweis("vorschau", ".."), datei("vorschau/opfer", "böse")}},
      {"harmless-looking link", {datei("einstellungen.json"), test::verweis("l", "einstellungen.json")}},
      {"hard link", {datei("einstellungen.json"), test::hart("h", "einstellungen.json")}, false},
      {"fifo", {datei("einstellungen.json"), test::eintrag("f", A::fifo)}, false},
      {"device", {datei("einstellungen.json"), test::eintrag("null", A::geraet)}, false},
      {"set-id bit", {datei("einstellungen.json"), setuid}, false},
      {"encrypted", {verschluesselt}},
      {"name twice", {datei("einstellungen.json", "{}"), datei("einstellungen.json", "[]")}},
      {"name twice, spelt apart", {datei("a/b"), datei("./a//b")}},
      {"more entries than allowed", viele},
      {"one entry over its limit", {datei("einstellungen.json"), gross}},
      {"over the limit in all", zusammenZuGross},
      {"name over its limit", {datei("einstellungen.json"), datei(std::string(101, 'n'))}},
      {"only separators", {datei("einstellungen.json"), datei("/")}},
  };
  const auto vorher = aussenOhneZiel();
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    ASSERT_TRUE(test::archivBauen(archiv, f.eintraege, f.zip));
    auto e = Entpacker::entpacken(archiv, ziel, Entpacker::Verweise::keine, klein);
    EXPECT_FALSE(e.ok);
    EXPECT_FALSE(e.grund.empty());
    EXPECT_TRUE(e.oben.empty());
    EXPECT_TRUE(fs::is_empty(ziel));
    EXPECT_EQ(aussenOhneZiel(), vorher);
  }
  // Exactly at the limits is still fine.
  viele.pop_back();
  gross.nullen = 1000;
  for (const auto& eintraege : {viele, std::vector{gross}, std::vector{datei(std::string(100, 'n'))}}) {
    ASSERT_TRUE(test::archivBauen(archiv, eintraege));
    auto e = Entpacker::entpacken(archiv, ziel, Entpacker::Verweise::keine, klein);
    EXPECT_TRUE(e.ok) << e.grund;
    fs::remove_all(ziel);
    fs::create_directories(ziel);
  }
}

TEST_F(EntpackerTest, ANameWithANulInItIsRefusedThoughLibarchiveWouldCutItShort) {
  // Written with a stand-in byte, which is then turned into a NUL in every place the name is stored.
  ASSERT_TRUE(test::archivBauen(archiv, {datei("einstellungen.json", "{}"), datei("opferQ.txt", "böse")}));
  auto bytes = lesen(archiv);
  std::size_t ersetzt = 0;
  for (auto stelle = bytes.find("opferQ.txt"); stelle != std::string::npos; stelle = bytes.find("opferQ.txt", stelle)) {
    bytes[stelle + 5] = '\0';
    ++ersetzt;
  }
  ASSERT_EQ(ersetzt, 2u);  // the local header and the central directory
  std::ofstream(archiv, std::ios::binary | std::ios::trunc) << bytes;
  auto e = Entpacker::entpacken(archiv, ziel, Entpacker::Verweise::keine);
  EXPECT_FALSE(e.ok);
  EXPECT_EQ(e.grund, "NUL im Namen");
  EXPECT_TRUE(fs::is_empty(ziel));
}

TEST_F(EntpackerTest, NotAnArchiveAndAMissingTargetAreRefused) {
  std::ofstream(archiv) << "kein Archiv";
  EXPECT_FALSE(Entpacker::entpacken(archiv, ziel, Entpacker::Verweise::keine).ok);
  EXPECT_FALSE(Entpacker::entpacken(ordner / "fehlt.zip", ziel, Entpacker::Verweise::keine).ok);
  ASSERT_TRUE(test::archivBauen(archiv, {datei("a")}));
  EXPECT_FALSE(Entpacker::entpacken(archiv, ordner / "fehlt", Entpacker::Verweise::keine).ok);
  EXPECT_TRUE(fs::is_empty(ziel));
}

TEST_F(EntpackerTest, AnInstallTreeMayLinkInsideItselfButNeverOut) {
  auto programm = datei("bin/vyn-remote", "ELF");
  programm.modus = 0755;
  ASSERT_TRUE(test::archivBauen(archiv, {programm,
                                         test::ordner("lib/"),
                                         test::verweis("lib/programm", "../bin/vyn-remote"),
                                         test::hart("bin/zweiter", "bin/vyn-remote"),
                                         test::verweis("aktuell", "./lib")},
                                false));
  auto e = Entpacker::entpacken(archiv, ziel, Entpacker::Verweise::imBaum);
  ASSERT_TRUE(e.ok) << e.grund;
  EXPECT_EQ(fs::read_symlink(ziel / "lib/programm"), "../bin/vyn-remote");
  EXPECT_EQ(lesen(ziel / "lib/programm"), "ELF");
  EXPECT_TRUE(fs::equivalent(ziel / "bin/zweiter", ziel / "bin/vyn-remote"));
  EXPECT_EQ(e.oben, (std::vector<std::string>{"bin", "lib", "aktuell"}));
  fs::remove_all(ziel);
  fs::create_directories(ziel);

  struct Fall {
    const char* was;
    std::vector<test::ArchivEintrag> eintraege;
  };
  const Fall faelle[] = {
      {"link climbing out", {test::verweis("lib/aus", "../../opfer")}},
      {"absolute link", {test::verweis("aus", (aussen / "opfer").string())}},
      {"writing through a link", {test::ordner("lib/"), test::verweis("l", "lib"), datei("l/x")}},
      {"hard link to nothing unpacked", {test::hart("h", "opfer")}},
      {"hard link to an outside path", {datei("a"), test::hart("h", "../aussen/opfer")}},
      {"device", {test::eintrag("null", A::geraet)}},
  };
  const auto vorher = aussenOhneZiel();
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    ASSERT_TRUE(test::archivBauen(archiv, f.eintraege, false));
    auto e = Entpacker::entpacken(archiv, ziel, Entpacker::Verweise::imBaum);
    EXPECT_FALSE(e.ok);
    EXPECT_TRUE(fs::is_empty(ziel));
    EXPECT_EQ(aussenOhneZiel(), vorher);
  }
}

TEST(Arbeitsordner, IsPrivateAndGoesWithEverythingInIt) {
  fs::path pfad;
  {
    Arbeitsordner ordner("vyn-test-");
    pfad = ordner.pfad();
    ASSERT_FALSE(pfad.empty());
    EXPECT_EQ(pfad.filename().string().rfind("vyn-test-", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(pfad.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::create_directories(pfad / "a/b");
    std::ofstream(pfad / "a/b/c") << "x";
  }
  EXPECT_FALSE(fs::exists(pfad));
}

}  // namespace
}  // namespace vyn
