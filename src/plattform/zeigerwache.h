// Watches the local pointer: reports every motion of a real pointing device on this desktop, leaving
// out the motion this program injects itself. The host session starts and stops it on its own thread;
// the report runs on the watch's thread "vyn.lokalemaus".
#pragma once

#include <functional>

namespace vyn {

class ZeigerWache {
 public:
  using Meldung = std::function<void()>;

  virtual ~ZeigerWache() = default;

  // Starts watching; `bewegt` runs on the watch's thread for each local pointer motion. A running watch
  // stays as it is (and keeps its first `bewegt`). False when motion cannot be watched here.
  virtual bool starten(Meldung bewegt) = 0;
  // Ends the watch and waits for its thread; `bewegt` is not called after this returns. A stopped watch
  // may be started again.
  virtual void stoppen() = 0;
  virtual bool laeuft() const = 0;
};

}  // namespace vyn
