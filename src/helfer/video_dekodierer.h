// The viewer's H.264 decoder: turns the payloads of peer message 12 (5 header bytes, then an Annex B
// byte stream) into pictures, one packet in and its picture out, and a decoded picture into the pixels
// the window paints. The host sends Baseline without B-frames, so every packet that carries a frame
// gives its picture at once; one that does not is a failure. Damaged video is never shown: the library
// reports errors instead of concealing them, and after a failure only a key frame that decodes cleanly
// brings pictures back.
//
// The payload is the peer's: every read of it is bounds checked.
//
// Threads: one thread (the viewer's receive thread) makes the decoder and calls every operation.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "basis/bytes.h"
#include "basis/medien_griffe.h"
#include "plattform/rasterbild.h"

namespace vyn {

class VideoDekodierer final {
 public:
  enum class Ergebnis {
    // Nothing can be decoded until a key frame (with its parameter sets) arrives.
    schluesselbildFehlt,
    // The packet could not be decoded (or gave no picture of its own).
    dekodierFehler,
    // One decoded picture; `raster` gives its pixels.
    bild,
  };

  // The bytes of message 12 in front of the stream: key flag, width, height.
  static constexpr std::size_t kopfLaenge = 5;

  // Whether this system's libavcodec can decode H.264 at all; false while `abschalten` holds.
  static bool verfuegbar();
  // Benchmarks and tests only: viewers made from now on take this system as one without H.264.
  static void abschalten(bool aus);

  VideoDekodierer();
  ~VideoDekodierer();
  VideoDekodierer(const VideoDekodierer&) = delete;
  VideoDekodierer& operator=(const VideoDekodierer&) = delete;

  Ergebnis dekodieren(BytesSicht nutzlast);

  // The picture of the last `bild` result in the colours a screen shows (R'G'B', full range, from
  // the stream's matrix and range), as the window paints it; `ziel`'s buffer is reused when it is
  // large enough. False when no picture was decoded since the last failure or the library refuses.
  bool raster(Rasterbild& ziel);

  // Size of the last decoded picture; 0 before the first.
  int breite() const;
  int hoehe() const;
  // How many times a decoding context was opened (on the first parameter sets and when they change).
  int oeffnungen() const { return oeffnungen_; }

  // The NAL units of the Annex B stream behind the 5 header bytes, in order, without their start
  // codes; empty units included. A start code is 00 00 01; a zero byte in front of it belongs to a
  // four-byte start code, not to the unit before. Bytes before the first start code are not a unit.
  // Payloads shorter than 8 bytes hold none.
  static std::vector<BytesSicht> einheiten(BytesSicht nutzlast);

 private:
  bool oeffnen();
  bool paketBauen(const std::vector<BytesSicht>& rahmen);
  void verwerfen();

  std::optional<Bytes> sps_;
  std::optional<Bytes> pps_;
  AvKontext kontext_;
  AvPaket paket_;
  AvRahmen bild_;
  bool bildDa_ = false;
  // After a failure, until a key frame decodes cleanly: frames that build on earlier ones would show
  // damage.
  bool schluesselNoetig_ = true;
  int oeffnungen_ = 0;

  // The drawing step: the decoded planes straight to the window's pixels.
  SwsKontext rasterWandler_;
  int rasterArt_ = -1;
};

}  // namespace vyn
