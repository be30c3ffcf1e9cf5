// Session benchmark: one host session of the real host service and one helper of the tests on loopback
// TCP (login with the fixed password, encrypted), on a private 1920 × 1080 Xvfb screen whose whole
// content a painter thread changes about 60 times a second, at random moments (10 to 23 ms apart), so
// that no fixed phase between the painter and the capture decides the delay. Each painted frame
// carries a marker (its number
// in 16 white or black blocks, then their inverse as a check), and the painter notes when it handed the
// frame to the X server, so the helper can tell from every decoded picture which change it shows and
// how long after that change the picture arrived. The helper asks for 30 frames per second at the
// medium quality, first as JPEG pictures, then as H.264 video.
//
// The reference is what the helper asked for: 30 pictures a second, each within one frame interval.
// Figures: pictures per second at the helper and that rate divided by the 30 asked for, bytes per
// picture, the delay from a change to the picture's arrival (median and 99th percentile, in ms and in
// frame intervals), and where the CPU went (threads of the capture, the JPEG queue, the send loop with
// the encoder, the sender, and the helper's reading and decoding), per picture.
//
// Run: build/bench/sitzung_bench  (needs Xvfb; about 40 s)
#include <dirent.h>
#include <stdlib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "basis/kanal.h"
#include "basis/protokoll.h"
#include "dienst/dienst.h"
#include "helfer/helfer.h"
#include "plattform/datei.h"
#include "plattform/linux/linux.h"
#include "plattform/pfade.h"
#include "plattform/test/test_geheimnisse.h"
#include "plattform/test/test_wachhalter.h"
#include "plattform/vorgaben.h"
#include "test_betrachter.h"
#include "xvfb.h"
#include "maler.h"
#include "messen.h"

