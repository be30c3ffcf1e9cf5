// Screen capture of one display for the running host session. Every frame the platform delivers is
// handled on the serial queue "vyn.aufnahme": checked for black while the check runs, then held as is
// for the H.264 encoder (video mode) or encoded at once as JPEG (picture mode), and put into a single
// latest-frame slot. The session's send loop empties the slot at its own pace, so a slow network never
// backs frames up here: a frame not taken in time is replaced by the next and counted.
//
// Threads: the session thread calls `bildschirme`, `starten` and `stoppen` (each blocks until the
// platform has answered; `starten` and `stoppen` until the old capture thread has stopped), sets
// `guete` before a start and waits for the next frame with `warten`. The queue fills the slot and the black check; the session thread reads them,
// both under `sperre`. The platform's capture thread only hands frames to the queue and reports the
// end of a stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "basis/bytes.h"
#include "basis/schlange.h"
#include "basis/weckruf.h"
#include "dienst/jpeg.h"
#include "plattform/bildquelle.h"
#include "plattform/bildschirme.h"
#include "plattform/uhr.h"

namespace vyn {

class Aufnahme final {
 public:
  struct Groesse {
    int breite = 0;
    int hoehe = 0;
    bool operator==(const Groesse&) const = default;
  };

  Aufnahme();
  // Stops the capture and handles the frames already queued.
  ~Aufnahme();
  Aufnahme(const Aufnahme&) = delete;
  Aufnahme& operator=(const Aufnahme&) = delete;

  // The displays that can be shared, main display first; empty when none can be read.
  static std::vector<Bildschirm> bildschirme();

  // Stops a running capture, empties the slot, then captures `bildschirm` (found again by its ID, with
  // its geometry as it is now) at no more than `maxSeite` pixels on the longer side and `fps` frames a
  // second, as pixel buffers for the encoder (`video`) or as JPEG pictures. True when capture runs.
  bool starten(const Bildschirm& bildschirm, int maxSeite, int fps, bool video);
  // Stops the capture; no frame of it reaches the slot afterwards. The slot keeps its last frame.
  void stoppen();
  // Blocks until the frames handed over so far have been handled (for tests and orderly waits).
  void leeren();
  // Blocks until the slot holds a frame not yet taken or `dauer` has passed on the clock; returns at
  // once when it already holds one.
  void warten(Uhr::Dauer dauer);

  // The size of the frames for a display of that many pixels: scaled down (never up) so that the longer
  // side is at most `maxSeite`, each side cut to an integer, made even and at least 2.
  static Groesse streamGroesse(int breite, int hoehe, int maxSeite);
  // The frame rate a capture runs at for a wanted `fps`: 2 to 30.
  static int bildrate(int fps);
  // The black check of one frame: true when none of its 96 sample points is bright, nothing when the
  // frame has no pixels to check.
  static std::optional<bool> schwarzPruefen(const Bild& bild);

  // Guards the slot and the black check below.
  std::mutex sperre;
  // The latest JPEG picture (picture mode).
  std::shared_ptr<const Bytes> jpeg;
  // The latest NV12 frame (video mode); the capture never writes into it while anyone holds it.
  std::shared_ptr<const Bild> puffer;
  // The slot holds a frame the send loop has not taken yet.
  bool neu = false;
  // Frames that replaced an untaken frame; the send loop reads and zeroes it for its statistics.
  int ueberholt = 0;
  // Black verdict after six checked frames: nothing until decided (or once taken), true when all six
  // were black. The send loop takes it once and stops the check by raising `geprueft`.
  std::optional<bool> schwarz;
  std::int64_t geprueft = 0;
  std::int64_t schwarzZahl = 0;

  // Session thread only.
  // JPEG quality 0...1 for the next start.
  double guete = 0.7;
  // Mode of the current capture: pixel buffers for the encoder rather than JPEG pictures.
  bool video = false;
  // Size of the current capture's frames.
  Groesse groesse;

  // From a successful start until `stoppen`, the next start, or the capture ending by itself.
  std::atomic<bool> laeuft{false};

 private:

  void behandeln(std::uint64_t lauf, bool video, int qualitaet, const std::shared_ptr<const Bild>& bild);
  void beendet(std::uint64_t lauf, const Quellfehler& fehler);

  std::unique_ptr<Bildstrom> strom_;
  // Shared with the clock's callback of a wait, which may fire after the wait has ended.
  // Rung by the queue for each frame put into the slot and when the capture ends.
  Weckruf wecker_;
  // Counts the starts (and stops); frames and endings of an older count are dropped. Under `sperre`.
  std::uint64_t lauf_ = 0;
  // Used on the queue only.
  JpegKodierer kodierer_;
  // Last member: destroyed first, so the work still queued finds everything else alive.
  Schlange schlange_{"vyn.aufnahme"};
};

}  // namespace vyn
