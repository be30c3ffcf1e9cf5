#include "basis/daten.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "basis/protokoll.h"
#include "basis/sprache.h"
#include "plattform/datei.h"
#include "plattform/pfade.h"
#include "plattform/test/test_arbeitsplatz.h"

namespace vyn {
namespace {

class DatenTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(Daten::ordner());
    arbeitsplatz_ = std::make_shared<TestArbeitsplatz>();
    altArbeitsplatz_ = Arbeitsplatz::einsetzen(arbeitsplatz_);
  }
  void TearDown() override { Arbeitsplatz::einsetzen(altArbeitsplatz_); }

  static std::filesystem::path datei() { return Daten::ordner() / "einstellungen.json"; }
  static void schreiben(const std::string& inhalt) {
    std::ofstream(datei(), std::ios::binary) << inhalt;
  }
  static json aufDisk() { return json::parse(*ganzLesen(datei())); }
  static std::vector<std::filesystem::path> beiseitegelegt() {
    std::vector<std::filesystem::path> dateien;
    for (auto& eintrag : std::filesystem::directory_iterator(Daten::ordner())) {
      if (eintrag.path().filename().string().starts_with("einstellungen.json.defekt-")) dateien.push_back(eintrag);
    }
    return dateien;
  }

  std::shared_ptr<TestArbeitsplatz> arbeitsplatz_;
  std::shared_ptr<Arbeitsplatz> altArbeitsplatz_;
};