namespace vyn {
namespace {

using namespace bench;

using Zeit = std::chrono::steady_clock;
using namespace std::chrono_literals;
using test::BildArt;
using test::Bildpunkte;
using test::Empfang;
using test::TestBetrachter;

constexpr int breite = 1920;
constexpr int hoehe = 1080;
constexpr int fps = 30;
constexpr double intervallMs = 1000.0 / fps;
constexpr auto einlaufen = 3s;
constexpr auto messDauer = 12s;
const std::string festesPasswort = "Mess-Passwort-1";

// The frame number a decoded picture shows.
std::optional<std::uint32_t> markeLesen(const Bildpunkte& b) {
  if (b.breite < markeBreite || b.hoehe < markeHoehe) return std::nullopt;
  return bench::markeLesen([&](int x, int y) {
    const auto p = b.an(x, y);
    return (p.r + p.g + p.b) / 3;
  });
}

const std::vector<std::string> fadenNamen = {"vyn.bildquelle", "vyn.aufnahme", "vyn.heimnetz", "vyn.senden",
                                             "test.lesen", "test.dekodieren"};
std::map<std::string, double> cpuStand() {
  std::map<std::string, double> stand;
  for (const auto& n : fadenNamen) stand[n] = cpuSekundenVon(n);
  return stand;
}

struct Ergebnis {
  double bilderProSekunde = 0;
  double bytesProBild = 0;
  double medianMs = 0;
  double p99Ms = 0;
  int unlesbar = 0;
};

// What the helper's decoding thread found out about each picture: the delay from the change it shows.
struct Verzoegerungen {
  std::mutex sperre;
  std::map<std::uint64_t, double> ms;
  int unlesbar = 0;
};

Ergebnis messen(TestBetrachter& helfer, Verzoegerungen& verz, bool video, const char* name) {
  TestBetrachter::Einstellungen e;
  e.fps = fps;
  e.h264 = video;
  helfer.einstellen(e);
  auto passt = [video](BildArt a) { return video ? a != BildArt::jpeg : a == BildArt::jpeg; };
  // The capture restarts for the new mode; the measurement begins a while after its first picture.
  const auto warteAnfang = Zeit::now();
  while (Zeit::now() - warteAnfang < 20s) {
    const auto b = helfer.bilder();
    if (!b.empty() && passt(b.back().art)) break;
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_for(einlaufen);
  const auto cpuVorher = cpuStand();
  const auto anfang = Zeit::now();
  std::this_thread::sleep_for(messDauer);
  const auto ende = Zeit::now();
  const auto cpuNachher = cpuStand();
  // Pictures still being decoded get a moment to report their marker.
  std::this_thread::sleep_for(500ms);

  Ergebnis r;
  std::size_t anzahl = 0;
  std::size_t bytes = 0;
  std::vector<double> ms;
  int unlesbar = 0;
  std::map<BildArt, int> arten;
  {
    std::scoped_lock lock(verz.sperre);
    for (const auto& b : helfer.bilder()) {
      if (b.ankunft < anfang || b.ankunft >= ende || !passt(b.art)) continue;
      ++anzahl;
      bytes += b.bytes;
      ++arten[b.art];
      if (auto it = verz.ms.find(b.nr); it != verz.ms.end()) {
        ms.push_back(it->second);
      } else {
        ++unlesbar;
      }
    }
  }
  const double sekunden = std::chrono::duration<double>(ende - anfang).count();
  r.bilderProSekunde = static_cast<double>(anzahl) / sekunden;
  r.bytesProBild = anzahl ? static_cast<double>(bytes) / static_cast<double>(anzahl) : 0;
  r.medianMs = quantil(ms, 0.5);
  r.p99Ms = quantil(ms, 0.99);
  r.unlesbar = unlesbar;
  std::printf("%s: %.1f Bilder/s (angefragt %d), %.0f KB/Bild, Verzögerung Median %.1f ms, 99 %% %.1f ms "
              "(%zu gelesen, %d unlesbar)",
              name, r.bilderProSekunde, fps, r.bytesProBild / 1024.0, r.medianMs, r.p99Ms, ms.size(), unlesbar);
  if (video) std::printf(", %d Schlüsselbilder", arten[BildArt::schluessel]);
  std::printf("\n  CPU je Bild:");
  for (const auto& n : fadenNamen) {
    const double je = anzahl ? (cpuNachher.at(n) - cpuVorher.at(n)) * 1000.0 / static_cast<double>(anzahl) : 0;
    std::printf(" %s %.1f ms", n.c_str(), je);
  }
  std::printf("\n");
  std::fflush(stdout);
  return r;
}

int laufen() {
  test::PrivatesXvfb xvfb(breite, hoehe);
  if (!xvfb.laeuft()) {
    std::fprintf(stderr, "Xvfb startet nicht\n");
    return 1;
  }
  ::setenv("DISPLAY", xvfb.name().c_str(), 1);
  linuxEinrichten();
  // The session log, the defaults and the keychain stay in a folder of the run's own; the machine's
  // sleep is not touched.
  std::string ordner = (std::filesystem::temp_directory_path() / "vyn-sitzung-bench-XXXXXX").string();
  if (!::mkdtemp(ordner.data())) return 1;
  Pfade::einsetzen(pfadeUnter(ordner));
  Vorgaben::einsetzen(speicherVorgaben());
  Geheimnisse::einsetzen(std::make_shared<TestGeheimnisse>());
  Wachhalter::einsetzen(std::make_shared<TestWachhalter>());

  Maler maler(xvfb.name(), breite, hoehe);
  while (!maler.bereit()) std::this_thread::sleep_for(10ms);

  Dienst::Testwerte werte;
  werte.lanPort = 0;
  werte.suchPort = 0;
  werte.mitRelais = false;
  auto dienst = Dienst::fuerTest(werte);
  dienst->festesPasswortSetzen(festesPasswort);
  dienst->starten();

  auto kanal = Kanal::tcp("127.0.0.1", dienst->lanPort());
  if (!kanal->starten(10s)) return 1;
  const auto anmeldung = Helfer::anmelden(Verbindung::erstellen(std::move(kanal), false),
                                          {festesPasswort, "Messung", "111222333", "vyn", "127.0.0.1"});
  if (anmeldung.fehler) {
    std::fprintf(stderr, "Anmeldung abgelehnt: %s\n", anmeldung.fehler->c_str());
    return 1;
  }

  Verzoegerungen verz;
  TestBetrachter::Optionen optionen;
  optionen.behalten = 0;
  optionen.beimBild = [&verz, &maler](const Empfang& e, const Bildpunkte& b) {
    const auto nr = markeLesen(b);
    std::scoped_lock lock(verz.sperre);
    if (!nr) {
      ++verz.unlesbar;
      return false;
    }
    const std::int64_t wann = maler.gemalt(*nr);
    verz.ms[e.nr] = static_cast<double>(nanos(e.ankunft) - wann) / 1e6;
    return false;
  };
  auto helfer = std::make_unique<TestBetrachter>(anmeldung.v, optionen);

  std::printf("Bildschirm %dx%d, Inhalt ändert sich etwa 60-mal je Sekunde, Helfer will %d fps (Qualität mittel), "
              "Messung je Weg %lld s nach %lld s Anlauf\n",
              breite, hoehe, fps, static_cast<long long>(messDauer.count()),
              static_cast<long long>(einlaufen.count()));
  const Ergebnis jpeg = messen(*helfer, verz, false, "JPEG");
  const Ergebnis h264 = messen(*helfer, verz, true, "H.264");

  helfer->ende();
  helfer->warteAufEnde(10s);
  helfer.reset();
  // The session's teardown still uses the display.
  for (int i = 0; i < 1000 && dienst->sitzung(); ++i) std::this_thread::sleep_for(10ms);
  dienst->stoppen();
  // The host's own account of the run.
  Protokoll::leeren();
  std::istringstream log(ganzLesen(Protokoll::datei()).value_or(""));
  for (std::string zeile; std::getline(log, zeile);) {
    if (zeile.find("Bilder in 10 s") != std::string::npos || zeile.find("Leitung 10 s") != std::string::npos ||
        zeile.find("Aufnahme: Weg") != std::string::npos || zeile.find("Video: H.264") != std::string::npos) {
      std::printf("  Protokoll: %s\n", zeile.c_str());
    }
  }
  std::error_code fehler;
  std::filesystem::remove_all(ordner, fehler);

  ergebnisseDrucken({
      {"jpeg_bilder_pro_s", jpeg.bilderProSekunde, "fps", 1},
      {"h264_bilder_pro_s", h264.bilderProSekunde, "fps", 1},
      {"jpeg_bytes_pro_bild", jpeg.bytesProBild, "bytes", 0},
      {"h264_bytes_pro_bild", h264.bytesProBild, "bytes", 0},
      {"jpeg_verzoegerung_median", jpeg.medianMs, "ms", 1},
      {"jpeg_verzoegerung_p99", jpeg.p99Ms, "ms", 1},
      {"h264_verzoegerung_median", h264.medianMs, "ms", 1},
      {"h264_verzoegerung_p99", h264.p99Ms, "ms", 1},
      {"fps_verhaeltnis_jpeg", jpeg.bilderProSekunde / fps, "ratio"},
      {"fps_verhaeltnis_h264", h264.bilderProSekunde / fps, "ratio"},
      // The worse of the two ways counts.
      {"verzoegerung_intervalle", std::max(jpeg.medianMs, h264.medianMs) / intervallMs, "intervals", 2},
  });
  return 0;
}

}  // namespace
}  // namespace vyn

int main() {
  signal(SIGPIPE, SIG_IGN);
  return vyn::laufen();
}
