#include "basis/ton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include "protokoll_lesen.h"
#include "plattform/test/test_tonsystem.h"

namespace vyn {
namespace {

std::vector<std::int16_t> alsWerte(const Bytes& pcm) {
  std::vector<std::int16_t> werte(pcm.size() / 2);
  for (std::size_t i = 0; i < werte.size(); ++i) {
    werte[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
  }
  return werte;
}

// Collects the microphone's chunks as the owner's callback gets them.
struct Empfang {
  std::mutex sperre;
  std::vector<Bytes> stuecke;
  Ton::Empfaenger rueckruf() {
    return [this](Bytes b) {
      std::scoped_lock lock(sperre);
      stuecke.push_back(std::move(b));
    };
  }
  std::size_t anzahl() {
    std::scoped_lock lock(sperre);
    return stuecke.size();
  }
};

struct TonTest : testing::Test {
  std::shared_ptr<TestTonSystem> system = std::make_shared<TestTonSystem>();
  Ton ton{system};
};

TEST_F(TonTest, PlaysWireSamplesAsFloatsAndIgnoresTooShortChunks) {
  struct Fall {
    Bytes pcm;
    std::vector<float> erwartet;
  };
  const std::vector<Fall> faelle = {
      {{}, {}},
      {{0x01}, {}},
      {{0x00, 0x80}, {-1.0f}},
      {{0xFF, 0x7F}, {32767.0f / 32768.0f}},
      {{0x00, 0x80, 0x05}, {-1.0f}},
      {{0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00}, {1.0f / 32768.0f, -1.0f / 32768.0f, 0.0f}},
  };
  for (const auto& fall : faelle) {
    auto sys = std::make_shared<TestTonSystem>();
    Ton t(sys);
    t.abspielen(fall.pcm);
    EXPECT_EQ(sys->gespielt(), fall.erwartet) << fall.pcm.size() << " Bytes";
    // A chunk without one whole sample does not even start playback.
    EXPECT_EQ(sys->wiedergabeStarts(), fall.erwartet.empty() ? 0 : 1) << fall.pcm.size() << " Bytes";
  }
}

TEST_F(TonTest, ChunksPlayBackToBackOnOneStream) {
  ton.abspielen(Bytes{0x00, 0x40});
  ton.abspielen(Bytes{0x00, 0xC0});
  EXPECT_EQ(system->gespielt(), (std::vector<float>{0.5f, -0.5f}));
  EXPECT_EQ(system->wiedergabeStarts(), 1);
}

TEST_F(TonTest, PlaybackThatDoesNotStartIsLoggedAndTriedAgainWithTheNextChunk) {
  system->wiedergabeScheitern(2, "Verbindung verweigert");
  ton.abspielen(Bytes{0x00, 0x40});
  ton.abspielen(Bytes{0x00, 0x20});
  EXPECT_TRUE(system->gespielt().empty());
  EXPECT_EQ(test::zaehlen(test::protokoll(), "Ton: Wiedergabe startet nicht (Verbindung verweigert)"), 2u);
  ton.abspielen(Bytes{0x00, 0xC0});
  EXPECT_EQ(system->gespielt(), (std::vector<float>{-0.5f}));
  EXPECT_EQ(system->wiedergabeStarts(), 1);
}

TEST_F(TonTest, WithoutSoundSystemNothingPretendsToWork) {
  Ton ohne(std::shared_ptr<TonSystem>{});
  ohne.abspielen(Bytes{0x00, 0x40});
  EXPECT_FALSE(ohne.mikroStarten([](Bytes) {}));
  EXPECT_NE(test::protokoll().find("Ton: Wiedergabe startet nicht (kein Tonsystem)"), std::string::npos);
}

TEST_F(TonTest, StreamLostByTheServerIsReplacedWithoutLosingTheChunk) {
  ton.abspielen(Bytes{0x00, 0x40});
  system->wiedergabeAbreissen();
  ton.abspielen(Bytes{0x00, 0xC0});
  EXPECT_EQ(system->gespielt(), (std::vector<float>{0.5f, -0.5f}));
  EXPECT_EQ(system->wiedergabeStarts(), 2);
  EXPECT_EQ(system->offeneWiedergaben(), 1);
}

TEST_F(TonTest, EndStopsEverythingIsHarmlessTwiceAndPlaybackStartsAgainAfterIt) {
  ton.ende();
  ton.abspielen(Bytes{0x00, 0x40});
  Empfang empfang;
  ASSERT_TRUE(ton.mikroStarten(empfang.rueckruf()));
  ton.ende();
  ton.ende();
  EXPECT_EQ(system->offeneWiedergaben(), 0);
  EXPECT_EQ(system->laufendeAufnahmen(), 0);
  EXPECT_EQ(system->aufnahmeStopps(), 1);
  ton.abspielen(Bytes{0x00, 0x40});
  EXPECT_EQ(system->wiedergabeStarts(), 2);
  EXPECT_EQ(system->offeneWiedergaben(), 1);
}

TEST_F(TonTest, DestructorEndsPlaybackAndCapture) {
  {
    Ton t(system);
    t.abspielen(Bytes{0x00, 0x40});
    ASSERT_TRUE(t.mikroStarten([](Bytes) {}));
  }
  EXPECT_EQ(system->offeneWiedergaben(), 0);
  EXPECT_EQ(system->laufendeAufnahmen(), 0);
}

TEST_F(TonTest, MicrophoneSamplesAreLimitedScaledAndTruncatedTowardZero) {
  Empfang empfang;
  ASSERT_TRUE(ton.mikroStarten(empfang.rueckruf()));
  EXPECT_EQ(system->blockGroesse(), Ton::blockFrames);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float unendlich = std::numeric_limits<float>::infinity();
  const std::vector<std::pair<float, std::int16_t>> faelle = {
      {-1.0f, -32767}, {-2.0f, -32767}, {-unendlich, -32767}, {1.0f, 32767}, {1.7f, 32767}, {nan, 32767},
      {unendlich, 32767}, {0.5f, 16383}, {-0.5f, -16383}, {0.0f, 0},      {0.99999f, 32766}, {-0.99999f, -32766},
  };
  std::vector<float> block;
  std::vector<std::int16_t> erwartet;
  for (auto [x, w] : faelle) {
    block.push_back(x);
    erwartet.push_back(w);
  }
  ASSERT_TRUE(system->liefern(block));
  ASSERT_EQ(empfang.anzahl(), 1u);
  EXPECT_EQ(empfang.stuecke[0].size(), 2 * faelle.size());
  EXPECT_EQ(alsWerte(empfang.stuecke[0]), erwartet);
  // Little-endian on the wire: −32767 is 0x8001.
  EXPECT_EQ(empfang.stuecke[0][0], 0x01);
  EXPECT_EQ(empfang.stuecke[0][1], 0x80);
}

TEST_F(TonTest, NoMicrophoneAnotherRateOrAFailedStartGivesFalseAndLeavesNothingRunning) {
  // No input, and captures the sound system left in another rate than the wire's: they would play at
  // the wrong pitch.
  for (std::uint32_t rate : {0u, 8'000u, 44'100u, 48'000u}) {
    system->eingangsRateSetzen(rate);
    EXPECT_FALSE(ton.mikroStarten([](Bytes) {})) << rate;
  }
  system->eingangsRateSetzen(16'000);
  system->aufnahmeScheitern(true);
  EXPECT_FALSE(ton.mikroStarten([](Bytes) {}));
  EXPECT_EQ(system->laufendeAufnahmen(), 0);
  EXPECT_EQ(system->aufnahmeStarts(), 0);
  EXPECT_FALSE(system->liefern(std::vector<float>(16, 0.1f)));
}

TEST_F(TonTest, StartingTwiceLeavesOneCaptureFeedingTheNewCallback) {
  Empfang erster;
  Empfang zweiter;
  ASSERT_TRUE(ton.mikroStarten(erster.rueckruf()));
  ASSERT_TRUE(ton.mikroStarten(zweiter.rueckruf()));
  EXPECT_EQ(system->aufnahmeStarts(), 2);
  EXPECT_EQ(system->laufendeAufnahmen(), 1);
  EXPECT_EQ(system->aufnahmeStopps(), 1);
  ASSERT_TRUE(system->liefern(std::vector<float>(16, 0.25f)));
  EXPECT_EQ(erster.anzahl(), 0u);
  EXPECT_EQ(zweiter.anzahl(), 1u);
}

TEST_F(TonTest, StopWithNothingRunningDoesNothing) {
  ton.mikroStoppen();
  EXPECT_EQ(system->aufnahmeStopps(), 0);
}

TEST_F(TonTest, StopAndEndAtOnceStopTheCaptureExactlyOnce) {
  for (int runde = 0; runde < 200; ++runde) {
    ASSERT_TRUE(ton.mikroStarten([](Bytes) {}));
    const int vorher = system->aufnahmeStopps();
    std::barrier los(2);
    std::thread benutzer([&] {
      los.arrive_and_wait();
      ton.mikroStoppen();
    });
    std::thread abbau([&] {
      los.arrive_and_wait();
      ton.ende();
    });
    benutzer.join();
    abbau.join();
    ASSERT_EQ(system->aufnahmeStopps(), vorher + 1) << "Runde " << runde;
    ASSERT_EQ(system->laufendeAufnahmen(), 0);
  }
}

TEST_F(TonTest, ABlockArrivingWhileStoppingNeverWaitsForTheLock) {
  Empfang empfang;
  ASSERT_TRUE(ton.mikroStarten(empfang.rueckruf()));
  bool fertig = false;
  std::thread liefernd;
  // Runs inside the stop, while `Ton` holds its lock: a block handler that took it would hang here.
  system->beimStoppen([&] {
    std::promise<void> geliefert;
    auto ergebnis = geliefert.get_future();
    liefernd = std::thread([&, versprechen = std::move(geliefert)]() mutable {
      system->liefern(std::vector<float>(64, 0.1f));
      versprechen.set_value();
    });
    fertig = ergebnis.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  });
  ton.mikroStoppen();
  liefernd.join();
  EXPECT_TRUE(fertig);
  EXPECT_EQ(empfang.anzahl(), 1u);
  EXPECT_EQ(system->laufendeAufnahmen(), 0);
}

}  // namespace
}  // namespace vyn
