// One incoming file written on a thread of its own ("vyn.schreiben"): the receive loop hands a piece
// over and reads on while the disk takes the pieces before it. At most `grenze` bytes wait; a hand-over
// beyond that waits for room, so memory stays bounded and a slow disk slows the peer through the
// connection, as a write on the receive loop did. The piece buffers are reused.
//
// Usage:
//   auto schreiber = std::make_shared<Dateischreiber>(std::move(griff));
//   if (!schreiber->schreiben(stueck)) ...   // an earlier piece failed (or the file was dropped)
//   if (!schreiber->abschliessen()) ...      // everything written and closed? false: incomplete
//   schreiber->verwerfen();                  // what waits is dropped, the file closed (it goes anyway)
//   schreiber->geschrieben();                // bytes that reached the file
//
// A failed write is seen at the next hand-over or at `abschliessen`; nothing after it is written.
// Threads: `schreiben` from one thread at a time; `verwerfen` from any thread, also while `schreiben`
// runs or waits (it then gives false); `abschliessen` from the thread that hands pieces over. Once
// closed, `schreiben` gives false.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "basis/bytes.h"
#include "plattform/dateigriff.h"

namespace vyn {

class Dateischreiber final {
 public:
  static constexpr std::size_t grenze = std::size_t{4} << 20;

  explicit Dateischreiber(Dateigriff griff);
  // Drops what waits and closes the file.
  ~Dateischreiber();
  Dateischreiber(const Dateischreiber&) = delete;
  Dateischreiber& operator=(const Dateischreiber&) = delete;

  [[nodiscard]] bool schreiben(BytesSicht stueck);
  [[nodiscard]] bool abschliessen();
  void verwerfen();
  std::int64_t geschrieben() const;

 private:
  void schleife();
  // Ends the thread (after the queue, unless it was dropped) and closes the file, once.
  bool beenden();

  mutable std::mutex sperre_;
  std::condition_variable bedingung_;
  // The writer thread's while it runs; the owner's once it has ended.
  Dateigriff griff_;
  std::deque<Bytes> schlange_;
  std::vector<Bytes> frei_;
  std::size_t wartend_ = 0;
  std::int64_t geschrieben_ = 0;
  bool fehler_ = false;
  // No piece is taken any more.
  bool ende_ = false;
  bool geschlossen_ = false;
  bool ergebnis_ = false;
  std::mutex endeSperre_;
  std::thread faden_;
};

}  // namespace vyn