TEST_F(DatenTest, NoFileGivesTheDefaultsOnDisk) {
  Daten daten;
  const json erwartet = {{"design", "vyn"}, {"favoriten", json::array()}, {"qualitaet", "mittel"},
                         {"sprache", Sprache::system()}};
  EXPECT_EQ(aufDisk(), erwartet);
  struct stat info {};
  ASSERT_EQ(::stat(datei().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(beiseitegelegt().empty());
}

TEST_F(DatenTest, LoadTable) {
  // Writing back a file nested this deep once overflowed the stack at start.
  const std::string tief = "{\"design\":" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}";
  struct Fall {
    const char* name;
    const char* inhalt;
    bool beiseite;
    json erwartet;  // what the loaded store holds
  };
  const std::vector<Fall> faelle = {
      {"not JSON", "{kaputt", true,
       {{"design", "vyn"}, {"favoriten", json::array()}, {"qualitaet", "mittel"}, {"sprache", Sprache::system()}}},
      {"a list at the top", "[1,2]", true,
       {{"design", "vyn"}, {"favoriten", json::array()}, {"qualitaet", "mittel"}, {"sprache", Sprache::system()}}},
      {"nested deeper than any settings file", tief.c_str(), true,
       {{"design", "vyn"}, {"favoriten", json::array()}, {"qualitaet", "mittel"}, {"sprache", Sprache::system()}}},
      {"wrong-typed keys stay, favourites become a list", R"({"design": 7, "favoriten": "x", "sprache": "en"})",
       false,
       {{"design", 7}, {"favoriten", json::array()}, {"qualitaet", "mittel"}, {"sprache", "en"}}},
      {"bad elements dropped, pw dropped",
       R"({"favoriten": [{"id": "1", "pw": "klar"}, 5, "x", {"id": "2"}], "design": "nacht", "sprache": "de", "qualitaet": "hoch"})",
       false,
       {{"design", "nacht"}, {"favoriten", {{{"id", "1"}}, {{"id", "2"}}}}, {"qualitaet", "hoch"}, {"sprache", "de"}}},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    std::filesystem::remove_all(Daten::ordner());
    std::filesystem::create_directories(Daten::ordner());
    schreiben(fall.inhalt);
    Daten daten;
    EXPECT_EQ(aufDisk(), fall.erwartet);
    EXPECT_EQ(daten.favoriten(), fall.erwartet["favoriten"]);
    auto aside = beiseitegelegt();
    ASSERT_EQ(aside.size(), fall.beiseite ? 1u : 0u);
    if (fall.beiseite) {
      EXPECT_EQ(*ganzLesen(aside[0]), fall.inhalt);
      Protokoll::leeren();
      EXPECT_NE(ganzLesen(Protokoll::datei()).value_or("").find("beiseitegelegt als " + aside[0].filename().string()),
                std::string::npos);
    }
  }
}

TEST_F(DatenTest, UnreadableFileIsSetAsideToo) {
  // A folder in the file's place cannot be read, even by root.
  std::filesystem::create_directories(datei());
  Daten daten;
  EXPECT_EQ(daten.text("design", ""), "vyn");
  EXPECT_EQ(beiseitegelegt().size(), 1u);
}

TEST_F(DatenTest, TypedReads) {
  Daten daten;
  daten.setzen("gleit", 2.9);
  daten.setzen("negativ", -2.9);
  daten.setzen("wahr", true);
  daten.setzen("text", "5");
  daten.setzen("riesig", 1e300);
  daten.setzen("gross", json(std::uint64_t{18446744073709551615u}));
  daten.setzen("klein", json(std::int64_t{INT64_MIN}));
  struct Fall {
    const char* schluessel;
    std::int64_t erwartet;
  };
  for (auto [schluessel, erwartet] : std::vector<Fall>{{"gleit", 2},
                                                       {"negativ", -2},
                                                       {"wahr", 1},
                                                       {"text", 42},
                                                       {"riesig", 42},
                                                       {"gross", 42},
                                                       {"klein", INT64_MIN},
                                                       {"fehlt", 42}}) {
    EXPECT_EQ(daten.zahl(schluessel, 42), erwartet) << schluessel;
  }
  EXPECT_TRUE(daten.schalter("wahr"));
  EXPECT_FALSE(daten.schalter("gleit"));
  EXPECT_EQ(daten.text("text", "d"), "5");
  EXPECT_EQ(daten.text("gleit", "d"), "d");
  EXPECT_FALSE(daten.roh("cmdAlsStrg").has_value());
  daten.setzen("design", 3);
  EXPECT_EQ(daten.text("design", "vyn"), "vyn");
  EXPECT_EQ(daten.sitzung(), json::object());
  daten.setzen("sitzung", json{{"fps", 20}});
  EXPECT_EQ(daten.sitzung()["fps"], 20);
}

TEST_F(DatenTest, NothingAndNullBothRemoveTheKeyFromTheFile) {
  Daten daten;
  daten.setzen("a", 1);
  daten.setzen("b", 2);
  ASSERT_TRUE(aufDisk().contains("a"));
  daten.setzen("a", std::nullopt);
  daten.setzen("b", json(nullptr));
  EXPECT_FALSE(aufDisk().contains("a"));
  EXPECT_FALSE(aufDisk().contains("b"));
  EXPECT_FALSE(daten.roh("a").has_value());
}

TEST_F(DatenTest, FileIsSortedAndPrettyAndReloads) {
  {
    Daten daten;
    daten.setzen("zeta", "ä");
    daten.setzen("alpha", json{{"x", 1}});
  }
  const auto text = *ganzLesen(datei());
  EXPECT_LT(text.find("\"alpha\""), text.find("\"zeta\""));
  EXPECT_NE(text.find("\n  \""), std::string::npos);
  Daten wieder;
  EXPECT_EQ(wieder.text("zeta", ""), "ä");
}

TEST_F(DatenTest, ConnectingAndRenaming) {
  Daten daten;
  daten.verbunden("123456789", "Büro-Mac", "mac", "192.168.1.5");
  auto neu = daten.favorit("123456789");
  ASSERT_TRUE(neu);
  EXPECT_EQ(neu->size(), 6u);
  EXPECT_EQ((*neu)["name"], "Büro-Mac");
  EXPECT_EQ((*neu)["geraetename"], "Büro-Mac");
  EXPECT_EQ((*neu)["typ"], "mac");
  EXPECT_EQ((*neu)["adresse"], "192.168.1.5");
  EXPECT_EQ((*neu)["zuletzt"].get<std::string>().size(), 16u);  // "dd.MM.yyyy HH:mm"

  daten.favoritAendern("123456789", Daten::umbenennen("Chef"));
  daten.verbunden("123456789", "Neuer Name", "windows", "Internet");
  auto alt = *daten.favorit("123456789");
  EXPECT_EQ(alt["name"], "Chef");
  EXPECT_EQ(alt["geraetename"], "Neuer Name");
  EXPECT_EQ(alt["typ"], "windows");
  EXPECT_EQ(alt["adresse"], "Internet");

  daten.favoritAendern("123456789", Daten::umbenennen(""));
  EXPECT_EQ((*daten.favorit("123456789"))["name"], "Neuer Name");

  daten.verbunden("987654321", "Zweiter", "mac", "x");
  EXPECT_EQ(daten.favoriten().size(), 2u);
  EXPECT_EQ(daten.favoriten()[1]["id"], "987654321");
  EXPECT_EQ(aufDisk()["favoriten"], daten.favoriten());

  // Renaming an unknown id changes nothing and writes nothing.
  std::filesystem::remove(datei());
  daten.favoritAendern("000000000", Daten::umbenennen("X"));
  EXPECT_FALSE(std::filesystem::exists(datei()));
}

TEST_F(DatenTest, PreviewFileAndFolders) {
  Daten daten;
  EXPECT_EQ(daten.vorschauDatei("123 456 789"), Daten::ordner() / "vorschau" / "123456789.jpg");
  EXPECT_EQ(daten.vorschauDatei("../../x1"), Daten::ordner() / "vorschau" / "1.jpg");
  EXPECT_TRUE(std::filesystem::is_directory(Daten::ordner() / "vorschau"));
  EXPECT_EQ(Daten::ziffern("١٢3"), "١٢3");  // Arabic-Indic digits are numbers too

  EXPECT_EQ(daten.dateiOrdner(), (Pfade::gemeinsam().downloads() / "VYN Remote").string());
  daten.setzen("dateiOrdner", "/tmp/eigen");
  EXPECT_EQ(daten.dateiOrdner(), "/tmp/eigen");
  EXPECT_EQ(Daten::screenshotOrdner(), (Pfade::gemeinsam().dokumente() / "VYN Remote" / "Screenshots").string());
  EXPECT_FALSE(std::filesystem::exists(Daten::screenshotOrdner()));
}

TEST_F(DatenTest, ShowingPaths) {
  const auto basis = Pfade::gemeinsam().dokumente() / "zeigen";
  std::filesystem::remove_all(basis);
  std::filesystem::create_directories(basis / "da");
  std::ofstream(basis / "da" / "datei.txt") << "x";

  Daten::zeigen((basis / "da").string(), false);
  Daten::zeigen((basis / "da" / "datei.txt").string(), false);
  Daten::zeigen((basis / "da" / "weg" / "verschwunden.txt").string(), false);
  EXPECT_FALSE(std::filesystem::exists(basis / "da" / "weg"));
  Daten::zeigen((basis / "neu" / "ordner").string(), true);
  EXPECT_TRUE(std::filesystem::is_directory(basis / "neu" / "ordner"));

  const std::vector<std::string> erwartet = {
      "ordner " + (basis / "da").string(),
      "datei " + (basis / "da" / "datei.txt").string(),
      "ordner " + (basis / "da").string(),
      "ordner " + (basis / "neu" / "ordner").string(),
  };
  EXPECT_EQ(arbeitsplatz_->auftraege(), erwartet);
}

}  // namespace
}  // namespace vyn
