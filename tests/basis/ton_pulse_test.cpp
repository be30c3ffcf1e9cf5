// Ton against a real sound server: a private server per test with a null sink as the output and a
// sine source as the microphone.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <numbers>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "basis/ton.h"
#include "plattform/linux/linux_dienste.h"
#include "protokoll_lesen.h"
#include "testordner.h"
#include "tonserver.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

// The sink runs in the playback format so that samples pass unchanged. It never rewinds: a monitor
// cannot take back what it already delivered, so a rewind would cut the recorded copy (not the sound).
const std::string ausgabe = "load-module module-null-sink sink_name=vyn_test rate=16000 channels=1 format=float32le norewinds=1";
const std::string mikrofon = "load-module module-sine-source source_name=vyn_sinus rate=44100 frequency=440";

struct EinfachFrei {
  void operator()(pa_simple* s) const { pa_simple_free(s); }
};

// Records from one source of the server in the playback format, as a second client of the server.
std::unique_ptr<pa_simple, EinfachFrei> mitschneiden(const std::string& server, const char* quelle) {
  const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, 16'000, 1};
  // Small fragments, so what the sink renders arrives here at once.
  pa_buffer_attr puffer{};
  puffer.maxlength = static_cast<std::uint32_t>(-1);
  puffer.fragsize = 320 * sizeof(float);
  int fehler = 0;
  return std::unique_ptr<pa_simple, EinfachFrei>(pa_simple_new(server.c_str(), "vyn-test", PA_STREAM_RECORD, quelle,
                                                               "Mitschnitt", &format, nullptr, &puffer, &fehler));
}

Bytes alsPcm(const std::vector<std::int16_t>& werte) {
  Bytes pcm;
  for (auto w : werte) {
    pcm.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(w) & 0xFF));
    pcm.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(w) >> 8));
  }
  return pcm;
}

struct TonPulse : testing::Test {
  // The client library keeps its login cookie under $HOME unless told otherwise; the tests keep it in
  // their own folder. Set before any client thread exists.
  static void SetUpTestSuite() { ::setenv("PULSE_COOKIE", (test::wurzel() / "pulse-cookie").c_str(), 1); }
};

TEST_F(TonPulse, PlayedSamplesArriveAtTheSinkMonitorBackToBack) {
  test::PrivaterTonServer server({ausgabe, "set-default-sink vyn_test"});
  ASSERT_TRUE(server.laeuft()) << server.protokoll();
  auto mitschnitt = mitschneiden(server.adresse(), "vyn_test.monitor");
  ASSERT_TRUE(mitschnitt);

  // Three chunks of a tone as a helper's microphone sends them (1,365 samples each).
  std::vector<std::int16_t> werte(3 * 1365);
  for (std::size_t i = 0; i < werte.size(); ++i) {
    werte[i] = static_cast<std::int16_t>(12'000 * std::sin(2 * std::numbers::pi * 300 * static_cast<double>(i + 1) / 16'000));
  }
  Ton ton(pulseTonSystem(server.adresse()));
  const Bytes pcm = alsPcm(werte);
  for (std::size_t s = 0; s < 3; ++s) ton.abspielen(BytesSicht(pcm).subspan(s * 2730, 2730));

  // Read until the tone has passed (at most five seconds of sink time).
  std::vector<float> gehoert;
  std::size_t anfang = std::string::npos;
  for (int runde = 0; runde < 50; ++runde) {
    std::vector<float> stueck(1600);
    int fehler = 0;
    ASSERT_EQ(pa_simple_read(mitschnitt.get(), stueck.data(), stueck.size() * sizeof(float), &fehler), 0)
        << pa_strerror(fehler);
    gehoert.insert(gehoert.end(), stueck.begin(), stueck.end());
    if (anfang == std::string::npos) {
      for (std::size_t i = 0; i < gehoert.size(); ++i) {
        if (gehoert[i] != 0.0f) {
          anfang = i;
          break;
        }
      }
    }
    if (anfang != std::string::npos && gehoert.size() >= anfang + werte.size() + 1600) break;
  }
  ASSERT_NE(anfang, std::string::npos) << "nichts am Monitor angekommen";
  ASSERT_GE(gehoert.size(), anfang + werte.size());
  for (std::size_t i = 0; i < werte.size(); ++i) {
    ASSERT_NEAR(gehoert[anfang + i], werte[i] / 32768.0f, 1e-6) << "Probe " << i;
  }
  // After the last chunk the output is silent again: nothing was repeated or invented.
  for (std::size_t i = anfang + werte.size(); i < gehoert.size(); ++i) ASSERT_EQ(gehoert[i], 0.0f) << i;
}

// Starts the microphone of `ton`, waits for `anzahl` chunks in `stuecke`, stops it and gives the chunks
// that came until then.
std::vector<Bytes> mikrofonStuecke(Ton& ton, std::size_t anzahl, std::mutex& sperre, std::vector<Bytes>& stuecke) {
  auto neu = std::make_shared<std::condition_variable>();
  EXPECT_TRUE(ton.mikroStarten([&sperre, &stuecke, neu](Bytes b) {
    std::scoped_lock lock(sperre);
    stuecke.push_back(std::move(b));
    neu->notify_all();
  }));
  {
    std::unique_lock lock(sperre);
    EXPECT_TRUE(neu->wait_for(lock, 20s, [&] { return stuecke.size() >= anzahl; })) << stuecke.size() << " Stücke";
  }
  ton.mikroStoppen();
  std::scoped_lock lock(sperre);
  return stuecke;
}

