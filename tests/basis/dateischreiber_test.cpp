#include "basis/dateischreiber.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "dateigrenze.h"
#include "testordner.h"

namespace vyn {
namespace {

namespace fs = std::filesystem;

class DateischreiberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ordner = test::wurzel() / "dateischreiber";
    fs::create_directories(ordner);
  }
  void TearDown() override {
    std::error_code fehler;
    fs::remove_all(ordner, fehler);
  }

  std::unique_ptr<Dateischreiber> anlegen(const std::string& name) {
    Dateigriff griff;
    if (Dateigriff::anlegen(ordner / name, griff) != Dateigriff::Anlage::neu) return nullptr;
    return std::make_unique<Dateischreiber>(std::move(griff));
  }

  std::string inhalt(const std::string& name) {
    std::ifstream datei(ordner / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(datei), {}};
  }

  fs::path ordner;
};

// Piece sizes vary and their sum is several times the bound, so hand-overs wait for room and buffers
// of other sizes are reused: the file must still hold every byte in order.
TEST_F(DateischreiberTest, EveryPieceReachesTheFileInOrder) {
  auto schreiber = anlegen("ganz.bin");
  ASSERT_TRUE(schreiber);
  std::string erwartet;
  for (int i = 0; i < 120; ++i) {
    const std::string stueck(static_cast<std::size_t>((i * 7919) % 300'000 + 1), static_cast<char>('a' + i % 26));
    erwartet += stueck;
    ASSERT_TRUE(schreiber->schreiben(alsBytes(stueck))) << i;
  }
  EXPECT_TRUE(schreiber->abschliessen());
  EXPECT_EQ(schreiber->geschrieben(), static_cast<std::int64_t>(erwartet.size()));
  EXPECT_EQ(inhalt("ganz.bin"), erwartet);
  // Closed: nothing more is taken.
  EXPECT_FALSE(schreiber->schreiben(alsBytes("mehr")));
  EXPECT_EQ(inhalt("ganz.bin").size(), erwartet.size());
}

TEST_F(DateischreiberTest, AFailedWriteShowsAtTheEndAndCountsOnlyWhatWasWritten) {
  auto schreiber = anlegen("voll.bin");
  ASSERT_TRUE(schreiber);
  const std::string stueck(40'000, 'v');
  test::Dateigrenze grenze(100'000);
  ASSERT_TRUE(grenze.gesetzt());
  bool angenommen = true;
  for (int i = 0; i < 3; ++i) angenommen = schreiber->schreiben(alsBytes(stueck)) && angenommen;
  const bool gut = schreiber->abschliessen();
  grenze.aufheben();

  EXPECT_TRUE(angenommen);
  EXPECT_FALSE(gut);
  EXPECT_EQ(schreiber->geschrieben(), 80'000);
  EXPECT_FALSE(schreiber->schreiben(alsBytes("mehr")));
}

TEST_F(DateischreiberTest, AFailureRefusesTheNextPiece) {
  auto schreiber = anlegen("voll.bin");
  ASSERT_TRUE(schreiber);
  test::Dateigrenze grenze(10);
  ASSERT_TRUE(grenze.gesetzt());
  ASSERT_TRUE(schreiber->schreiben(alsBytes("mehr als zehn Bytes")));
  // The thread meets the limit at its own pace; the hand-overs after that are refused.
  bool abgelehnt = false;
  for (int i = 0; i < 10'000 && !abgelehnt; ++i) {
    abgelehnt = !schreiber->schreiben(alsBytes("x"));
    if (!abgelehnt) std::this_thread::yield();
  }
  static_cast<void>(schreiber->abschliessen());
  grenze.aufheben();
  EXPECT_TRUE(abgelehnt);
  EXPECT_EQ(schreiber->geschrieben(), 0);
}

// A cancel comes from another thread while the receiver hands pieces over, often waiting for room:
// the receiver's next hand-over is refused, and both return.
TEST_F(DateischreiberTest, DroppingFromAnotherThreadStopsTheHandOvers) {
  auto schreiber = anlegen("abbruch.bin");
  ASSERT_TRUE(schreiber);
  std::atomic<int> uebergeben{0};
  std::thread empfaenger([&] {
    const Bytes stueck(262'144, 7);
    while (schreiber->schreiben(stueck)) ++uebergeben;
  });
  while (uebergeben.load() < 40) std::this_thread::yield();
  schreiber->verwerfen();
  empfaenger.join();
  EXPECT_FALSE(schreiber->schreiben(alsBytes("danach")));
  EXPECT_LE(schreiber->geschrieben(), static_cast<std::int64_t>(uebergeben.load()) * 262'144);
  EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(ordner / "abbruch.bin")), schreiber->geschrieben());
}

}  // namespace
}  // namespace vyn
