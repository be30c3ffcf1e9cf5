// The viewer's audio without a sound server: the sound system is the test double, the host the other end
// of an in-memory connection, the clock the test's.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "basis/sprache.h"
#include "plattform/test/test_tonsystem.h"
#include "sitzungsfenster_fixture.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

Bytes pcm(const std::vector<std::int16_t>& werte) {
  Bytes b;
  for (const auto w : werte) {
    b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(w) & 0xff));
    b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(w) >> 8));
  }
  return b;
}

TEST(SitzungsfensterPegel, LoudnessOfOneChunk) {
  std::vector<std::int16_t> sinus;
  for (int i = 0; i < 1600; ++i) {
    sinus.push_back(static_cast<std::int16_t>(std::lround(3276.8 * std::sin(2 * std::numbers::pi * 440 * i / 16000.0))));
  }
  auto ungerade = pcm({0, 0, 0});
  ungerade.push_back(0x7f);
  struct Fall {
    const char* name;
    Bytes chunk;
    double erwartet;
  };
  const Fall faelle[] = {
      {"silence", pcm(std::vector<std::int16_t>(800, 0)), 0.0},
      {"full-scale square", pcm({32767, -32767, 32767, -32767}), 1.0},
      {"sine of a tenth of full scale", pcm(sinus), 0.28},
      {"a quarter of full scale, constant", pcm({8192, -8192}), 1.0},
      {"an eighth, constant", pcm({4096, -4096}), 0.5},
      {"a trailing odd byte is not a sample", ungerade, 0.0},
      {"one byte", Bytes{0x7f}, 0.0},
      {"nothing", Bytes{}, 0.0},
  };
  for (const auto& fall : faelle) EXPECT_DOUBLE_EQ(Sitzungsfenster::pegel(fall.chunk), fall.erwartet) << fall.name;
}

class SitzungsfensterTonTest : public SitzungsfensterTest {
 protected:
  SitzungsfensterTonTest() {
    alterTon_ = TonSystem::einsetzen(ton);
    Sprache::setzen("de");
  }
  // The windows keep the test's sound system until they go.
  ~SitzungsfensterTonTest() override { TonSystem::einsetzen(alterTon_); }

  // Delivers one microphone block of 16 kHz samples (the sound system's rate here, so they pass as they
  // are), as the sound system's thread would.
  bool liefern(const std::vector<float>& block) { return ton->liefern(block); }

  // The next message at the host of that type, skipping others (the settings, pings).
  std::optional<Verbindung::Nachricht> amHostVonArt(NachrichtenArt art) {
    while (auto n = amHost()) {
      if (n->art == art) return n;
    }
    return std::nullopt;
  }

  std::vector<double> pegel() {
    std::vector<double> werte;
    for (const auto& e : ereignisse()) {
      if (e.value("e", "") == "pegel") werte.push_back(e["d"].get<double>());
    }
    return werte;
  }

  std::shared_ptr<TestTonSystem> ton = std::make_shared<TestTonSystem>();

 private:
  std::shared_ptr<TonSystem> alterTon_;
};

