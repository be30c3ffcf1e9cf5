// Latency from a mouse message handed to `Eingabe` until the X server has the pointer there, beside the
// same move posted straight through XTest. Starts its own Xvfb.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "dienst/eingabe.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/linux/x11.h"
#include "xvfb.h"
#include "messen.h"

namespace {

using Stoppuhr = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int breite = 1920;
constexpr int hoehe = 1080;
constexpr int aufwaermen = 200;
constexpr int runden = 3000;

bool zeigerBei(Display* d, int x, int y) {
  Window wurzel = 0, kind = 0;
  int zx = 0, zy = 0, fx = 0, fy = 0;
  unsigned maske = 0;
  XQueryPointer(d, DefaultRootWindow(d), &wurzel, &kind, &zx, &zy, &fx, &fy, &maske);
  return zx == x && zy == y;
}

}  // namespace

int main() {
  using vyn::bench::quantil;
  using namespace vyn;
  test::PrivatesXvfb xvfb(breite, hoehe);
  if (!xvfb.laeuft()) {
    std::fprintf(stderr, "Xvfb startet nicht\n");
    return 1;
  }
  auto frage = x11::oeffnen(xvfb.name());
  auto roh = x11::oeffnen(xvfb.name());
  auto eingeber = xtestEingeber(xvfb.name());
  if (!frage || !roh || !eingeber) {
    std::fprintf(stderr, "keine Verbindung zu %s\n", xvfb.name().c_str());
    return 1;
  }
  Eingabe eingabe(eingeber, nullptr, x11Bildschirme(xvfb.name()));
  const Bildschirm haupt{0, 0, 0, breite, hoehe, true, ""};

  std::mt19937 zufall(47);
  std::uniform_int_distribution<int> wert(0, 65535);
  std::vector<double> unsere, referenz;
  Eingeber::Punkt vorher{-1, -1};

  // Alternating the two keeps them under the same load.
  for (int runde = 0; runde < aufwaermen + runden; ++runde) {
    Eingeber::Punkt ziel;
    std::array<std::uint8_t, 7> nachricht{};
    do {
      const int x = wert(zufall), y = wert(zufall);
      nachricht = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8), static_cast<std::uint8_t>(y),
                   static_cast<std::uint8_t>(y >> 8), 0, 0, 0};
      ziel = Eingabe::abbilden(haupt, x, y);
    } while (ziel == vorher);
    vorher = ziel;

    const bool wir = runde % 2 == 0;
    const auto anfang = Stoppuhr::now();
    if (wir) {
      // Message 20 as the receive loop reads it: x, y little-endian, the action, the signed wheel.
      const int x = nachricht[0] | nachricht[1] << 8;
      const int y = nachricht[2] | nachricht[3] << 8;
      const int delta = static_cast<std::int16_t>(nachricht[5] | nachricht[6] << 8);
      eingabe.maus(x, y, nachricht[4], delta);
    } else {
      XTestFakeMotionEvent(roh.get(), DefaultScreen(roh.get()), ziel.x, ziel.y, CurrentTime);
      XFlush(roh.get());
    }
    while (!zeigerBei(frage.get(), ziel.x, ziel.y)) {
    }
    const double dauer = Ms(Stoppuhr::now() - anfang).count();
    if (runde >= aufwaermen) (wir ? unsere : referenz).push_back(dauer);
  }

  const double unsereMedian = quantil(unsere, 0.5);
  const double referenzMedian = quantil(referenz, 0.5);
  std::printf("RESULT eingabe_median_ms %.4f ms\n", unsereMedian);
  std::printf("RESULT eingabe_p99_ms %.4f ms\n", quantil(unsere, 0.99));
  std::printf("RESULT xtest_direkt_median_ms %.4f ms\n", referenzMedian);
  std::printf("RESULT xtest_direkt_p99_ms %.4f ms\n", quantil(referenz, 0.99));
  std::printf("RESULT eingabe_median_gegen_xtest_direkt %.3f ratio\n", referenzMedian / unsereMedian);
  return 0;
}
