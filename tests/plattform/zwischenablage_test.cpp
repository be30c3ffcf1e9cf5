#include "plattform/zwischenablage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "plattform/test/test_zwischenablage.h"

namespace vyn {
namespace {

TEST(AblageSpeicher, LimitsReportTooLongAndNeverCut) {
  struct Fall {
    std::size_t laenge;
    std::size_t grenze;
    bool zuLang;
  };
  // The session asks for less than 1,000,000 bytes, the viewer for at most 1,000,000.
  const std::vector<Fall> faelle = {
      {999'999, 999'999, false}, {1'000'000, 999'999, true},  {1'000'000, 1'000'000, false},
      {1'000'001, 1'000'000, true}, {1'000'001, 5'000'000, true}, {0, 0, false},
  };
  for (const auto& f : faelle) {
    AblageSpeicher speicher;
    const std::string text(f.laenge, 'a');
    speicher.aenderungFertig(speicher.aenderungBeginnt(), text);
    const AblageStand s = speicher.stand(f.grenze);
    EXPECT_EQ(s.zahl, 1);
    EXPECT_EQ(s.zuLang, f.zuLang) << f.laenge << " bei Grenze " << f.grenze;
    if (f.zuLang) {
      EXPECT_FALSE(s.text);
    } else {
      ASSERT_TRUE(s.text);
      EXPECT_EQ(*s.text, text);
    }
  }
}

TEST(AblageSpeicher, ALateAnswerNeverOverwritesANewerChangeOrOwnText) {
  AblageSpeicher speicher;
  // Two copies by another program in a row: only the answer to the second counts.
  const auto erste = speicher.aenderungBeginnt();
  const auto zweite = speicher.aenderungBeginnt();
  EXPECT_TRUE(speicher.aenderungFertig(zweite, "zwei"));
  EXPECT_FALSE(speicher.aenderungFertig(erste, "eins"));
  EXPECT_FALSE(speicher.aenderungFertig(zweite, "noch einmal"));
  EXPECT_EQ(speicher.zahl(), 1);
  EXPECT_EQ(speicher.stand(100).text, "zwei");

  // A read still under way when this program writes describes a clipboard that is gone.
  const auto offen = speicher.aenderungBeginnt();
  EXPECT_EQ(speicher.eigenerText("eigen"), 2);
  EXPECT_FALSE(speicher.aktuell(offen));
  EXPECT_FALSE(speicher.aenderungFertig(offen, "fremd"));
  EXPECT_EQ(speicher.zahl(), 2);
  EXPECT_EQ(speicher.stand(100).text, "eigen");

  // Something that is not text moves the counter without a text.
  speicher.aenderungFertig(speicher.aenderungBeginnt(), std::nullopt);
  const AblageStand s = speicher.stand(100);
  EXPECT_EQ(s.zahl, 3);
  EXPECT_FALSE(s.text);
  EXPECT_FALSE(s.zuLang);
}

TEST(AblageSpeicher, CounterAndTextAlwaysMoveTogether) {
  AblageSpeicher speicher;
  std::atomic<bool> fertig = false;
  std::thread schreiber([&] {
    for (int i = 1; i <= 20'000; ++i) {
      if (i % 2) {
        speicher.eigenerText(std::to_string(i));
      } else {
        speicher.aenderungFertig(speicher.aenderungBeginnt(), std::to_string(i));
      }
    }
    fertig = true;
  });
  std::int64_t zuletzt = 0;
  while (!fertig) {
    const AblageStand s = speicher.stand(100);
    ASSERT_GE(s.zahl, zuletzt);
    zuletzt = s.zahl;
    if (s.zahl > 0) {
      ASSERT_EQ(s.text, std::to_string(s.zahl));
    }
    // Whoever sees a counter and then reads the text gets that text or a newer one.
    const std::int64_t z = speicher.zahl();
    if (z == 0) continue;
    const AblageStand danach = speicher.stand(100);
    ASSERT_TRUE(danach.text);
    ASSERT_GE(std::stoll(*danach.text), z);
  }
  schreiber.join();
  EXPECT_EQ(speicher.zahl(), 20'000);
}

TEST(TestZwischenablage, RecordsWritesAndForeignCopies) {
  TestZwischenablage ablage;
  ablage.fremdKopieren("vorher");
  EXPECT_EQ(ablage.setzen("vom Helfer"), 2);
  ablage.fremdKopieren(std::nullopt);
  EXPECT_EQ(ablage.zahl(), 3);
  EXPECT_FALSE(ablage.stand(10).text);
  EXPECT_EQ(ablage.geschrieben(), std::vector<std::string>{"vom Helfer"});
}

}  // namespace
}  // namespace vyn
