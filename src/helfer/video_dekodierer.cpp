#include "helfer/video_dekodierer.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace vyn {

namespace {

constexpr std::uint8_t startCode[] = {0, 0, 0, 1};

enum NalArt : int { idr = 5, sps = 7, pps = 8 };

int nalArt(BytesSicht einheit) { return einheit[0] & 0x1f; }

bool gleich(const std::optional<Bytes>& gemerkt, BytesSicht einheit) {
  return gemerkt && std::equal(gemerkt->begin(), gemerkt->end(), einheit.begin(), einheit.end());
}

std::atomic<bool> abgeschaltet{false};

}  // namespace

bool VideoDekodierer::verfuegbar() { return !abgeschaltet && avcodec_find_decoder(AV_CODEC_ID_H264) != nullptr; }

void VideoDekodierer::abschalten(bool aus) { abgeschaltet = aus; }

VideoDekodierer::VideoDekodierer()
    : paket_(av_packet_alloc()), bild_(av_frame_alloc()) {
  // The stream comes from the peer: damaged packets would otherwise let it write to standard error
  // without bound. Failures reach the session log through the results instead.
  static std::once_flag einmal;
  std::call_once(einmal, [] { av_log_set_level(AV_LOG_FATAL); });
}

VideoDekodierer::~VideoDekodierer() = default;

std::vector<BytesSicht> VideoDekodierer::einheiten(BytesSicht b) {
  std::vector<BytesSicht> ergebnis;
  const std::size_t n = b.size();
  if (n < 8) return ergebnis;
  std::optional<std::size_t> anfang;
  std::size_t i = kopfLaenge;
  while (i + 3 <= n) {
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
      if (anfang) {
        const std::size_t ende = (*anfang < i && b[i - 1] == 0) ? i - 1 : i;
        ergebnis.push_back(b.subspan(*anfang, ende - *anfang));
      }
      anfang = i + 3;
      i += 3;
    } else {
      ++i;
    }
  }
  if (anfang && *anfang < n) ergebnis.push_back(b.subspan(*anfang));
  return ergebnis;
}

VideoDekodierer::Ergebnis VideoDekodierer::dekodieren(BytesSicht nutzlast) {
  if (nutzlast.size() < kopfLaenge + 1) {
    verwerfen();
    return Ergebnis::dekodierFehler;
  }
  bool geaendert = false;
  bool schluessel = false;
  std::vector<BytesSicht> rahmen;
  for (const auto einheit : einheiten(nutzlast)) {
    if (einheit.empty()) continue;
    switch (nalArt(einheit)) {
      case NalArt::sps:
      case NalArt::pps: {
        auto& gemerkt = nalArt(einheit) == NalArt::sps ? sps_ : pps_;
        if (!gleich(gemerkt, einheit)) {
          gemerkt.emplace(einheit.begin(), einheit.end());
          geaendert = true;
        }
        break;
      }
      case NalArt::idr:
        schluessel = true;
        rahmen.push_back(einheit);
        break;
      default:
        rahmen.push_back(einheit);
    }
  }
  if (geaendert || !kontext_) {
    if (!sps_ || !pps_) return Ergebnis::schluesselbildFehlt;
    if (!oeffnen()) {
      verwerfen();
      return Ergebnis::dekodierFehler;
    }
  }
  // A packet with parameter sets alone is no frame: the host never sends one, so it is damage.
  if (rahmen.empty() || !paketBauen(rahmen)) {
    verwerfen();
    return Ergebnis::dekodierFehler;
  }
  if (schluesselNoetig_ && !schluessel) return Ergebnis::schluesselbildFehlt;

  av_frame_unref(bild_.get());
  bildDa_ = false;
  const int gesendet = avcodec_send_packet(kontext_.get(), paket_.get());
  av_packet_unref(paket_.get());
  // The picture must leave with its packet; one that stays behind would come out with a later packet
  // and show the past.
  const bool sauber = gesendet >= 0 && avcodec_receive_frame(kontext_.get(), bild_.get()) >= 0 &&
                      !(bild_->flags & AV_FRAME_FLAG_CORRUPT) && bild_->decode_error_flags == 0 &&
                      bild_->width > 0 && bild_->height > 0;
  if (!sauber) {
    verwerfen();
    return Ergebnis::dekodierFehler;
  }
  bildDa_ = true;
  schluesselNoetig_ = false;
  return Ergebnis::bild;
}