TEST_F(SitzungsfensterTonTest, SpeakingSendsTheChunksAndEveryOtherLevelAtTwentyChunksASecond) {
  auto f = oeffnen();
  f->zeigen();
  auto& seite = ansichten->letzte();
  seite.posten(R"({"m":"sprechen","p":{"an":true},"r":1})");
  EXPECT_EQ(antwort(1), (json{{"an", true}, {"fehler", nullptr}}));
  EXPECT_TRUE(f->mikroAn());
  const auto zustand = amHostVonArt(NachrichtenArt::mikrofonZustand);
  ASSERT_TRUE(zustand);
  EXPECT_EQ(alsText(zustand->inhalt), R"({"an":true})");

  // Chunks 51 ms apart: a level only when more than 0.1 s passed since the last one.
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(liefern(std::vector<float>(320, i % 2 ? 0.25f : -0.25f)));
    const auto chunk = amHostVonArt(NachrichtenArt::mikrofonTon);
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->inhalt, pcm(std::vector<std::int16_t>(320, i % 2 ? 8191 : -8191))) << i;
    zeit.uhr().vorstellen(51ms);
  }
  EXPECT_EQ(pegel(), (std::vector<double>{1.0, 1.0, 1.0}));

  // 0.102 s after the last level; then exactly 0.1 s, which is not more than 0.1 s; then 0.101 s.
  ASSERT_TRUE(liefern(std::vector<float>(320, 0.0f)));
  zeit.uhr().vorstellen(100ms);
  ASSERT_TRUE(liefern(std::vector<float>(320, 0.0f)));
  zeit.uhr().vorstellen(1ms);
  ASSERT_TRUE(liefern(std::vector<float>(320, 0.0f)));
  EXPECT_EQ(pegel(), (std::vector<double>{1.0, 1.0, 1.0, 0.0, 0.0}));
}

TEST_F(SitzungsfensterTonTest, SwitchingOnTwiceLeavesOneCaptureAndOneStream) {
  auto f = oeffnen();
  f->zeigen();
  auto& seite = ansichten->letzte();
  seite.posten(R"({"m":"sprechen","p":{"an":true},"r":1})");
  seite.posten(R"({"m":"sprechen","p":{"an":true},"r":2})");
  EXPECT_EQ(antwort(2), (json{{"an", true}, {"fehler", nullptr}}));
  EXPECT_EQ(ton->aufnahmeStarts(), 2);
  EXPECT_EQ(ton->laufendeAufnahmen(), 1);
  ASSERT_TRUE(liefern(std::vector<float>(160, 0.5f)));
  ASSERT_TRUE(amHostVonArt(NachrichtenArt::mikrofonTon));
  // The next message after the one chunk is the goodbye: no second copy of it was sent.
  seite.posten(R"({"m":"zu"})");
  const auto danach = amHost();
  ASSERT_TRUE(danach);
  EXPECT_EQ(danach->art, NachrichtenArt::sitzungEnde);
  // Ending stops the capture without telling the host a state.
  EXPECT_EQ(ton->laufendeAufnahmen(), 0);
  EXPECT_FALSE(f->mikroAn());
}

TEST_F(SitzungsfensterTonTest, AnswersWhenTheMicrophoneIsOffRefusedOrDoesNotStart) {
  struct Fall {
    const char* name;
    const char* befehl;
    TestTonSystem::Zugang zugang;
    bool startScheitert;
    json erwartet;
  };
  const std::string verweigert =
      "Kein Zugriff auf das Mikrofon. Bitte in Systemeinstellungen › Datenschutz & Sicherheit › Mikrofon erlauben.";
  const Fall faelle[] = {
      {"off", R"({"an":false})", TestTonSystem::Zugang::erlaubt, false, json{{"an", false}}},
      {"without on", R"({})", TestTonSystem::Zugang::erlaubt, false, json{{"an", false}}},
      {"on as a text", R"({"an":"ja"})", TestTonSystem::Zugang::erlaubt, false, json{{"an", false}}},
      {"refused", R"({"an":true})", TestTonSystem::Zugang::verweigert, false,
       json{{"an", false}, {"fehler", verweigert}}},
      {"no capture", R"({"an":true})", TestTonSystem::Zugang::erlaubt, true,
       json{{"an", false}, {"fehler", "Das Mikrofon startet nicht."}}},
  };
  auto f = oeffnen();
  f->zeigen();
  auto& seite = ansichten->letzte();
  int r = 0;
  for (const auto& fall : faelle) {
    // Each case starts from a running microphone, which every one of them must leave off.
    ton->zugangSetzen(TestTonSystem::Zugang::erlaubt);
    ton->aufnahmeScheitern(false);
    seite.posten(json{{"m", "sprechen"}, {"p", {{"an", true}}}, {"r", ++r}}.dump());
    ASSERT_EQ(antwort(r), (json{{"an", true}, {"fehler", nullptr}})) << fall.name;
    ASSERT_TRUE(amHostVonArt(NachrichtenArt::mikrofonZustand));

    ton->zugangSetzen(fall.zugang);
    ton->aufnahmeScheitern(fall.startScheitert);
    seite.posten(R"({"m":"sprechen","p":)" + std::string(fall.befehl) + R"(,"r":)" + std::to_string(++r) + "}");
    EXPECT_EQ(antwort(r), fall.erwartet) << fall.name;
    EXPECT_FALSE(f->mikroAn()) << fall.name;
    EXPECT_EQ(ton->laufendeAufnahmen(), 0) << fall.name;
    const auto zustand = amHostVonArt(NachrichtenArt::mikrofonZustand);
    ASSERT_TRUE(zustand) << fall.name;
    EXPECT_EQ(alsText(zustand->inhalt), R"({"an":false})") << fall.name;
  }
}

