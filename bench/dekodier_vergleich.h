// The viewer's H.264 decoding beside ffmpeg's on the same stream: the payloads of message 12 are saved
// as one Annex B file, which ffmpeg decodes on one thread, and our decoder takes them one by one as the
// receive thread does: decoding alone, and decoding with the conversion to the window's pixels and
// the publication that give the window its picture.
#pragma once

#include <optional>
#include <vector>

#include "basis/bytes.h"

namespace vyn::bench {

struct DekodierVergleich {
  int bilder = 0;
  // CPU milliseconds per frame.
  double ffmpegMs = 0;
  double dekodierMs = 0;
  double lieferMs = 0;
  // ffmpeg ÷ ours, the medians of the rounds' ratios.
  double dekodierVerhaeltnis = 0;
  double lieferVerhaeltnis = 0;
};

// `pakete`: payloads of message 12, the first a key frame. Nothing when ffmpeg does not run or a
// packet does not decode.
std::optional<DekodierVergleich> dekodierVergleich(const std::vector<Bytes>& pakete, int runden = 5);

}  // namespace vyn::bench
