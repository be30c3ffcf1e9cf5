// Packing a folder into a ZIP: what goes in, what stays out, and that a failure keeps the old file.
#include "basis/packer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "archiv_bau.h"
#include "testordner.h"

namespace vyn {
namespace {

namespace fs = std::filesystem;

using test::zipInhalt;

struct PackerTest : testing::Test {
  fs::path wurzel = test::wurzel() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::path ordner = wurzel / "daten";
  fs::path zip = wurzel / "aus.zip";

  void SetUp() override {
    fs::remove_all(wurzel);
    fs::create_directories(ordner / "vorschau/leer");
    std::ofstream(ordner / "einstellungen.json") << "auf der Platte";
    std::ofstream(ordner / "sitzung.log") << "log";
    std::ofstream(ordner / "vorschau/1.jpg") << "bild";
    std::ofstream(wurzel / "draussen") << "fremd";
    fs::create_symlink(wurzel / "draussen", ordner / "verweis");
    fs::create_directory_symlink(wurzel, ordner / "ordnerverweis");
    ASSERT_EQ(::mkfifo((ordner / "fifo").c_str(), 0600), 0);
  }
};

TEST_F(PackerTest, PacksTheFolderAtTheTopWithEntriesFromMemoryAndNoLinks) {
  ASSERT_TRUE(Packer::zipSchreiben(zip, ordner, {{"einstellungen.json", "aus dem Speicher"}, {"marke.json", "{}"}},
                                   [](const std::string& n) { return n == "sitzung.log.1"; }));
  EXPECT_EQ(zipInhalt(zip), (std::vector<std::pair<std::string, std::string>>{
                             {"einstellungen.json", "aus dem Speicher"},
                             {"marke.json", "{}"},
                             {"sitzung.log", "log"},
                             {"vorschau/", "/"},
                             {"vorschau/1.jpg", "bild"},
                             {"vorschau/leer/", "/"},
                         }));
  // Nothing of the temporary file stays beside the archive.
  int neben = 0;
  for (const auto& e : fs::directory_iterator(wurzel)) neben += e.path().filename().string().rfind("aus.zip", 0) == 0;
  EXPECT_EQ(neben, 1);
}

TEST_F(PackerTest, ReplacesOnlyARegularFileAndAFailureKeepsTheOldOne) {
  std::ofstream(zip) << "alt";
  ASSERT_TRUE(Packer::zipSchreiben(zip, ordner, {}));
  EXPECT_EQ(zipInhalt(zip).size(), 5u);

  fs::create_directory(wurzel / "ordner.zip");
  EXPECT_FALSE(Packer::zipSchreiben(wurzel / "ordner.zip", ordner, {}));
  EXPECT_TRUE(fs::is_directory(wurzel / "ordner.zip"));
  fs::create_symlink(wurzel / "draussen", wurzel / "verweis.zip");
  EXPECT_FALSE(Packer::zipSchreiben(wurzel / "verweis.zip", ordner, {}));
  std::ifstream f(wurzel / "draussen");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "fremd");

  // A source that cannot be read fails the whole archive; the file there stays as it was.
  std::ofstream(zip) << "alt";
  EXPECT_FALSE(Packer::zipSchreiben(zip, wurzel / "fehlt", {}));
  std::ifstream alt(zip);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(alt), {}), "alt");
  // A folder that cannot take the file (here: a file in the folder's place, which stops root too).
  EXPECT_FALSE(Packer::zipSchreiben(wurzel / "draussen/aus.zip", ordner, {}));
}

}  // namespace
}  // namespace vyn
