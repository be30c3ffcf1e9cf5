// Decoder benchmark: the viewer's H.264 decoder beside ffmpeg's on one stream of 1920 × 1080 at 30
// frames a second, made by the host's own encoder (medium quality: 4,000,000 bit/s) from a screen that
// changes all over in every frame (scrolling colour bands, lines of "text" moving down, a box moving
// across). The stream is decoded by ffmpeg on one thread from an Annex B file and by our decoder
// packet by packet as the viewer's receive thread does, in turns; the figures are medians of the
// turns.
//
// Figures: CPU ms per frame of ffmpeg, of our decoding, and of our decoding with the conversion to the
// pixels the window paints and the publication; ffmpeg's time divided by ours for both.
//
// Run: build/bench/dekodierer_bench  (needs ffmpeg; about a minute)
#include <cstdio>
#include <vector>

#include "dekodier_vergleich.h"
#include "dienst/video_kodierer.h"
#include "plattform/linux/bildwandler.h"

namespace vyn {
namespace {

constexpr int breite = 1920;
constexpr int hoehe = 1080;
constexpr int fps = 30;
constexpr int bitrate = 4'000'000;
constexpr int bilder = 300;

void zeichnen(std::vector<std::uint32_t>& bgrx, int nr) {
  static constexpr std::uint32_t farben[] = {0x1f4e79, 0x2e75b6, 0x9dc3e6, 0xc55a11, 0xf4b183, 0x548235,
                                             0xa9d18e, 0x7030a0, 0xbf9000, 0xffd966, 0x404040, 0xd9d9d9};
  constexpr int band = 80;
  const int versatz = (nr * 6) % (band * static_cast<int>(std::size(farben)));
  auto rechteck = [&](int x0, int y0, int w, int h, std::uint32_t farbe) {
    for (int y = std::max(0, y0); y < std::min(hoehe, y0 + h); ++y) {
      for (int x = std::max(0, x0); x < std::min(breite, x0 + w); ++x) bgrx[static_cast<std::size_t>(y * breite + x)] = farbe;
    }
  };
  for (int x = -versatz, i = 0; x < breite; x += band, ++i) rechteck(x, 0, band, hoehe, farben[i % std::size(farben)]);
  const int zeile = 22;
  for (int y = 120 + (nr * 2) % zeile, z = 0; y < hoehe - 20; y += zeile, ++z) {
    for (int x = 40, w = 0; x < breite - 60 && w <= 200; x += 14 + w, ++w) {
      rechteck(x, y, 6 + ((z * 7 + w * 13) % 5) * 3, 10, 0x101010);
    }
  }
  rechteck((nr * 11) % (breite - 300), 300 + std::abs(nr % 240 - 120) * 4, 300, 200, 0xff2020);
}

int messen() {
  auto kodierer = VideoKodierer::erstellen(breite, hoehe, bitrate, fps);
  auto wandler = Bildwandler::erstellen(breite, hoehe, Bildformat::nv12, breite, hoehe);
  if (!kodierer || !wandler) return 1;
  Bildvorrat vorrat(Bildformat::nv12, breite, hoehe, 1);
  std::vector<std::uint32_t> bgrx(static_cast<std::size_t>(breite * hoehe));
  std::vector<Bytes> pakete;
  std::size_t bytes = 0;
  for (int nr = 0; nr < bilder; ++nr) {
    zeichnen(bgrx, nr);
    auto bild = vorrat.nehmen();
    wandler->wandeln(reinterpret_cast<const std::uint8_t*>(bgrx.data()), breite * 4, *bild);
    auto paket = kodierer->kodieren(*bild, nr == 0);
    if (!paket) return 1;
    bytes += paket->size();
    pakete.push_back(std::move(*paket));
  }
  std::printf("stream: %d frames %dx%d, %.0f KB per frame\n", bilder, breite, hoehe, bytes / 1024.0 / bilder);
  const auto v = bench::dekodierVergleich(pakete);
  if (!v) {
    std::fprintf(stderr, "the comparison did not run (ffmpeg missing, or a packet did not decode)\n");
    return 1;
  }
  std::printf("CPU per frame: ffmpeg %.2f ms, our decoding %.2f ms, with conversion and publication %.2f ms\n", v->ffmpegMs,
              v->dekodierMs, v->lieferMs);
  std::printf("RESULT dekodier_verhaeltnis %.3f ratio\n", v->dekodierVerhaeltnis);
  std::printf("RESULT dekodier_liefer_verhaeltnis %.3f ratio\n", v->lieferVerhaeltnis);
  return 0;
}

}  // namespace
}  // namespace vyn

int main() { return vyn::messen(); }
