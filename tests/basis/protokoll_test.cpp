#include "basis/protokoll.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "plattform/datei.h"
#include "plattform/pfade.h"

namespace vyn {
namespace {

std::filesystem::path ordner() { return Pfade::gemeinsam().datenHeim() / "VYN Remote macOS"; }

TEST(Protokoll, FirstLineCreatesFolderAndFile) {
  std::filesystem::remove_all(ordner());
  Protokoll::schreiben("Verbindung von 127.0.0.1");
  Protokoll::leeren();
  const auto inhalt = ganzLesen(ordner() / "sitzung.log");
  ASSERT_TRUE(inhalt);
  EXPECT_TRUE(std::regex_match(*inhalt, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  Verbindung von 127\.0\.0\.1\n)")))
      << *inhalt;
}

TEST(Protokoll, TrimsOnlyAboveTheLimit) {
  struct Fall {
    std::uintmax_t groesse;
    std::uintmax_t danach;  // size before the new line is appended
  };
  for (auto [groesse, danach] : {Fall{2'000'000, 2'000'000}, Fall{2'000'001, 1'000'000}}) {
    SCOPED_TRACE(groesse);
    std::filesystem::remove_all(ordner());
    std::filesystem::create_directories(ordner());
    std::string alt(groesse, 'a');
    // The last bytes are marked so that the test sees which end was kept.
    alt.replace(alt.size() - 3, 3, "END");
    std::ofstream(ordner() / "sitzung.log", std::ios::binary) << alt;
    Protokoll::schreiben("neu");
    Protokoll::leeren();
    const auto inhalt = *ganzLesen(ordner() / "sitzung.log");
    const auto zeile = inhalt.substr(danach);
    EXPECT_EQ(inhalt.size(), danach + zeile.size());
    EXPECT_EQ(inhalt.substr(danach - 3, 3), "END");
    EXPECT_TRUE(zeile.ends_with("  neu\n")) << zeile;
    EXPECT_EQ(zeile.size(), 19u + 2u + 3u + 1u);
  }
}

TEST(Protokoll, ManyThreadsGiveWholeLinesInPerThreadOrder) {
  std::filesystem::remove_all(ordner());
  constexpr int faeden = 8;
  constexpr int zeilen = 500;
  std::vector<std::thread> alle;
  for (int f = 0; f < faeden; ++f) {
    alle.emplace_back([f] {
      for (int z = 0; z < zeilen; ++z) Protokoll::schreiben("faden " + std::to_string(f) + " zeile " + std::to_string(z));
    });
  }
  for (auto& t : alle) t.join();
  Protokoll::leeren();
  std::istringstream ein(*ganzLesen(Protokoll::datei()));
  std::map<int, int> naechste;
  std::string zeile;
  int anzahl = 0;
  const std::regex muster(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  faden (\d+) zeile (\d+))");
  while (std::getline(ein, zeile)) {
    std::smatch treffer;
    ASSERT_TRUE(std::regex_match(zeile, treffer, muster)) << zeile;
    const int f = std::stoi(treffer[1]);
    EXPECT_EQ(std::stoi(treffer[2]), naechste[f]++);
    ++anzahl;
  }
  EXPECT_EQ(anzahl, faeden * zeilen);
}

}  // namespace
}  // namespace vyn
