// Owners for the handles of the picture libraries (libavcodec, libswscale, libjpeg-turbo), so every
// user holds them in a `std::unique_ptr` and frees them the one right way. Header only: whoever
// includes it links the library it uses.
#pragma once

#include <turbojpeg.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace vyn {

struct AvKontextFrei {
  void operator()(AVCodecContext* k) const { avcodec_free_context(&k); }
};
struct AvPaketFrei {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct AvRahmenFrei {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SwsFrei {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
// A TurboJPEG instance (compressor or decompressor).
struct TjFrei {
  void operator()(void* h) const {
    if (h) tjDestroy(h);
  }
};
// A buffer that TurboJPEG allocated.
struct TjPufferFrei {
  void operator()(unsigned char* p) const { tjFree(p); }
};

using AvKontext = std::unique_ptr<AVCodecContext, AvKontextFrei>;
using AvPaket = std::unique_ptr<AVPacket, AvPaketFrei>;
using AvRahmen = std::unique_ptr<AVFrame, AvRahmenFrei>;
using SwsKontext = std::unique_ptr<SwsContext, SwsFrei>;
using TjGriff = std::unique_ptr<void, TjFrei>;
using TjPuffer = std::unique_ptr<unsigned char, TjPufferFrei>;

}  // namespace vyn