// The samples of the chunks after the first (whose start is the server's resampler filling up).
std::vector<double> probenNachDemErsten(const std::vector<Bytes>& stuecke) {
  std::vector<double> proben;
  for (std::size_t i = 1; i < stuecke.size(); ++i) {
    for (std::size_t k = 0; k + 1 < stuecke[i].size(); k += 2) {
      proben.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(stuecke[i][k] | (stuecke[i][k + 1] << 8))));
    }
  }
  return proben;
}

TEST_F(TonPulse, MicrophoneDeliversConvertedChunksAndStopsDelivering) {
  test::PrivaterTonServer server({ausgabe, mikrofon, "set-default-source vyn_sinus"});
  ASSERT_TRUE(server.laeuft()) << server.protokoll();
  Ton ton(pulseTonSystem(server.adresse()));
  std::mutex sperre;
  std::vector<Bytes> stuecke;
  const auto bisher = mikrofonStuecke(ton, 8, sperre, stuecke);
  // The server converts the 44.1 kHz source: every chunk is one block at the wire's rate.
  for (std::size_t i = 0; i < bisher.size(); ++i) EXPECT_EQ(bisher[i].size(), 2u * Ton::blockFrames) << "Stück " << i;
  const auto proben = probenNachDemErsten(bisher);
  // The source's 440 Hz tone arrives as 440 Hz at 16 kHz: count rising zero crossings.
  int steigend = 0;
  double spitze = 0;
  for (std::size_t i = 1; i < proben.size(); ++i) {
    if (proben[i - 1] < 0 && proben[i] >= 0) ++steigend;
    spitze = std::max(spitze, std::abs(proben[i]));
  }
  const double sekunden = static_cast<double>(proben.size()) / 16'000;
  EXPECT_NEAR(steigend / sekunden, 440.0, 440.0 * 0.03);
  EXPECT_GT(spitze, 300.0);

  std::this_thread::sleep_for(300ms);
  std::scoped_lock lock(sperre);
  EXPECT_EQ(stuecke.size(), bisher.size()) << "nach dem Stoppen kam noch Ton";
}

// What lies above the wire's band does not fold into speech: a 12 kHz tone of a 48 kHz microphone would
// come out as 4 kHz without the server's low-pass. Measured against a 440 Hz tone of the same source.
TEST_F(TonPulse, AToneAboveTheWiresBandDoesNotFoldIntoIt) {
  const auto staerke = [](int frequenz) {
    test::PrivaterTonServer server({ausgabe,
                                    "load-module module-sine-source source_name=vyn_ton rate=48000 frequency=" +
                                        std::to_string(frequenz),
                                    "set-default-source vyn_ton"});
    EXPECT_TRUE(server.laeuft()) << server.protokoll();
    Ton ton(pulseTonSystem(server.adresse()));
    std::mutex sperre;
    std::vector<Bytes> stuecke;
    const auto proben = probenNachDemErsten(mikrofonStuecke(ton, 8, sperre, stuecke));
    double energie = 0;
    for (const double p : proben) energie += p * p;
    return proben.empty() ? 0.0 : std::sqrt(energie / static_cast<double>(proben.size()));
  };
  const double sprache = staerke(440);
  const double darueber = staerke(12'000);
  ASSERT_GT(sprache, 300.0);
  EXPECT_LT(darueber, sprache / 100) << darueber << " gegen " << sprache;
}

TEST_F(TonPulse, TheEchoOfAnOutputIsNoMicrophone) {
  test::PrivaterTonServer server({ausgabe, "set-default-source vyn_test.monitor"});
  ASSERT_TRUE(server.laeuft()) << server.protokoll();
  Ton ton(pulseTonSystem(server.adresse()));
  EXPECT_FALSE(ton.mikroStarten([](Bytes) {}));
}

TEST_F(TonPulse, WithoutASoundServerCaptureFailsAndPlaybackLogsEveryTry) {
  const auto fehlt = std::filesystem::temp_directory_path() / "vyn-kein-tonserver" / "native";
  Ton ton(pulseTonSystem("unix:" + fehlt.string()));
  EXPECT_FALSE(ton.mikroStarten([](Bytes) {}));
  const auto vorher = test::protokoll();
  ton.abspielen(Bytes{0x00, 0x40});
  ton.abspielen(Bytes{0x00, 0x40});
  const auto text = test::protokoll().substr(vorher.size());
  std::size_t n = 0;
  for (auto p = text.find("Ton: Wiedergabe startet nicht ("); p != std::string::npos;
       p = text.find("Ton: Wiedergabe startet nicht (", p + 1)) {
    ++n;
  }
  EXPECT_EQ(n, 2u) << text;
}

}  // namespace
}  // namespace vyn