TEST_F(SitzungsfensterTonTest, AnAccessAnswerAfterTheEndStartsNothing) {
  ton->zugangSetzen(TestTonSystem::Zugang::zurueckhalten);
  auto f = oeffnen();
  f->zeigen();
  auto& seite = ansichten->letzte();
  seite.posten(R"({"m":"sprechen","p":{"an":true},"r":1})");
  EXPECT_FALSE(antwort(1));
  seite.posten(R"({"m":"zu"})");
  ASSERT_TRUE(ton->zugangBeantworten(true));
  zeit.schleife().abarbeiten();
  EXPECT_EQ(ton->aufnahmeStarts(), 0);
  EXPECT_FALSE(f->mikroAn());
}

TEST_F(SitzungsfensterTonTest, TheVolumeIsKeptAndScalesTheHostsAudio) {
  struct Fall {
    const char* befehl;
    int gespeichert;
  };
  const Fall faelle[] = {
      {R"({"lautstaerke":300})", 200}, {R"({"lautstaerke":10})", 50},    {R"({})", 100},
      {R"({"lautstaerke":150.0})", 150}, {R"({"lautstaerke":"120"})", 100}, {R"({"lautstaerke":120.5})", 100},
  };
  auto f = oeffnen();
  auto& seite = ansichten->letzte();
  int r = 0;
  for (const auto& fall : faelle) {
    seite.posten(R"({"m":"tonSetzen","p":)" + std::string(fall.befehl) + R"(,"r":)" + std::to_string(++r) + "}");
    EXPECT_EQ(antwort(r), (json{{"fehler", nullptr}})) << fall.befehl;
    EXPECT_EQ(daten.zahl("lautstaerke", 0), fall.gespeichert) << fall.befehl;
    seite.posten(R"({"m":"tonGeraete","r":)" + std::to_string(++r) + "}");
    const auto geraete = antwort(r);
    ASSERT_TRUE(geraete);
    EXPECT_EQ((*geraete)["lautstaerke"], fall.gespeichert) << fall.befehl;
    EXPECT_EQ((*geraete)["mikrofone"], (json::array({{{"nr", -1}, {"name", "Systemstandard"}}})));
    EXPECT_EQ((*geraete)["lautsprecher"], (*geraete)["mikrofone"]);
    EXPECT_EQ((*geraete)["mikro"], -1);
    EXPECT_EQ((*geraete)["lautsprecherWahl"], -1);
  }

  // At 200 the host's samples play doubled, limited to the range.
  seite.posten(R"({"m":"tonSetzen","p":{"lautstaerke":200}})");
  f->zeigen();
  leitung.host->senden(NachrichtenArt::mikrofonTon, pcm({8192, 20000, -20000}));
  ASSERT_TRUE(zeit.schleife().abarbeitenBis([&] { return ton->gespielt().size() == 3; }));
  EXPECT_EQ(ton->gespielt(), (std::vector<float>{0.5f, 32767 / 32768.0f, -1.0f}));
}

}  // namespace
}  // namespace vyn
