// A helper's end of a host session for tests and benchmarks, on a logged-in peer connection. It reads
// everything the host sends, acknowledges every picture at once as a viewer does (message 11 before
// any other work), decodes JPEG pictures (libjpeg-turbo) and the H.264 stream (libavcodec) into RGB,
// asks for a key frame when the stream cannot be decoded (message 13, at most every 0.5 s), pings every
// two seconds so the host never sees a silent helper, and sends settings, mouse, keys, clipboard text
// and the end in the host's wire formats. It records every picture: arrival, bytes, kind, decoded size
// and, for the newest few, the pixels.
//
// Threads: the constructor starts "test.lesen" (reads, acknowledges and stamps each message),
// "test.dekodieren" (decodes the pictures in arrival order and calls `beimBild`) and "test.takt"
// (pings). Every public operation may be called from any thread. The destructor closes the connection
// and joins the three threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "basis/bytes.h"
#include "basis/json.h"
#include "basis/verbindung.h"

namespace vyn::test {

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

// A decoded picture: 3 bytes (red, green, blue) a pixel, rows without padding.
struct Bildpunkte {
  int breite = 0;
  int hoehe = 0;
  std::vector<std::uint8_t> rgb;

  Rgb an(int x, int y) const {
    const auto* p = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(breite) + static_cast<std::size_t>(x)) * 3];
    return {p[0], p[1], p[2]};
  }
};

// Whether two colours differ by at most `toleranz` in each channel.
inline bool aehnlich(Rgb a, Rgb b, int toleranz) {
  auto nah = [toleranz](int x, int y) { return x - y <= toleranz && y - x <= toleranz; };
  return nah(a.r, b.r) && nah(a.g, b.g) && nah(a.b, b.b);
}

enum class BildArt { jpeg, schluessel, delta };

// One picture as it arrived.
struct Empfang {
  // Position among the pictures, from 0.
  std::uint64_t nr = 0;
  // When the reading thread had it, before it acknowledged it.
  std::chrono::steady_clock::time_point ankunft;
  // Payload size of the message (10 or 12).
  std::size_t bytes = 0;
  BildArt art = BildArt::jpeg;
  // Set once the decoding thread got a picture out of it.
  bool dekodiert = false;
  int breite = 0;
  int hoehe = 0;
  // Kept for the newest `Optionen::behalten` decoded pictures, dropped for older ones.
  std::shared_ptr<const Bildpunkte> pixel;
};

class TestBetrachter final {
 public:
  using Zeit = std::chrono::steady_clock;
  using Pruefung = std::function<bool(const Empfang&, const Bildpunkte&)>;

  struct Optionen {
    // Decoded pictures whose pixels stay in the record.
    std::size_t behalten = 4;
    // Called on the decoding thread for every decoded picture, in order.
    Pruefung beimBild;
  };

  // What message 22 carries besides "design" and "bildOk" (always true: every picture is
  // acknowledged).
  struct Einstellungen {
    std::string qualitaet = "mittel";
    int fps = 15;
    int monitor = 0;
    bool zwischenablage = false;
    bool h264 = false;
  };

  struct Zaehler {
    int quittungen = 0;
    int schluesselAnfragen = 0;
    // Packets that gave no picture although the stream's parameter sets were known.
    int dekodierFehler = 0;
    int pongs = 0;
    // Round trip of the last answered ping; -1 before the first.
    int rttMs = -1;
  };

  explicit TestBetrachter(std::shared_ptr<Verbindung> v) : TestBetrachter(std::move(v), Optionen{}) {}
  TestBetrachter(std::shared_ptr<Verbindung> v, Optionen optionen);
  ~TestBetrachter();
  TestBetrachter(const TestBetrachter&) = delete;
  TestBetrachter& operator=(const TestBetrachter&) = delete;

  // The messages of a helper; each false when the connection is closed.
  bool einstellen(const Einstellungen& e);
  // `x`, `y` 0...65535 across the shared display; `art` 0 move, 1/2 left down/up, 3/4 right, 5/6
  // middle, 7 wheel by `delta`.
  bool maus(int x, int y, int art, int delta = 0);
  bool taste(int code, bool runter);
  bool ablage(const std::string& text);
  bool ende();
  bool senden(NachrichtenArt art, Bytes inhalt = {});
  void schliessen();

  std::shared_ptr<Verbindung> verbindung() const { return v_; }
  std::vector<Empfang> bilder() const;
  // Every message other than pictures, in arrival order.
  std::vector<Verbindung::Nachricht> nachrichten(NachrichtenArt art) const;
  Zaehler zaehler() const;
  bool beendet() const;

  // Waits (real time) for a decoded picture from position `ab` on that `pruefung` accepts; its record.
  // Pictures decoded before the call count while their pixels are still kept.
  std::optional<Empfang> warteAufBild(const Pruefung& pruefung, std::chrono::milliseconds grenze,
                                      std::uint64_t ab = 0);
  bool warteAufNachricht(NachrichtenArt art, const std::function<bool(const Verbindung::Nachricht&)>& pruefung,
                         std::chrono::milliseconds grenze);
  // Until the host has closed the connection (or it broke).
  bool warteAufEnde(std::chrono::milliseconds grenze);

 private:
  struct Auftrag {
    std::uint64_t nr;
    BildArt art;
    Bytes inhalt;
  };
  class Dekodierer;

  void lesen();
  void dekodieren();
  void takten();
  void schluesselAnfordern();
  void ergebnis(std::uint64_t nr, std::shared_ptr<const Bildpunkte> pixel);

  const std::shared_ptr<Verbindung> v_;
  const Optionen optionen_;

  mutable std::mutex sperre_;
  std::condition_variable geaendert_;
  std::vector<Empfang> bilder_;
  std::vector<Verbindung::Nachricht> nachrichten_;
  std::deque<Auftrag> auftraege_;
  std::deque<std::uint64_t> mitPixeln_;
  Zaehler zaehler_;
  bool zu_ = false;
  bool halt_ = false;
  // The picture a waiting `warteAufBild` looks for, and what the decoding thread found for it.
  const Pruefung* gesucht_ = nullptr;
  std::uint64_t gesuchtAb_ = 0;
  std::optional<Empfang> gefunden_;
  std::optional<Zeit::time_point> letzteAnfrage_;
  std::uint64_t pingWert_ = 0;
  Zeit::time_point pingZeit_;

  std::thread leser_;
  std::thread dekodierer_;
  std::thread takt_;
};

}  // namespace vyn::test
