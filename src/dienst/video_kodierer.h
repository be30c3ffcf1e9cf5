// The H.264 encoder of one video capture: turns NV12 frames into the payloads of peer message 12, one
// complete payload per call, synchronously. A 5-byte header (key flag, width and height as 16-bit
// little-endian) is followed by the frame in Annex B form, with the sequence and picture parameter sets
// in front of every key frame. Runs on libx264 in software, tuned for low latency: Baseline profile, no
// B-frames, no frame delay, an average bit rate whose one-second peak is capped at 1.5 times.
//
// Threads: one thread at a time (the session's send loop) makes the encoder and calls `kodieren`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "basis/bytes.h"
#include "plattform/bildquelle.h"

struct x264_t;

namespace vyn {

class VideoKodierer final {
  struct Schluessel {
    explicit Schluessel() = default;
  };

 public:
  // What the encoder really runs with, as x264 reports it after opening.
  struct Einstellungen {
    int schluesselAbstand = 0;  // frames between key frames at most
    int bFrames = 0;
    int bitrateKbit = 0;
    int spitzeKbit = 0;  // the rate cap over the buffer
    int pufferKbit = 0;  // the cap's buffer: one second at the cap
    int farbraum = 0;    // ITU-T H.273 codes for primaries, transfer and matrix
    int transfer = 0;
    int matrix = 0;
    bool vollerBereich = false;
    bool laengenPraefix = false;  // NAL units with 4-byte lengths rather than start codes
    bool kopfWiederholen = false;
  };

  // Nothing when x264 cannot be set up for these values (logged). `breite` and `hoehe` must be even.
  static std::unique_ptr<VideoKodierer> erstellen(int breite, int hoehe, int bitrate, int fps);
  VideoKodierer(Schluessel, int breite, int hoehe, int fps);
  ~VideoKodierer();
  VideoKodierer(const VideoKodierer&) = delete;
  VideoKodierer& operator=(const VideoKodierer&) = delete;

  // Encodes one NV12 frame (at least the encoder's size; a larger frame's top-left part is used);
  // `schluessel` forces a key frame. The payload of message 12, or nothing when the frame could not be
  // encoded (then logged, see `fehlerZahl`).
  std::optional<Bytes> kodieren(const Bild& bild, bool schluessel);

  struct AnnexB {
    Bytes daten;
    bool key = false;
  };
  // Turns a frame of 4-byte big-endian length-prefixed NAL units into Annex B: for a key frame first
  // each parameter set, then each unit, each behind the start code 00 00 00 01. The walk stops at a
  // zero length, at a unit that would run past the data, and when fewer than 4 bytes are left. Nothing
  // when nothing was appended.
  static std::optional<AnnexB> annexB(BytesSicht daten, bool key, const std::vector<Bytes>& parameterSaetze);

  // `fps` as the stream runs it: below 3 counted as 2.
  static int bildrate(int fps) { return fps < 3 ? 2 : fps; }
  // The cap on the data rate for an average `bitrate` (bit/s): bytes per one second.
  static std::int64_t datenrateGrenze(std::int64_t bitrate) { return bitrate / 8 * 3 / 2; }

  int breite() const { return breite_; }
  int hoehe() const { return hoehe_; }
  int fps() const { return fps_; }
  // Number of the next frame; its presentation time is nr / fps seconds. Grows with every call.
  std::int64_t nr() const { return nr_; }
  // The encoder runs on hardware; x264 never does.
  bool hardware() const { return false; }
  int fehlerZahl() const { return fehlerZahl_; }
  Einstellungen einstellungen() const;

  // Status logged for a frame that is not NV12 or smaller than the encoder (x264's own errors are
  // negative too, but never this value).
  static constexpr int statusBildUnpassend = -2;

 private:
  struct Schliessen {
    void operator()(x264_t* h) const;
  };
  void fehlerMelden(int status);

  std::unique_ptr<x264_t, Schliessen> x264_;
  int breite_;
  int hoehe_;
  int fps_;
  std::int64_t nr_ = 0;
  int fehlerZahl_ = 0;
  // Sequence and picture parameter set, without start code or length.
  std::vector<Bytes> parameterSaetze_;
};

}  // namespace vyn
