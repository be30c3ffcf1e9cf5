// Screen capture as the platform provides it: a stream of frames of one display, already scaled to the
// wanted size and converted to the wanted pixel format, with the cursor drawn in. The system's capture
// logic (black check, latest-frame slot, JPEG) sits on top of it and never sees the window system.
//
// `Bildquelle::starten` runs on the caller's thread and blocks until the stream runs or failed. The
// stream calls its receiver and its end callback on a capture thread of its own; both should only hand
// the work on. Destroying the stream stops it and waits for that thread, so neither callback runs
// after the destructor has returned.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plattform/ablage.h"
#include "plattform/bildschirme.h"

namespace vyn {

enum class Bildformat {
  // 4 bytes a pixel in memory order blue, green, red, unused.
  bgra,
  // 8-bit luma plane, then one plane of interleaved Cb/Cr at half width and height; BT.709, video range.
  nv12,
};

// One frame. Its pixels belong to a `Bildvorrat`; whoever holds the frame's shared pointer keeps them
// from being reused, so a frame never changes under its reader.
struct Bild {
  Bildformat format = Bildformat::bgra;
  int breite = 0;
  int hoehe = 0;
  // BGRA: plane 0 only. NV12: plane 0 luma, plane 1 chroma. Null where there is no data.
  std::array<std::uint8_t*, 2> ebene{};
  std::array<int, 2> zeilenlaenge{};
};

// A fixed number of reusable frames of one format and size. The producer takes a free frame, fills it
// and hands it on; the frame returns to the pool when its last holder drops it, even after the pool
// itself is gone. One thread (the producer) takes frames; any thread may drop them.
class Bildvorrat final {
 public:
  Bildvorrat(Bildformat format, int breite, int hoehe, int tiefe);
  ~Bildvorrat();
  Bildvorrat(const Bildvorrat&) = delete;
  Bildvorrat& operator=(const Bildvorrat&) = delete;

  // A frame nobody holds (its old pixels are left as they were), or null when all `tiefe` are held.
  std::shared_ptr<Bild> nehmen();

 private:
  struct Platz;
  Bildformat format_;
  int breite_;
  int hoehe_;
  std::vector<std::shared_ptr<Platz>> plaetze_;
  std::size_t tiefe_;
};

// Why a capture could not start or ended: a text for the log and a number that identifies the cause.
struct Quellfehler {
  std::string text;
  long code = 0;
};

// The causes the platform reports itself; window-system errors carry that system's own code and text.
enum class Quellgrund {
  anzeigeFehlt = 1,
  bildschirmFehlt = 2,
  bildschirmGeaendert = 3,
  formatFremd = 4,
  wandlerFehlt = 5,
  speicherFehlt = 6,
  verbindungVerloren = 7,
  abzugFehlt = 8,
};
Quellfehler quellfehler(Quellgrund grund);

// A running capture; destroying it stops it (see the file comment).
class Bildstrom {
 public:
  virtual ~Bildstrom() = default;
};

class Bildquelle {
 public:
  static constexpr const char* dienstName = "Bildquelle";

  struct Auftrag {
    // The display as it is now: its ID and its rectangle in the desktop's global space.
    Bildschirm bildschirm;
    // Size of the delivered frames; the display's picture is scaled to it.
    int breite = 0;
    int hoehe = 0;
    // Frames per second at most.
    int bildrate = 30;
    Bildformat format = Bildformat::bgra;
    // Frames in flight at most (in the receiver's queue, the consumer's slot, the encoder); when all are
    // held the capture skips a tick rather than overwrite one.
    int tiefe = 4;
  };

  // A frame is delivered only when the display's pixels or the cursor on it changed since the last
  // delivered frame, and always the first after the start.
  using Empfaenger = std::function<void(std::shared_ptr<const Bild>)>;
  // The stream ended by itself (window-system error, the display gone or changed); nothing follows.
  using Ende = std::function<void(const Quellfehler&)>;

  enum class Stufe {
    // The frames' way out could not be prepared (pixel format, scaler, buffers).
    ausgabe,
    // Capturing itself could not start (display unreachable, display gone, first grab failed).
    aufnahme,
  };
  struct Start {
    std::unique_ptr<Bildstrom> strom;  // null when the start failed
    Stufe stufe = Stufe::aufnahme;
    Quellfehler fehler;
  };

  virtual ~Bildquelle() = default;
  virtual Start starten(const Auftrag& auftrag, Empfaenger empfaenger, Ende ende) = 0;

  static Bildquelle& gemeinsam() { return Ablage<Bildquelle>::gemeinsam(); }
  static std::shared_ptr<Bildquelle> einsetzen(std::shared_ptr<Bildquelle> q) {
    return Ablage<Bildquelle>::einsetzen(std::move(q));
  }
};

}  // namespace vyn
