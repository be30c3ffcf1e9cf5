// Speech both ways on the two-display harness: the host program and this process (the viewer) each
// have a private sound server whose microphone is a sine source of its own pitch and whose output is a
// null sink. With both microphones on, each side's tone must be what the other side's output plays.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "betrachter_fixture.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/tonsystem.h"
#include "testordner.h"
#include "tonserver.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

constexpr int rate = 16'000;

// The output runs in the wire format, so what is played reaches the monitor unchanged; it never
// rewinds, since a monitor cannot take back what it delivered.
std::vector<std::string> serverMit(int tonhoehe) {
  return {"load-module module-null-sink sink_name=vyn_ausgabe rate=16000 channels=1 format=float32le norewinds=1",
          "load-module module-sine-source source_name=vyn_sinus rate=44100 frequency=" + std::to_string(tonhoehe),
          "set-default-sink vyn_ausgabe", "set-default-source vyn_sinus"};
}

struct EinfachFrei {
  void operator()(pa_simple* s) const { pa_simple_free(s); }
};

// What a recording heard: the sound from its first non-silent sample, and why it ended early, if it did.
struct Gehoert {
  std::vector<float> ton;
  std::string fehler;
};

// Records the output's monitor of that server until a second of sound has come after the first
// non-silent sample, or `grenze` passed.
Gehoert hoeren(const std::string& server, std::chrono::seconds grenze) {
  const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, rate, 1};
  pa_buffer_attr puffer{};
  puffer.maxlength = static_cast<std::uint32_t>(-1);
  puffer.fragsize = 320 * sizeof(float);
  int fehler = 0;
  std::unique_ptr<pa_simple, EinfachFrei> mitschnitt(pa_simple_new(server.c_str(), "vyn-test", PA_STREAM_RECORD,
                                                                    "vyn_ausgabe.monitor", "Mitschnitt", &format,
                                                                    nullptr, &puffer, &fehler));
  if (!mitschnitt) return {{}, std::string("no recording: ") + pa_strerror(fehler)};
  std::vector<float> gehoert;
  const auto ende = std::chrono::steady_clock::now() + grenze;
  while (std::chrono::steady_clock::now() < ende) {
    std::vector<float> stueck(1600);
    if (pa_simple_read(mitschnitt.get(), stueck.data(), stueck.size() * sizeof(float), &fehler) != 0) {
      return {{}, std::string("recording broke off: ") + pa_strerror(fehler)};
    }
    for (float wert : stueck) {
      if (gehoert.empty() && wert == 0.0f) continue;
      gehoert.push_back(wert);
    }
    if (gehoert.size() >= static_cast<std::size_t>(rate)) break;
  }
  return {std::move(gehoert), {}};
}

// The strength of one pitch in the sound (Goertzel), per sample.
double staerke(const std::vector<float>& ton, double tonhoehe) {
  const double k = 2 * std::cos(2 * std::numbers::pi * tonhoehe / rate);
  double s1 = 0, s2 = 0;
  for (float x : ton) {
    const double s0 = x + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / static_cast<double>(ton.size());
}

class TonEndeZuEnde : public test::BetrachterFixture {
 protected:
  // The client library keeps its login cookie under $HOME unless told otherwise; this test and its host
  // keep it in the test's folder. Set before any client thread or the host exists.
  static void SetUpTestSuite() {
    ::setenv("PULSE_COOKIE", (test::wurzel() / "pulse-cookie").c_str(), 1);
    BetrachterFixture::SetUpTestSuite();
  }

  void TearDown() override {
    BetrachterFixture::TearDown();
    if (altesTonSystem_) TonSystem::einsetzen(*altesTonSystem_);
  }

  // The viewer's windows made from now on play and record on this process's server.
  void tonSystemHier() { altesTonSystem_ = TonSystem::einsetzen(pulseTonSystem(hier.adresse())); }

  static constexpr double tonHier = 440;
  static constexpr double tonDort = 1000;
  // Members: they outlive the windows and the host, which the fixture ends first.
  test::PrivaterTonServer hier{serverMit(static_cast<int>(tonHier))};
  test::PrivaterTonServer dort{serverMit(static_cast<int>(tonDort))};

 private:
  std::optional<std::shared_ptr<TonSystem>> altesTonSystem_;
};

TEST_F(TonEndeZuEnde, EachSidesMicrophoneIsHeardAtTheOthersOutput) {
  ASSERT_TRUE(hier.laeuft()) << hier.protokoll();
  ASSERT_TRUE(dort.laeuft()) << dort.protokoll();
  tonSystemHier();
  test::FernerHost::Optionen optionen;
  optionen.ton = dort.adresse();
  optionen.mikro = true;
  hostStarten(optionen);
  auto f = verbinden();
  ASSERT_TRUE(f);
  ASSERT_TRUE(hostSchreibt("Mikrofon an")) << host->protokoll();
  ASSERT_TRUE(test::zeigt(*f, "typeof window.vynSitzung", "object"));
  // The helper switches its microphone on in the page, as with the microphone button.
  f->web().skriptAusfuehren(
      "window.vynSitzung.fragen('sprechen', { an: true }).then(function (a) { window.antwortSprechen = a; })");
  ASSERT_TRUE(test::zeigt(*f, "window.antwortSprechen && window.antwortSprechen.an", "true"))
      << test::seitenwert(*f, "JSON.stringify(window.antwortSprechen)").value_or("?") << protokoll();

  // Both outputs are listened to at once while the viewer's main loop runs on.
  auto amViewer = std::async(std::launch::async, [this] { return hoeren(hier.adresse(), 30s); });
  auto amHost = std::async(std::launch::async, [this] { return hoeren(dort.adresse(), 30s); });
  test::laufenBis([&] { return amViewer.wait_for(0s) == std::future_status::ready &&
                               amHost.wait_for(0s) == std::future_status::ready; },
                  40s);
  ASSERT_EQ(amViewer.wait_for(0s), std::future_status::ready);
  ASSERT_EQ(amHost.wait_for(0s), std::future_status::ready);
  const auto beimViewer = amViewer.get();
  const auto beimHost = amHost.get();

  struct Seite {
    const char* wo;
    const Gehoert& gehoert;
    double erwartet;
    double eigener;
  };
  for (const auto& s : {Seite{"viewer", beimViewer, tonDort, tonHier}, Seite{"host", beimHost, tonHier, tonDort}}) {
    // Both logs say whether a side's playback or microphone failed to start.
    ASSERT_GE(s.gehoert.ton.size(), static_cast<std::size_t>(rate) / 2)
        << s.wo << ": nothing heard " << s.gehoert.fehler << "\n" << protokoll() << host->protokoll();
    const double fremd = staerke(s.gehoert.ton, s.erwartet);
    EXPECT_GT(fremd, 10 * staerke(s.gehoert.ton, s.eigener)) << s.wo << " hears its own tone, not the other side's";
    EXPECT_GT(fremd, 1e-3) << s.wo;
  }
}

}  // namespace
}  // namespace vyn
