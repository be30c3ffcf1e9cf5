// Conversion benchmark: what the capture spends per 1920 × 1080 frame in H.264 mode between grabbing
// the screen and handing the NV12 frame on, beside libswscale converting the same whole picture.
// Two kinds of change between grabs: the whole screen (scrolling bands, moving text, a box: what the
// session benchmark's painter draws), and a typical desktop frame where a box moved and a line of text
// grew. For each: finding what changed between the two grabs, and converting into a frame of the
// capture's pool (four frames, taken in turn as the capture takes them). Medians of CPU milliseconds.
//
// Run: build/bench/wandler_bench  (no display needed; a few seconds)
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "messen.h"
#include "plattform/bildquelle.h"
#include "plattform/linux/bildwandler.h"

namespace vyn {
namespace {

using namespace bench;

constexpr int breite = 1920;
constexpr int hoehe = 1080;
constexpr int zeile = breite * 4;
constexpr int runden = 120;

using Pixel = std::vector<std::uint8_t>;

void fuellen(Pixel& p, int x, int y, int b, int h, std::uint32_t rgb) {
  const int x1 = std::min(x + b, breite);
  const int y1 = std::min(y + h, hoehe);
  for (int j = std::max(y, 0); j < y1; ++j) {
    for (int i = std::max(x, 0); i < x1; ++i) {
      std::uint8_t* q = &p[static_cast<std::size_t>(j) * zeile + static_cast<std::size_t>(i) * 4];
      q[0] = rgb & 0xff;
      q[1] = (rgb >> 8) & 0xff;
      q[2] = (rgb >> 16) & 0xff;
      q[3] = 0;
    }
  }
}

// The session benchmark painter's picture number `nr`: bands, rows of strokes and a box, all moving.
Pixel ganzesBild(std::uint32_t nr) {
  static constexpr std::uint32_t farben[] = {0x1f4e79, 0x2e75b6, 0x9dc3e6, 0xc55a11, 0xf4b183, 0x548235,
                                             0xa9d18e, 0x7030a0, 0xbf9000, 0xffd966, 0x404040, 0xd9d9d9};
  Pixel p(static_cast<std::size_t>(zeile) * hoehe);
  constexpr int band = 80;
  const int versatz = static_cast<int>((nr * 6) % (band * std::size(farben)));
  for (int x = -versatz, i = 0; x < breite; x += band, ++i) fuellen(p, x, 0, band, hoehe, farben[i % std::size(farben)]);
  const int runter = static_cast<int>((nr * 2) % 22);
  for (int y = 120 + runter, z = 0; y < hoehe - 20; y += 22, ++z) {
    for (int x = 40, w = 0; x < breite - 60 && w <= 200; x += 14 + w, ++w) {
      fuellen(p, x, y, 6 + ((z * 7 + w * 13) % 5) * 3, 10, 0x101010);
    }
  }
  fuellen(p, static_cast<int>((nr * 11) % (breite - 300)), 300, 300, 200, 0xff2020);
  return p;
}

// A still desktop where only a dialog-sized box moved by 7 pixels and a line of text grew by a word.
Pixel teilBild(std::uint32_t nr) {
  Pixel p(static_cast<std::size_t>(zeile) * hoehe);
  fuellen(p, 0, 0, breite, hoehe, 0xd9d9d9);
  fuellen(p, 0, 0, breite, 40, 0x2e75b6);
  fuellen(p, 501 + static_cast<int>(nr % 2) * 7, 333, 420, 300, 0xf4b183);
  for (int w = 0; w < 20 + static_cast<int>(nr % 2); ++w) fuellen(p, 101 + w * 15, 901, 11, 13, 0x101010);
  return p;
}

struct Messung {
  double vergleichMs = 0;
  double wandelnMs = 0;
};

// Alternates between the two pictures as a capture sees them, timing each step per frame.
Messung messen(const Pixel& a, const Pixel& b) {
  auto wandler = Bildwandler::erstellen(breite, hoehe, Bildformat::nv12, breite, hoehe);
  gelungen(wandler != nullptr, "Wandler anlegen");
  Bildvorrat vorrat(Bildformat::nv12, breite, hoehe, 4);
  std::array<std::shared_ptr<Bild>, 4> gehalten;
  Aenderungen geaendert(breite, hoehe);
  std::vector<double> vergleich;
  std::vector<double> wandeln;
  // The first frame of a stream is converted whole.
  {
    auto rahmen = vorrat.nehmen();
    wandler->wandeln(a.data(), zeile, *rahmen);
  }
  for (int i = 0; i < runden; ++i) {
    const Pixel& alt = i % 2 ? b : a;
    const Pixel& neu = i % 2 ? a : b;
    // The pool's frames come back in turn: the oldest is dropped downstream as a new one is taken.
    gehalten[static_cast<std::size_t>(i % 4)].reset();
    auto rahmen = vorrat.nehmen();
    gelungen(rahmen != nullptr, "Rahmen nehmen");
    geaendert.leeren();
    const double t0 = cpuSekunden();
    const bool anders = geaendert.vergleichen(alt.data(), neu.data(), zeile);
    const double t1 = cpuSekunden();
    gelungen(anders, "Vergleich");
    wandler->wandeln(neu.data(), zeile, *rahmen, geaendert);
    const double t2 = cpuSekunden();
    vergleich.push_back((t1 - t0) * 1000);
    wandeln.push_back((t2 - t1) * 1000);
    gehalten[static_cast<std::size_t>(i % 4)] = std::move(rahmen);
  }
  return {median(vergleich), median(wandeln)};
}

double swscaleMessen(const Pixel& a) {
  SwsContext* k = sws_getContext(breite, hoehe, AV_PIX_FMT_BGR0, breite, hoehe, AV_PIX_FMT_NV12, SWS_BILINEAR,
                                 nullptr, nullptr, nullptr);
  gelungen(k != nullptr, "swscale anlegen");
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(k, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  Bildvorrat vorrat(Bildformat::nv12, breite, hoehe, 1);
  auto rahmen = vorrat.nehmen();
  std::vector<double> zeiten;
  for (int i = 0; i < runden; ++i) {
    const std::uint8_t* const quellen[4] = {a.data(), nullptr, nullptr, nullptr};
    const int quellZeilen[4] = {zeile, 0, 0, 0};
    std::uint8_t* const ziele[4] = {rahmen->ebene[0], rahmen->ebene[1], nullptr, nullptr};
    const int zielZeilen[4] = {rahmen->zeilenlaenge[0], rahmen->zeilenlaenge[1], 0, 0};
    const double t0 = cpuSekunden();
    sws_scale(k, quellen, quellZeilen, 0, hoehe, ziele, zielZeilen);
    zeiten.push_back((cpuSekunden() - t0) * 1000);
  }
  sws_freeContext(k);
  return median(zeiten);
}

}  // namespace
}  // namespace vyn

int main() {
  using namespace vyn;
  const auto ganzA = ganzesBild(100);
  const auto ganzB = ganzesBild(101);
  const auto teilA = teilBild(0);
  const auto teilB = teilBild(1);
  const double referenz = swscaleMessen(ganzA);
  const auto ganz = messen(ganzA, ganzB);
  const auto teil = messen(teilA, teilB);
  std::printf("Ganzer Bildschirm: Vergleich %.2f ms, Wandeln %.2f ms; Teil: Vergleich %.2f ms, Wandeln %.2f ms\n",
              ganz.vergleichMs, ganz.wandelnMs, teil.vergleichMs, teil.wandelnMs);
  bench::ergebnisseDrucken({
      {"wandlung_ganz_ms", ganz.vergleichMs + ganz.wandelnMs, "ms", 2},
      {"wandlung_teil_ms", teil.vergleichMs + teil.wandelnMs, "ms", 2},
      {"wandeln_ganz_ms", ganz.wandelnMs, "ms", 2},
      {"wandeln_teil_ms", teil.wandelnMs, "ms", 2},
      {"swscale_ganz_ms", referenz, "ms", 2},
  });
  return 0;
}
