// The viewer's input queue against the other end of an in-memory connection, on the manual clock:
// merging, order, the hold while a ping is late, the closed connection and the releases of what is
// held.
#include "helfer/eingabeschlange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "basis/leitung.h"
#include "plattform/test/test_hauptschleife.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using Art = NachrichtenArt;

Bytes maus(int x, int y, int a, int d = 0) { return Eingabeschlange::maus(x, y, a, d); }

class EingabeschlangeTest : public ::testing::Test {
 protected:
  // The ping `alter` ago is outstanding; nothing for no ping.
  void pingSeit(std::optional<Uhr::Dauer> alter) {
    gesendet_ = alter ? 1234 : 0;
    seit_ = Uhr::gemeinsam().jetzt() - alter.value_or(Uhr::Dauer{});
  }

  // The next message at the host. Reads wait on the manual clock, so a read never times out: what
  // must not have arrived is shown by `nichtsDavor`.
  std::optional<Verbindung::Nachricht> amHost() { return leitung.host->lesen(5s); }

  // Nothing from the queue reached the host before a marker sent past it now.
  void nichtsDavor() {
    const std::string marke = "marke";
    leitung.helfer->senden(Art::chatText, Bytes(marke.begin(), marke.end()));
    const auto n = amHost();
    ASSERT_TRUE(n);
    EXPECT_EQ(n->art, Art::chatText) << "input reached the host";
  }

