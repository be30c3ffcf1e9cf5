// The desktop's clipboard, as far as the session and the viewer share text through it: a change
// counter that is cheap to read, the text that goes with it, and writing a text. Reads never wait
// for another program: they answer from a cache that the implementation keeps current on the main
// thread. Any thread may call any operation.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "plattform/ablage.h"

namespace vyn {

// One consistent view of the clipboard: the counter and the text that belongs to it.
struct AblageStand {
  std::int64_t zahl = 0;
  // The whole text; none when the clipboard holds no text or one longer than the limit asked for.
  std::optional<std::string> text;
  // The clipboard holds a text longer than the limit asked for (it is never cut).
  bool zuLang = false;
};

class Zwischenablage {
 public:
  static constexpr const char* dienstName = "Zwischenablage";
  // The longest text kept, in UTF-8 bytes: the largest limit a caller asks for.
  static constexpr std::size_t hoechstens = 1'000'000;

  virtual ~Zwischenablage() = default;

  // Moves once for every change of the clipboard, always together with the text of that change.
  virtual std::int64_t zahl() const = 0;
  // The counter with its text; a text of more than `grenze` UTF-8 bytes is reported as too long.
  virtual AblageStand stand(std::size_t grenze) const = 0;
  // Puts the text on the clipboard as plain text. The returned counter stands for this text; this
  // program's own write never moves the counter a second time.
  virtual std::int64_t setzen(const std::string& text) = 0;

  static Zwischenablage& gemeinsam() { return Ablage<Zwischenablage>::gemeinsam(); }
  static std::shared_ptr<Zwischenablage> teilen() { return Ablage<Zwischenablage>::teilen(); }
  static std::shared_ptr<Zwischenablage> einsetzen(std::shared_ptr<Zwischenablage> z) {
    return Ablage<Zwischenablage>::einsetzen(std::move(z));
  }
};

// The cache behind every implementation. A change made by another program is read in two steps:
// `aenderungBeginnt` hands out a ticket, `aenderungFertig` records what the read found, unless a newer
// change or an own write came in between (the late answer would describe a clipboard that is gone).
// Any thread.
class AblageSpeicher final {
 public:
  explicit AblageSpeicher(std::size_t hoechstens = Zwischenablage::hoechstens) : hoechstens_(hoechstens) {}

  std::int64_t zahl() const { return zahl_.load(std::memory_order_acquire); }
  AblageStand stand(std::size_t grenze) const;

  std::uint64_t aenderungBeginnt();
  // `text`: what was read; none when the clipboard holds no text or it could not be read in time.
  // False when the ticket is stale; then nothing changes.
  bool aenderungFertig(std::uint64_t ticket, std::optional<std::string> text);
  // Whether a read with this ticket is still wanted.
  bool aktuell(std::uint64_t ticket) const;
  // This program's own text: stands at once and makes every pending read stale. The new counter.
  std::int64_t eigenerText(std::string text);

 private:
  void uebernehmen(std::optional<std::string> text);

  const std::size_t hoechstens_;
  mutable std::mutex sperre_;
  std::atomic<std::int64_t> zahl_{0};
  std::optional<std::string> text_;
  bool zuLang_ = false;
  std::uint64_t ticket_ = 0;
};

}  // namespace vyn
