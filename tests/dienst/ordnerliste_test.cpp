// Folder listings against real folders in the test's own temporary folder, and the starting points with
// the user's folders pointed there and volumes from a double.
#include "dienst/ordnerliste.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "basis/sprache.h"
#include "dienst_hilfe.h"
#include "plattform/pfade.h"
#include "plattform/test/test_laufwerke.h"
#include "testordner.h"

namespace vyn {
namespace {

namespace fs = std::filesystem;

class OrdnerlisteTest : public testing::Test {
 protected:
  OrdnerlisteTest() {
    Sprache::setzen("de");
    fs::remove_all(wurzel_);
    fs::create_directories(wurzel_);
  }

  // A file of `groesse` bytes; a name ending in "/" makes a folder.
  fs::path anlegen(const fs::path& ordner, const std::string& name, std::size_t groesse = 0) {
    if (!name.empty() && name.back() == '/') {
      const auto pfad = ordner / name.substr(0, name.size() - 1);
      fs::create_directories(pfad);
      return pfad;
    }
    fs::create_directories(ordner);
    const auto pfad = ordner / name;
    std::ofstream(pfad, std::ios::binary) << std::string(groesse, 'x');
    return pfad;
  }

  static std::vector<std::string> namen(const json& antwort) {
    std::vector<std::string> n;
    for (const auto& e : antwort.at("eintraege")) n.push_back(e.at("n").get<std::string>());
    return n;
  }

  static const json* eintrag(const json& antwort, const std::string& name) {
    for (const auto& e : antwort.at("eintraege")) {
      if (e.at("n") == name) return &e;
    }
    return nullptr;
  }

