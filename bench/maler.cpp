#include "maler.h"

#include <X11/Xlib.h>
#include <pthread.h>

#include <iterator>
#include <random>

#include "plattform/linux/x11.h"

namespace vyn::bench {

namespace {

// The painter's pause between two frames: 10 to 23 ms, about 60 frames a second.
constexpr int malAbstandMinUs = 10'000;
constexpr int malAbstandMaxUs = 23'000;

// Scrolling colour bands, a field of small "glyphs" that moves down, a bouncing box, and the marker.
void zeichnen(Display* d, Pixmap bild, GC gc, int breite, int hoehe, std::uint32_t nr) {
  static constexpr std::uint32_t farben[] = {0x1f4e79, 0x2e75b6, 0x9dc3e6, 0xc55a11, 0xf4b183, 0x548235,
                                             0xa9d18e, 0x7030a0, 0xbf9000, 0xffd966, 0x404040, 0xd9d9d9};
  constexpr int band = 80;
  const int versatz = static_cast<int>((nr * 6) % (band * std::size(farben)));
  for (int x = -versatz, i = 0; x < breite; x += band, ++i) {
    XSetForeground(d, gc, farben[static_cast<std::size_t>(i) % std::size(farben)]);
    XFillRectangle(d, bild, gc, x, 0, band, static_cast<unsigned>(hoehe));
  }
  // Lines of "text": short dark strokes of varying length, moving down by 2 pixels a frame.
  XSetForeground(d, gc, 0x101010);
  const int zeile = 22;
  const int runter = static_cast<int>((nr * 2) % zeile);
  for (int y = 120 + runter, z = 0; y < hoehe - 20; y += zeile, ++z) {
    for (int x = 40, w = 0; x < breite - 60; x += 14 + w, ++w) {
      const int laenge = 6 + ((z * 7 + w * 13) % 5) * 3;
      XFillRectangle(d, bild, gc, x, y, static_cast<unsigned>(laenge), 10);
      if (w > 200) break;
    }
  }
  const int bx = static_cast<int>((nr * 11) % static_cast<std::uint32_t>(breite - 300));
  const int by = 300 + static_cast<int>(std::abs(static_cast<int>(nr % 240) - 120)) * 4;
  XSetForeground(d, gc, 0xff2020);
  XFillRectangle(d, bild, gc, bx, by, 300, 200);
  // The marker on a grey frame, last, over everything.
  XSetForeground(d, gc, 0x808080);
  XFillRectangle(d, bild, gc, markeX - 8, markeY - 8, markeBits * markeBlock + 16, 2 * markeBlock + 16);
  for (int i = 0; i < markeBits; ++i) {
    const bool eins = (nr >> i) & 1;
    XSetForeground(d, gc, eins ? 0xffffff : 0x000000);
    XFillRectangle(d, bild, gc, markeX + i * markeBlock, markeY, markeBlock, markeBlock);
    XSetForeground(d, gc, eins ? 0x000000 : 0xffffff);
    XFillRectangle(d, bild, gc, markeX + i * markeBlock, markeY + markeBlock, markeBlock, markeBlock);
  }
}

}  // namespace

Maler::Maler(std::string anzeige, int breite, int hoehe)
    : anzeige_(std::move(anzeige)), breite_(breite), hoehe_(hoehe) {
  faden_ = std::thread([this] { laufen(); });
}

Maler::~Maler() {
  halt_ = true;
  faden_.join();
}

// Each frame is drawn into a pixmap and copied to the screen in one request, so the server shows it
// whole or not at all.
void Maler::laufen() {
  ::pthread_setname_np(::pthread_self(), "bench.maler");
  auto anzeige = x11::oeffnen(anzeige_);
  if (!anzeige) return;
  Display* d = anzeige.get();
  const Window wurzel = DefaultRootWindow(d);
  const Pixmap bild = XCreatePixmap(d, wurzel, static_cast<unsigned>(breite_), static_cast<unsigned>(hoehe_),
                                    static_cast<unsigned>(DefaultDepth(d, DefaultScreen(d))));
  GC gc = XCreateGC(d, bild, 0, nullptr);
  std::mt19937 zufall(11);
  std::uniform_int_distribution<int> pause(malAbstandMinUs, malAbstandMaxUs);
  for (std::uint32_t nr = 0; !halt_; ++nr) {
    zeichnen(d, bild, gc, breite_, hoehe_, nr);
    XCopyArea(d, bild, wurzel, gc, 0, 0, static_cast<unsigned>(breite_), static_cast<unsigned>(hoehe_), 0, 0);
    // Noted before the request leaves: no picture can show the frame earlier.
    (*gemalt_)[nr % gemalt_->size()].store(nanos(std::chrono::steady_clock::now()), std::memory_order_release);
    XSync(d, False);
    bereit_ = true;
    std::this_thread::sleep_for(std::chrono::microseconds(pause(zufall)));
  }
  XFreeGC(d, gc);
  XFreePixmap(d, bild);
}

}  // namespace vyn::bench
