// Queues of work for worker threads. `Schlange` is a serial queue: one named thread runs its work in
// the order it was queued. `Pool` is the global queue: a small pool of threads behind one unbounded
// queue, so work is queued, never dropped. Both take work from any thread and can run it after a delay
// (through `Uhr`, so a test clock controls the delay).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace vyn {

class Arbeiterkern;

class Schlange final {
 public:
  using Arbeit = std::function<void()>;

  // `name` becomes the thread's name ("vyn.protokoll" and the like).
  explicit Schlange(std::string name);
  // Runs the work already queued, then stops; never joins when the last owner is the queue's own thread.
  ~Schlange();
  Schlange(const Schlange&) = delete;
  Schlange& operator=(const Schlange&) = delete;

  void einreihen(Arbeit arbeit);
  void spaeter(std::chrono::steady_clock::duration dauer, Arbeit arbeit);
  // Blocks until everything queued before the call has run (for tests and orderly waits).
  void leeren();
  bool istEigenerFaden() const;

 private:
  std::shared_ptr<Arbeiterkern> kern_;
};

class Pool final {
 public:
  using Arbeit = std::function<void()>;

  explicit Pool(std::string name, unsigned faeden);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  void einreihen(Arbeit arbeit);
  void spaeter(std::chrono::steady_clock::duration dauer, Arbeit arbeit);
  // Blocks until the queue is empty and no thread is working.
  void leeren();

  // The global queue "vyn.global".
  static Pool& gemeinsam();

 private:
  std::shared_ptr<Arbeiterkern> kern_;
};

}  // namespace vyn
