#include "plattform/vorgaben.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "plattform/datei.h"
#include "plattform/pfade.h"

namespace vyn {
namespace {

std::filesystem::path standardDatei() {
  return Pfade::gemeinsam().konfiguration() / "VYN Remote macOS" / "vorgaben.json";
}

TEST(Vorgaben, FileStoreWritesPrivatelyAndReloads) {
  std::filesystem::remove_all(Pfade::gemeinsam().konfiguration());
  {
    auto v = standardVorgaben();
    EXPECT_FALSE(v->wert("server"));
    v->setzen("server", "relais.example:47820");
    v->setzen("idVersuch", 2);
    v->setzen("erlauben", false);
    v->setzen("weg", 1);
    v->entfernen("weg");
  }
  struct stat info {};
  ASSERT_EQ(::stat(standardDatei().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto wieder = standardVorgaben();
  EXPECT_EQ(wieder->text("server"), "relais.example:47820");
  EXPECT_EQ(wieder->ganzzahl("idVersuch"), 2);
  EXPECT_EQ(wieder->schalter("erlauben"), false);
  EXPECT_FALSE(wieder->wert("weg"));
  // Typed reads give nothing for another type.
  EXPECT_FALSE(wieder->text("idVersuch"));
  EXPECT_FALSE(wieder->ganzzahl("erlauben"));
  wieder->setzen("server", nullptr);
  EXPECT_FALSE(standardVorgaben()->wert("server"));
}

TEST(Vorgaben, DamagedFileCountsAsEmpty) {
  std::filesystem::create_directories(standardDatei().parent_path());
  std::ofstream(standardDatei()) << "[kaputt";
  auto v = standardVorgaben();
  EXPECT_FALSE(v->wert("server"));
  v->setzen("a", 1);
  EXPECT_EQ(standardVorgaben()->ganzzahl("a"), 1);
}

TEST(Vorgaben, DeeplyNestedFileCountsAsEmptyAndStaysAsItIs) {
  std::filesystem::create_directories(standardDatei().parent_path());
  const std::string tief = "{\"server\":" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}";
  std::ofstream(standardDatei()) << tief;
  EXPECT_FALSE(standardVorgaben()->wert("server"));
  EXPECT_EQ(ganzLesen(standardDatei()), tief);
}

TEST(Vorgaben, WholeNumbersBeyond64BitsSignedAreNone) {
  auto v = speicherVorgaben();
  const struct {
    nlohmann::json wert;
    std::optional<std::int64_t> zahl;
  } faelle[] = {
      {INT64_MAX, INT64_MAX},
      {INT64_MIN, INT64_MIN},
      {std::uint64_t{INT64_MAX}, INT64_MAX},
      // Once read as -1.
      {UINT64_MAX, std::nullopt},
      {std::uint64_t{INT64_MAX} + 1, std::nullopt},
      {2.0, std::nullopt},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.wert.dump());
    v->setzen("zahl", fall.wert);
    EXPECT_EQ(v->ganzzahl("zahl"), fall.zahl);
  }
}

TEST(Vorgaben, SuiteOnlyWhenItsFileExists) {
  EXPECT_EQ(suiteVorgaben("de.vynwerk.remote.mac"), nullptr);
  const auto datei = Pfade::gemeinsam().konfiguration() / "de.vynwerk.remote.mac" / "vorgaben.json";
  std::filesystem::create_directories(datei.parent_path());
  std::ofstream(datei) << R"({"idVersuch": 3})";
  auto alt = suiteVorgaben("de.vynwerk.remote.mac");
  ASSERT_NE(alt, nullptr);
  EXPECT_EQ(alt->ganzzahl("idVersuch"), 3);
}

TEST(Vorgaben, ManyWritersLeaveAValidFileWithEveryKey) {
  std::filesystem::remove_all(Pfade::gemeinsam().konfiguration());
  auto v = standardVorgaben();
  std::vector<std::thread> faeden;
  for (int f = 0; f < 8; ++f) {
    faeden.emplace_back([&, f] {
      for (int i = 0; i < 20; ++i) v->setzen(std::to_string(f) + "_" + std::to_string(i), i);
    });
  }
  for (auto& t : faeden) t.join();
  auto gelesen = nlohmann::json::parse(*ganzLesen(standardDatei()));
  EXPECT_EQ(gelesen.size(), 160u);
}

}  // namespace
}  // namespace vyn
