// Two transports joined in memory, for tests of the layers above the sockets. Each side's writes pass
// a valve that the test can close: a closed valve holds every write of that side before it takes
// effect, as a peer that stops reading would, and the test can wait until a write is held there. Every
// wait runs on the installed `Uhr`, so under a `TestUhr` a time limit passes only when the test
// advances the clock. Closing one side ends the other side's reading after what was already written.
//
// Threads: as for every `Transport`; the valve may be worked from any thread.
#pragma once

#include <functional>
#include <memory>

#include "plattform/transport.h"

namespace vyn {

struct Speicherleitung;

class Schreibventil final {
 public:
  Schreibventil(std::shared_ptr<Speicherleitung> leitung, int seite);

  void anhalten();
  void freigeben();
  // Blocks (real time, at most 10 s) until at least `anzahl` writes are held at the valve.
  bool warteAufGehaltene(int anzahl) const;
  // Runs on the writing thread whenever a write reaches the valve, before it is held or passes.
  void beimSchreiben(std::function<void()> aufruf);

 private:
  std::shared_ptr<Speicherleitung> leitung_;
  int seite_;
};

struct Speicherpaar {
  std::unique_ptr<Transport> a;
  std::unique_ptr<Transport> b;
  // The valves of a's writes and of b's writes.
  std::shared_ptr<Schreibventil> ventilA;
  std::shared_ptr<Schreibventil> ventilB;
};

Speicherpaar speicherpaar();

}  // namespace vyn