  const fs::path wurzel_ =
      test::wurzel() / ("ordnerliste-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
};

TEST_F(OrdnerlisteTest, VisibleEntriesInTheOrderAFileManagerShows) {
  struct Fall {
    const char* name;
    std::vector<std::string> anlegen;
    std::vector<std::string> erwartet;
  };
  const std::vector<Fall> faelle = {
      {"dot files and dot folders are hidden", {".versteckt", ".verborgen/", "sichtbar", ".x/"}, {"sichtbar"}},
      {"digit runs by their value", {"d10/", "d2/", "d1/", "d100/"}, {"d1", "d2", "d10", "d100"}},
      {"digits inside file names",
       {"Bild 10.png", "Bild 2.png", "Bild 3.png"},
       {"Bild 2.png", "Bild 3.png", "Bild 10.png"}},
      {"case does not decide", {"Zebra", "apfel", "Mango", "birne"}, {"apfel", "birne", "Mango", "Zebra"}},
      {"case comes after the letters", {"Ab", "aa", "AC"}, {"aa", "Ab", "AC"}},
      {"folders before files",
       {"a-datei", "z-ordner/", "m-ordner/", "b-datei"},
       {"m-ordner", "z-ordner", "a-datei", "b-datei"}},
      {"an empty folder", {}, {}},
  };
  int nr = 0;
  for (const auto& f : faelle) {
    const auto ordner = wurzel_ / std::to_string(nr++);
    fs::create_directories(ordner);
    for (const auto& n : f.anlegen) anlegen(ordner, n);
    const auto antwort = Ordnerliste::antwort(ordner.string());
    EXPECT_FALSE(antwort.contains("fehler")) << f.name;
    EXPECT_EQ(namen(antwort), f.erwartet) << f.name;
  }
}

TEST_F(OrdnerlisteTest, EntriesCarryPathKindSizeAndDate) {
  const auto ordner = wurzel_ / "inhalt";
  const auto datei = anlegen(ordner, "bericht.txt", 1234);
  anlegen(ordner, "leer.txt");
  anlegen(ordner, "Fotos/");
  // A fixed local time, away from any clock change.
  std::tm zeit{};
  zeit.tm_year = 2024 - 1900;
  zeit.tm_mon = 2;
  zeit.tm_mday = 5;
  zeit.tm_hour = 7;
  zeit.tm_min = 9;
  zeit.tm_sec = 30;
  zeit.tm_isdst = -1;
  const timespec zeiten[2] = {{std::mktime(&zeit), 0}, {std::mktime(&zeit), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, datei.c_str(), zeiten, 0), 0);

  const auto antwort = Ordnerliste::antwort(ordner.string());
  EXPECT_EQ(antwort.at("pfad"), ordner.string());
  EXPECT_EQ(antwort.at("eltern"), wurzel_.string());
  EXPECT_FALSE(antwort.contains("fehler"));
  ASSERT_EQ(namen(antwort), (std::vector<std::string>{"Fotos", "bericht.txt", "leer.txt"}));

  const auto& fotos = antwort["eintraege"][0];
  EXPECT_EQ(fotos.at("p"), (ordner / "Fotos").string());
  EXPECT_EQ(fotos.at("o"), true);
  EXPECT_FALSE(fotos.contains("g")) << "a folder has no size";
  EXPECT_EQ(fotos.at("d").get<std::string>().size(), 16u);

  const auto& bericht = antwort["eintraege"][1];
  EXPECT_EQ(bericht,
            json({{"n", "bericht.txt"}, {"p", datei.string()}, {"o", false}, {"g", 1234}, {"d", "05.03.2024 07:09"}}));
  EXPECT_EQ(antwort["eintraege"][2].at("g"), 0);
}

TEST_F(OrdnerlisteTest, PathsGoodAndBad) {
  const auto ordner = wurzel_ / "da";
  anlegen(ordner, "drin.txt");
  const auto datei = anlegen(wurzel_, "eine-datei.txt", 3);
  fs::create_symlink(wurzel_ / "kreis-b", wurzel_ / "kreis-a");
  fs::create_symlink(wurzel_ / "kreis-a", wurzel_ / "kreis-b");
  struct Fall {
    const char* name;
    std::string pfad;
    json eltern;
    // 0: the folder is listed.
    int fehler;
    // The path every entry starts with.
    std::string praefix;
  };
  const std::vector<Fall> faelle = {
      {"the root", "/", nullptr, 0, "/"},
      {"the root named twice", "//", nullptr, 0, "/"},
      {"a folder below the root", "/tmp", "/", 0, "/tmp/"},
      {"a trailing slash", ordner.string() + "/", wurzel_.string(), 0, ordner.string() + "/"},
      {"doubled slashes", wurzel_.string() + "//da", wurzel_.string(), 0, wurzel_.string() + "//da/"},
      {"a missing path", (wurzel_ / "fehlt").string(), wurzel_.string(), ENOENT, ""},
      {"below a missing path", (wurzel_ / "fehlt" / "auch").string(), (wurzel_ / "fehlt").string(), ENOENT, ""},
      {"a file's path", datei.string(), wurzel_.string(), ENOTDIR, ""},
      {"a link that leads in a circle", (wurzel_ / "kreis-a").string(), wurzel_.string(), ELOOP, ""},
      {"a relative path", "tmp", nullptr, EINVAL, ""},
      {"a NUL byte that would cut the path short", ordner.string() + std::string("\0/x", 3),
       ordner.string() + std::string(1, '\0'), EINVAL, ""},
  };
  for (const auto& f : faelle) {
    const auto antwort = Ordnerliste::antwort(f.pfad);
    EXPECT_EQ(antwort.at("pfad"), f.pfad) << f.name;
    EXPECT_EQ(antwort.at("eltern"), f.eltern) << f.name;
    ASSERT_TRUE(antwort.at("eintraege").is_array()) << f.name;
    if (f.fehler != 0) {
      EXPECT_EQ(antwort.value("fehler", ""), std::strerror(f.fehler)) << f.name;
      EXPECT_TRUE(antwort["eintraege"].empty()) << f.name;
      continue;
    }
    EXPECT_FALSE(antwort.contains("fehler")) << f.name << ": " << antwort.value("fehler", "");
    EXPECT_FALSE(antwort["eintraege"].empty()) << f.name;
    for (const auto& e : antwort["eintraege"]) {
      EXPECT_EQ(e.at("p"), f.praefix + e.at("n").get<std::string>()) << f.name;
    }
  }
  // "/tmp" is listed as a folder of the root.
  const auto wurzel = Ordnerliste::antwort("/");
  const auto* tmp = eintrag(wurzel, "tmp");
  ASSERT_NE(tmp, nullptr);
  EXPECT_EQ(tmp->at("o"), true);
}

TEST_F(OrdnerlisteTest, LargeFoldersAreCutAt1500FoldersAnd3000Files) {
  const auto ordner = wurzel_ / "gross";
  fs::create_directories(ordner);
  // Names appended to the path, not `"o" + ...`: g++ 12 at -O3 takes that for an overlapping copy.
  for (int i = 0; i < 2000; ++i) fs::create_directory((ordner / "o") += std::to_string(i));
  for (int i = 0; i < 5000; ++i) std::ofstream((ordner / "f") += std::to_string(i));

  const auto antwort = Ordnerliste::antwort(ordner.string());
  const auto& e = antwort.at("eintraege");
  ASSERT_EQ(e.size(), 4500u);
  for (std::size_t i = 0; i < e.size(); ++i) {
    ASSERT_EQ(e[i].at("o"), i < 1500) << i;
  }
  // The first ones in name order are kept.
  EXPECT_EQ(e[0].at("n"), "o0");
  EXPECT_EQ(e[1499].at("n"), "o1499");
  EXPECT_EQ(e[1500].at("n"), "f0");
  EXPECT_EQ(e[4499].at("n"), "f2999");
}

TEST_F(OrdnerlisteTest, LinksCountAsWhatTheyPointTo) {
  const auto ordner = wurzel_ / "links";
  const auto ziel = anlegen(wurzel_, "ziel/");
  const auto datei = anlegen(wurzel_, "ziel.txt", 77);
  fs::create_directories(ordner);
  fs::create_directory_symlink(ziel, ordner / "zum-ordner");
  fs::create_symlink(datei, ordner / "zur-datei");
  fs::create_symlink(wurzel_ / "gibt-es-nicht", ordner / "ins-leere");
  fs::create_symlink(ordner / "kreis-b", ordner / "kreis-a");
  fs::create_symlink(ordner / "kreis-a", ordner / "kreis-b");

  const auto antwort = Ordnerliste::antwort(ordner.string());
  EXPECT_FALSE(antwort.contains("fehler"));
  ASSERT_EQ(namen(antwort), (std::vector<std::string>{"zum-ordner", "ins-leere", "kreis-a", "kreis-b", "zur-datei"}));
  const auto& e = antwort["eintraege"];
  EXPECT_EQ(e[0].at("o"), true);
  EXPECT_FALSE(e[0].contains("g"));
  EXPECT_EQ(e[0].at("p"), (ordner / "zum-ordner").string()) << "the link's own path, not its target";
  EXPECT_EQ(e[0].at("d").get<std::string>().size(), 16u);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(e[i].at("o"), false) << e[i];
    EXPECT_EQ(e[i].at("g"), 0) << e[i];
    EXPECT_EQ(e[i].at("d"), "") << e[i];
  }
  EXPECT_EQ(e[4].at("o"), false);
  EXPECT_EQ(e[4].at("g"), 77);
  EXPECT_EQ(e[4].at("d").get<std::string>().size(), 16u);
}

TEST_F(OrdnerlisteTest, NamesThatAreNoUtf8AreShownWithReplacementCharacters) {
  const auto ordner = wurzel_ / "kaputt";
  anlegen(ordner, "a\xff\xfe b.txt", 5);
  anlegen(ordner, "gut.txt");
  anlegen(ordner, "Ordner \xc3/");

  const auto antwort = Ordnerliste::antwort(ordner.string());
  ASSERT_EQ(namen(antwort),
            (std::vector<std::string>{"Ordner \xEF\xBF\xBD", "a\xEF\xBF\xBD\xEF\xBF\xBD b.txt", "gut.txt"}));
  EXPECT_EQ(antwort["eintraege"][1].at("g"), 5);
  EXPECT_EQ(antwort["eintraege"][1].at("p"), ordner.string() + "/a\xEF\xBF\xBD\xEF\xBF\xBD b.txt");
  // The answer as it goes on the wire is whole.
  const auto zurueck = json::parse(Json::text(antwort), nullptr, false);
  ASSERT_FALSE(zurueck.is_discarded());
  EXPECT_EQ(zurueck, antwort);
}

class StartpunkteTest : public OrdnerlisteTest {
 protected:
  test::Eingesetzt<Pfade> pfade_{pfadeUnter(wurzel_)};
};

TEST_F(StartpunkteTest, PlacesThatExistThenTheVolumes) {
  anlegen(wurzel_, "Schreibtisch/");
  anlegen(wurzel_, "Downloads/");
  // A file where a place should be is no place.
  anlegen(wurzel_, "Bilder");
  test::Eingesetzt<Laufwerke> laufwerke{std::make_shared<TestLaufwerke>(
      std::vector<Laufwerke::Laufwerk>{{"USB-STICK", "/media/anna/USB-STICK"}, {"", "/mnt/nas"}})};

  const auto ort = [&](const char* n, const char* ordner) {
    return json({{"n", n}, {"p", (wurzel_ / ordner).string()}, {"o", true}, {"s", "ort"}});
  };
  const json heim = {{"n", "Persönlicher Ordner"}, {"p", wurzel_.string()}, {"o", true}, {"s", "ort"}};
  const json volumes = {{{"n", "USB-STICK"}, {"p", "/media/anna/USB-STICK"}, {"o", true}, {"s", "laufwerk"}},
                        {{"n", "nas"}, {"p", "/mnt/nas"}, {"o", true}, {"s", "laufwerk"}}};

  auto antwort = Ordnerliste::antwort("");
  EXPECT_EQ(antwort,
            json({{"pfad", ""},
                  {"eltern", nullptr},
                  {"eintraege",
                   {heim, ort("Schreibtisch", "Schreibtisch"), ort("Downloads", "Downloads"), volumes[0],
                    volumes[1]}}}));

  anlegen(wurzel_, "Dokumente/");
  Sprache::setzen("en");
  antwort = Ordnerliste::antwort("");
  auto heimEnglisch = heim;
  heimEnglisch["n"] = "Home";
  EXPECT_EQ(antwort.at("eintraege"), json({heimEnglisch, ort("Desktop", "Schreibtisch"), ort("Documents", "Dokumente"),
                                           ort("Downloads", "Downloads"), volumes[0], volumes[1]}));
}

TEST_F(StartpunkteTest, WithoutAVolumeServiceOnlyThePlaces) {
  anlegen(wurzel_, "Bilder/");
  test::Eingesetzt<Laufwerke> keine{nullptr};
  const auto antwort = Ordnerliste::antwort("");
  EXPECT_EQ(namen(antwort), (std::vector<std::string>{"Persönlicher Ordner", "Bilder"}));
  EXPECT_FALSE(antwort.contains("fehler"));
}

TEST_F(StartpunkteTest, AnEmptyHomeStillOffersTheHomeFolderAndItsListingIsEmptyNotAnError) {
  test::Eingesetzt<Laufwerke> keine{nullptr};
  Sprache::setzen("en");
  const auto antwort = Ordnerliste::antwort("");
  EXPECT_EQ(antwort.at("eintraege"),
            json({{{"n", "Home"}, {"p", wurzel_.string()}, {"o", true}, {"s", "ort"}}}));
  // The home folder opens like any other folder; with nothing visible in it the listing is empty.
  const auto inhalt = Ordnerliste::antwort(wurzel_.string());
  EXPECT_FALSE(inhalt.contains("fehler"));
  EXPECT_EQ(inhalt.at("eintraege"), json::array());
}

}  // namespace
}  // namespace vyn
