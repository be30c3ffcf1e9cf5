// The session machinery of a viewer window, apart from the window: it reads everything the host sends
// and dispatches it (pictures and video, each decoded once to the pixels the window paints, to the
// picture slot, host state, chat and microphone state to
// the page, clipboard text to the desktop, audio to playback, folder listings and file messages to
// the window's handlers, pongs to the round-trip time), and it does the work of the window's two
// timers: the second's tick (statistics, ping, video watchdog, silence cut, log line) and the
// clipboard check. The window lends it what only a window has (`Anschluss`) and keeps it for its life.
//
// Everything the host sends is outside input: payloads are read with their lengths checked, texts with
// invalid UTF-8 replaced, JSON that does not parse taken as empty.
//
// Threads: `empfangen` runs on the window's receive thread until the connection ends (`verarbeiten`
// is its step); `sekunde`, `ablagePruefen` and `beenden` on the main thread. `h264`,
// `lautstaerke` and the ping fields are atomic and may be read anywhere.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "basis/bytes.h"
#include "basis/json.h"
#include "basis/verbindung.h"
#include "helfer/bildfach.h"
#include "helfer/video_dekodierer.h"
#include "helfer/vorschau.h"
#include "plattform/uhr.h"

namespace vyn {

class Betrachterkern final : public std::enable_shared_from_this<Betrachterkern> {
  struct Bau {
    explicit Bau() = default;
  };

 public:
  // What the window lends. Each function is called on the thread named; none may be empty.
  struct Anschluss {
    // A page event (any thread; the window's `senden`).
    std::function<void(const std::string& ereignis, const json& daten)> seite;
    // A folder listing for the pending folder request (main thread): the window takes its reply,
    // when there is one, and calls it with the listing.
    std::function<void(const json& liste)> ordnerAntwort;
    // File messages 52 to 56 (receive thread).
    std::function<void(NachrichtenArt art, const Bytes& inhalt)> datei;
    // The connection ended: unfinished incoming files go (receive thread).
    std::function<void()> dateienAufraeumen;
    // Host audio, signed 16-bit little-endian mono at 16 kHz (receive thread).
    std::function<void(BytesSicht pcm)> abspielen;
    // Playback and microphone stop (receive thread, at the end).
    std::function<void()> tonEnde;
    // Sends the viewer settings as message 22, with "h264" from `h264()` (main thread).
    std::function<void()> einstellungSchicken;
    // The viewer setting "zwischenablage" is the Boolean true (main thread).
    std::function<bool()> ablageAn;
    // A new picture is in the slot (receive thread); may be empty.
    std::function<void()> bildDa;
  };

  // Who is on the other end, as the login reported it.
  struct Gegenstelle {
    std::string id;
    std::string typ;
  };

  static constexpr Uhr::Dauer stilleGrenze = std::chrono::seconds(15);
  static constexpr Uhr::Dauer pingVerfall = std::chrono::seconds(10);
  static constexpr Uhr::Dauer videoWache = std::chrono::seconds(4);
  static constexpr Uhr::Dauer schluesselAbstand = std::chrono::milliseconds(500);
  static constexpr int fehlerGrenze = 3;
  static constexpr int logAlle = 5;
  static constexpr std::size_t ablageGrenze = 1'000'000;
  static constexpr std::size_t geraetGrenze = 2000;

  // `lautstaerke`: playback gain, 1 = unchanged. `vorschauZiel`: the preview file of a device ID.
  // Takes the clipboard's state as the baseline: what is on it now is not sent.
  static std::shared_ptr<Betrachterkern> erstellen(std::shared_ptr<Verbindung> v, Gegenstelle gegenstelle,
                                                   Anschluss anschluss, float lautstaerke,
                                                   std::function<std::filesystem::path(const std::string&)> vorschauZiel);
  Betrachterkern(Bau, std::shared_ptr<Verbindung> v, Gegenstelle gegenstelle, Anschluss anschluss, float lautstaerke,
                 std::function<std::filesystem::path(const std::string&)> vorschauZiel);

  // The receive loop: reads without time limit and dispatches until the connection delivers nothing
  // more; then the files are cleaned up, waiting picture requests answered, playback stopped, and the
  // page told "ende" unless the window is ending.
  void empfangen();
  void verarbeiten(Verbindung::Nachricht nachricht);

  void sekunde();
  void ablagePruefen();
  // The window is ending: audio that still arrives is not played, waiting picture requests are answered.
  void beenden();
  // The receive loop has ended and the page was (or would have been) told "ende". Main thread.
  bool empfangBeendet() const { return empfangBeendet_; }

  // Whether the viewer asks for and accepts H.264; only ever goes from true to false.
  bool h264() const { return h264_.load(); }
  float lautstaerke() const { return lautstaerke_.load(); }
  void lautstaerkeSetzen(float wert) { lautstaerke_.store(wert); }
  std::int64_t rttMs() const { return rttMs_.load(); }
  std::uint64_t pingGesendet() const { return pingGesendet_.load(); }
  Uhr::Zeitpunkt pingZeit() const { return pingZeit_.load(); }
  Bildfach& fach() { return *fach_; }
  Verbindung& verbindung() { return *v_; }
  // Benchmarks only: each video payload goes here before it is decoded (receive thread); none: nowhere.
  void videoMitschneiden(std::function<void(const Bytes& nutzlast)> ziel);

  // Host audio scaled by `lautstaerke`: each whole sample multiplied, limited to the 16-bit range and
  // cut toward zero; a trailing odd byte stays.
  static Bytes lauter(BytesSicht pcm, float lautstaerke);
  // The "Gerät: " log line's text: the payload as UTF-8 (invalid sequences replaced), line breaks as
  // spaces, at most `geraetGrenze` bytes, cut between characters.
  static std::string geraetZeile(BytesSicht nutzlast);

 private:
  void bildVerarbeiten(Bytes inhalt);
  void veroeffentlichen(std::shared_ptr<const Fernbild> bild, Bildfach::Herkunft herkunft);
  void videoVerarbeiten(const Bytes& inhalt);
  void schluesselAnfordern();
  void zuJpeg(const char* grund);
  void statusVerarbeiten(const Bytes& inhalt);
  void ablageVerarbeiten(std::string text);
  void pongVerarbeiten(BytesSicht inhalt);
  void anpingen(Uhr::Zeitpunkt jetzt);
  bool offen();

  const std::shared_ptr<Verbindung> v_;
  const Gegenstelle gegenstelle_;
  const Anschluss anschluss_;
  const Uhr::Zeitpunkt seit_;
  const std::shared_ptr<Bildfach> fach_;

  // Receive thread only.
  VideoDekodierer dekodierer_;
  TjGriff jpegLeser_;
  Vorschau vorschau_;
  int videoFehler_ = 0;
  std::optional<Uhr::Zeitpunkt> letzteKeyAnfrage_;
  bool geraetGemeldet_ = false;
  std::mutex mitschnittSperre_;
  std::function<void(const Bytes&)> mitschnitt_;

  // Main thread only.
  std::int64_t ablageZahl_ = 0;
  std::string letzteAblage_;
  std::int64_t logTakt_ = 0;
  bool empfangBeendet_ = false;

  std::atomic<bool> h264_;
  std::atomic<float> lautstaerke_;
  std::atomic<std::uint64_t> pingGesendet_{0};
  std::atomic<Uhr::Zeitpunkt> pingZeit_{Uhr::Zeitpunkt{}};
  std::atomic<std::int64_t> rttMs_{-1};
  // Mirrors the window's ending for the receive thread.
  std::atomic<bool> schliesst_{false};
};

}  // namespace vyn