  // Waits (in real time) until the drain has decided on the queue's head: held for a later look, or
  // taken out for the connection.
  bool entschieden() {
    const auto ende = std::chrono::steady_clock::now() + 5s;
    while (zeit.uhr().ausstehend() == 0 && !schlange->leer()) {
      if (std::chrono::steady_clock::now() > ende) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  // Waits (in real time) until the drain has put a held move aside for its next look.
  bool gehalten() {
    const auto ende = std::chrono::steady_clock::now() + 5s;
    while (zeit.uhr().ausstehend() == 0) {
      if (std::chrono::steady_clock::now() > ende) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  TestZeit zeit;
  test::Leitung leitung{false};
  std::atomic<std::uint64_t> gesendet_{0};
  std::atomic<Uhr::Zeitpunkt> seit_{};
  // After the connection: it goes first and lets go of its hold on the helper's end.
  std::shared_ptr<Eingabeschlange> schlange = Eingabeschlange::erstellen(leitung.helfer, [this] {
    return Eingabeschlange::Ping{gesendet_.load(), seit_.load()};
  });
};

TEST(Eingabeschlange, PageValuesAreLimitedToTheirFields) {
  EXPECT_EQ(Eingabeschlange::maus(70000, -5, 300, -40000), (Bytes{0xff, 0xff, 0, 0, 0xff, 0x00, 0x80}));
  EXPECT_EQ(Eingabeschlange::maus(0x1234, 65535, 7, 120), (Bytes{0x34, 0x12, 0xff, 0xff, 7, 120, 0}));
  EXPECT_EQ(Eingabeschlange::maus(1, 2, 7, -120), (Bytes{1, 0, 2, 0, 7, 0x88, 0xff}));
  EXPECT_EQ(Eingabeschlange::maus(0, 0, 0, 40000), (Bytes{0, 0, 0, 0, 0, 0xff, 0x7f}));
  EXPECT_EQ(Eingabeschlange::taste(65, true), (Bytes{65, 0, 1}));
  EXPECT_EQ(Eingabeschlange::taste(255, false), (Bytes{255, 0, 0}));
  for (int vk : {0, -1, 256, 300}) EXPECT_TRUE(Eingabeschlange::taste(vk, true).empty()) << vk;
}

// Ten moves while a lone move is held become one message with the last position; the answer to the
// ping lets it go at the next look.
TEST_F(EingabeschlangeTest, MovesMergeIntoOneWhileHeldAndLeaveWhenThePongCame) {
  pingSeit(3s);
  for (int i = 1; i <= 10; ++i) schlange->schicken(Art::mausEreignis, maus(i * 100, i, 0));
  ASSERT_TRUE(gehalten());
  zeit.vorstellen(Eingabeschlange::haltePause);
  ASSERT_TRUE(gehalten()) << "still held: the ping is still late";
  nichtsDavor();
  EXPECT_FALSE(schlange->leer());

  pingSeit(std::nullopt);
  zeit.vorstellen(Eingabeschlange::haltePause);
  const auto n = amHost();
  ASSERT_TRUE(n);
  EXPECT_EQ(n->art, Art::mausEreignis);
  EXPECT_EQ(n->inhalt, maus(1000, 10, 0));
  schlange->abwarten();
  EXPECT_TRUE(schlange->leer());
  nichtsDavor();
}

TEST_F(EingabeschlangeTest, AMoveIsNotMergedAcrossAClickAndEverythingKeepsItsOrder) {
  schlange->schicken(Art::mausEreignis, maus(1, 1, 0));
  schlange->schicken(Art::mausEreignis, maus(2, 2, 1));
  schlange->schicken(Art::mausEreignis, maus(3, 3, 0));
  schlange->schicken(Art::tastenEreignis, Eingabeschlange::taste(65, true));
  for (const auto& erwartet : {maus(1, 1, 0), maus(2, 2, 1), maus(3, 3, 0)}) {
    const auto n = amHost();
    ASSERT_TRUE(n);
    EXPECT_EQ(n->art, Art::mausEreignis);
    EXPECT_EQ(n->inhalt, erwartet);
  }
  const auto t = amHost();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->art, Art::tastenEreignis);
  EXPECT_EQ(t->inhalt, (Bytes{65, 0, 1}));
}

// A lone move waits only while the ping is between 1 s and 15 s old.
TEST_F(EingabeschlangeTest, ALoneMoveIsHeldOnlyWhileThePingIsLate) {
  struct Fall {
    std::optional<Uhr::Dauer> ping;
    bool gehalten;
  };
  for (const auto& fall : {Fall{std::nullopt, false}, Fall{500ms, false}, Fall{1s, false}, Fall{3s, true},
                           Fall{15s, false}}) {
    pingSeit(fall.ping);
    schlange->schicken(Art::mausEreignis, maus(7, 7, 0));
    if (fall.gehalten) {
      ASSERT_TRUE(gehalten());
      nichtsDavor();
      pingSeit(std::nullopt);
      zeit.vorstellen(Eingabeschlange::haltePause);
    }
    const auto n = amHost();
    ASSERT_TRUE(n) << (fall.ping ? fall.ping->count() : -1);
    EXPECT_EQ(n->inhalt, maus(7, 7, 0));
    schlange->abwarten();
  }
}

// The hold ends when the ping turns 15 s old, and a click takes the held move along, in order.
TEST_F(EingabeschlangeTest, AHeldMoveLeavesAtFifteenSecondsOrWithTheNextClick) {
  // Looks at 14.90, 14.94 and 14.98 s hold it; the one at 15.02 s lets it go.
  pingSeit(14s + 900ms);
  schlange->schicken(Art::mausEreignis, maus(5, 5, 0));
  int schritte = 0;
  for (; schritte < 10; ++schritte) {
    ASSERT_TRUE(entschieden());
    if (schlange->leer()) break;
    zeit.vorstellen(Eingabeschlange::haltePause);
  }
  EXPECT_EQ(schritte, 3);
  auto n = amHost();
  ASSERT_TRUE(n) << "at 15 s the move goes";
  EXPECT_EQ(n->inhalt, maus(5, 5, 0));
  schlange->abwarten();

  pingSeit(3s);
  schlange->schicken(Art::mausEreignis, maus(6, 6, 0));
  ASSERT_TRUE(gehalten());
  schlange->schicken(Art::mausEreignis, maus(6, 6, 1));
  zeit.vorstellen(Eingabeschlange::haltePause);
  for (const auto& erwartet : {maus(6, 6, 0), maus(6, 6, 1)}) {
    n = amHost();
    ASSERT_TRUE(n);
    EXPECT_EQ(n->inhalt, erwartet);
  }
}

TEST_F(EingabeschlangeTest, AClosedConnectionDropsWhatIsQueued) {
  leitung.helfer->schliessen();
  for (int i = 0; i < 5; ++i) schlange->schicken(Art::tastenEreignis, Eingabeschlange::taste(65 + i, true));
  schlange->abwarten();
  EXPECT_TRUE(schlange->leer());
  // The host's end sees the connection end, and nothing before it.
  EXPECT_FALSE(amHost());
}

// What went down and not up comes up: the button where the pointer last was, then the keys; what
// came up already, and the wheel, are left alone. Afterwards nothing is held.
TEST_F(EingabeschlangeTest, LettingGoReleasesHeldButtonsAndKeysOnce) {
  schlange->schicken(Art::tastenEreignis, Eingabeschlange::taste(16, true));
  schlange->schicken(Art::tastenEreignis, Eingabeschlange::taste(65, true));
  schlange->schicken(Art::tastenEreignis, Eingabeschlange::taste(65, false));
  schlange->schicken(Art::mausEreignis, maus(100, 200, 1));
  schlange->schicken(Art::mausEreignis, maus(300, 400, 3));
  schlange->schicken(Art::mausEreignis, maus(300, 400, 4));
  schlange->schicken(Art::mausEreignis, maus(500, 600, 0));
  schlange->schicken(Art::mausEreignis, maus(9, 9, 7, 120));
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(amHost());

  schlange->loslassen();
  const std::pair<Art, Bytes> erwartet[] = {{Art::mausEreignis, maus(500, 600, 2)},
                                            {Art::tastenEreignis, Bytes{16, 0, 0}}};
  for (const auto& [art, inhalt] : erwartet) {
    const auto n = amHost();
    ASSERT_TRUE(n);
    EXPECT_EQ(n->art, art);
    EXPECT_EQ(n->inhalt, inhalt);
  }
  schlange->loslassen();
  schlange->abwarten();
  nichtsDavor();
}

}  // namespace
}  // namespace vyn