bool VideoDekodierer::oeffnen() {
  kontext_.reset();
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (!codec) return false;
  AvKontext k(avcodec_alloc_context3(codec));
  if (!k) return false;
  k->flags |= AV_CODEC_FLAG_LOW_DELAY;
  // Frame threads would hold each picture back by a frame per thread.
  k->thread_count = 1;
  k->thread_type = 0;
  // Errors stop the decoding of the packet; a picture that the library had to patch up carries error
  // flags and is refused (`dekodieren`), so a damaged picture is never shown.
  k->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_CAREFUL;
  // The parameter sets as extradata, so the context knows them even when a frame comes without them.
  const std::size_t laenge = 2 * sizeof startCode + sps_->size() + pps_->size();
  auto* extra = static_cast<std::uint8_t*>(av_mallocz(laenge + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!extra) return false;
  std::uint8_t* p = extra;
  for (const Bytes* satz : {&*sps_, &*pps_}) {
    p = std::copy(std::begin(startCode), std::end(startCode), p);
    p = std::copy(satz->begin(), satz->end(), p);
  }
  k->extradata = extra;  // freed with the context
  k->extradata_size = static_cast<int>(laenge);
  if (avcodec_open2(k.get(), codec, nullptr) < 0) return false;
  kontext_ = std::move(k);
  ++oeffnungen_;
  schluesselNoetig_ = true;
  return true;
}

bool VideoDekodierer::paketBauen(const std::vector<BytesSicht>& rahmen) {
  std::size_t laenge = 0;
  for (const auto einheit : rahmen) laenge += sizeof startCode + einheit.size();
  if (laenge > static_cast<std::size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) return false;
  av_packet_unref(paket_.get());
  if (av_new_packet(paket_.get(), static_cast<int>(laenge)) < 0) return false;
  std::uint8_t* p = paket_->data;
  for (const auto einheit : rahmen) {
    p = std::copy(std::begin(startCode), std::end(startCode), p);
    p = std::copy(einheit.begin(), einheit.end(), p);
  }
  return true;
}

void VideoDekodierer::verwerfen() {
  if (kontext_) avcodec_flush_buffers(kontext_.get());
  av_frame_unref(bild_.get());
  bildDa_ = false;
  schluesselNoetig_ = true;
}

int VideoDekodierer::breite() const { return bildDa_ ? bild_->width : 0; }
int VideoDekodierer::hoehe() const { return bildDa_ ? bild_->height : 0; }

bool VideoDekodierer::raster(Rasterbild& ziel) {
  if (!bildDa_) return false;
  const AVFrame& f = *bild_;
  const bool voll = f.color_range == AVCOL_RANGE_JPEG || f.format == AV_PIX_FMT_YUVJ420P;
  const bool bt601Strom = f.colorspace == AVCOL_SPC_BT470BG || f.colorspace == AVCOL_SPC_SMPTE170M;
  SwsContext* alt = rasterWandler_.get();
  rasterWandler_.release();
  // Same size, so the filter only places chroma; the fast one is exact enough for that.
  rasterWandler_.reset(sws_getCachedContext(alt, f.width, f.height, static_cast<AVPixelFormat>(f.format), f.width,
                                            f.height, AV_PIX_FMT_BGR0, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
  if (!rasterWandler_) return false;
  const int art = (voll ? 1 : 0) | (bt601Strom ? 2 : 0);
  if (rasterWandler_.get() != alt || art != rasterArt_) {
    const int* matrix = sws_getCoefficients(bt601Strom ? SWS_CS_ITU601 : SWS_CS_ITU709);
    if (sws_setColorspaceDetails(rasterWandler_.get(), matrix, voll ? 1 : 0, matrix, 1, 0, 1 << 16, 1 << 16) < 0) {
      rasterWandler_.reset();
      return false;
    }
    rasterArt_ = art;
  }
  ziel.anlegen(f.width, f.height);
  std::uint8_t* ziele[4] = {ziel.pixel.data(), nullptr, nullptr, nullptr};
  const int zeilen[4] = {ziel.zeile, 0, 0, 0};
  return sws_scale(rasterWandler_.get(), f.data, f.linesize, 0, f.height, ziele, zeilen) == f.height;
}

}  // namespace vyn
