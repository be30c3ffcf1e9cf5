#include "helfer/video_dekodierer.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <array>
#include <cmath>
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

std::uint8_t klemmen(std::int32_t wert) { return static_cast<std::uint8_t>(std::clamp(wert, 0, 255)); }

// One pass from the stream's Y'CbCr to JPEG's full-range BT.601. The two matrices weigh the
// primaries differently, so new luma takes a little of both chroma samples and new chroma mixes the
// two; a grey stays grey, so chroma never takes from luma. Chroma is in 16.16 fixed point; luma, four
// times as much data, as old luma plus a correction in 8.8, which for every matrix and range here stays
// well inside 16 bits (at most about ±17,000), so the compiler can work on twice the samples at once.
struct Umrechnung {
  std::int16_t yMehr;    // luma from luma, beyond 1
  std::int16_t yb, yr;   // luma from Cb and Cr
  std::int32_t yNull;    // what luma loses for the range's black, 8.8
  std::int32_t bb, br;   // Cb from Cb and Cr
  std::int32_t rb, rr;   // Cr from Cb and Cr
};

constexpr std::int32_t eins = 1 << 16;
constexpr std::int32_t halb = 1 << 15;

Umrechnung umrechnung(VideoDekodierer::Matrix ein, bool voll) {
  const double lumaSpanne = voll ? 255.0 : 219.0;
  const double chromaSpanne = voll ? 255.0 : 224.0;
  const auto aus = VideoDekodierer::bt601;
  // The new (Y', Pb, Pr) of one normalised input (Y', Pb, Pr), by way of R'G'B'.
  const auto nachJpeg = [&](double y, double pb, double pr) {
    const double r = y + 2 * (1 - ein.kr) * pr;
    const double b = y + 2 * (1 - ein.kb) * pb;
    const double g = (y - ein.kr * r - ein.kb * b) / (1 - ein.kr - ein.kb);
    const double neuY = aus.kr * r + (1 - aus.kr - aus.kb) * g + aus.kb * b;
    return std::array<double, 3>{neuY, (b - neuY) / (2 * (1 - aus.kb)), (r - neuY) / (2 * (1 - aus.kr))};
  };
  const auto vonY = nachJpeg(1, 0, 0);
  const auto vonB = nachJpeg(0, 1, 0);
  const auto vonR = nachJpeg(0, 0, 1);
  const auto fest = [](double wert) { return static_cast<std::int32_t>(std::lround(wert * 255.0 * eins)); };
  const auto fest8 = [](double wert) { return static_cast<std::int16_t>(std::lround(wert * 255.0 * 256.0)); };
  const double y = vonY[0] / lumaSpanne;
  return {fest8(y - 1.0 / 255.0),
          fest8(vonB[0] / chromaSpanne),
          fest8(vonR[0] / chromaSpanne),
          static_cast<std::int32_t>(std::lround(y * 255.0 * 256.0 * (voll ? 0 : 16))),
          fest(vonB[1] / chromaSpanne),
          fest(vonR[1] / chromaSpanne),
          fest(vonB[2] / chromaSpanne),
          fest(vonR[2] / chromaSpanne)};
}

// Tight 4:2:0 planes of a w x h picture, in `speicher`, which grows as needed.
VideoDekodierer::Ebenen ebenenIn(std::vector<std::uint8_t> (&speicher)[3], int w, int h) {
  const int chromaBreite = (w + 1) / 2;
  const auto chroma = static_cast<std::size_t>(chromaBreite) * static_cast<std::size_t>((h + 1) / 2);
  speicher[0].resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  speicher[1].resize(chroma);
  speicher[2].resize(chroma);
  return {{speicher[0].data(), speicher[1].data(), speicher[2].data()}, {w, chromaBreite, chromaBreite}};
}

// 4:2:0 planes in, 4:2:0 planes out; each chroma sample serves the 2 x 2 luma samples it covers.
// Written as plain loops over rows the compiler turns into vector code: the chroma part of each luma
// sample is laid out in `anteil` first (one entry per luma column).
void inJpegFarben(const VideoDekodierer::Ebenen& ein, const VideoDekodierer::Ebenen& aus, int w, int h,
                  const Umrechnung& u, std::vector<std::int16_t>& anteil) {
  const int chromaBreite = (w + 1) / 2;
  anteil.resize(static_cast<std::size_t>(2 * chromaBreite));
  std::int16_t* __restrict a = anteil.data();
  // In locals: the byte stores below may alias anything, which would keep the weights in memory.
  const std::int16_t yMehr = u.yMehr;
  const std::int32_t kyb = u.yb, kyr = u.yr, kbb = u.bb, kbr = u.br, krb = u.rb, krr = u.rr;
  const std::int32_t lumaRest = 128 - u.yNull;
  for (int cy = 0; cy < (h + 1) / 2; ++cy) {
    const std::uint8_t* __restrict cb = ein.daten[1] + static_cast<std::ptrdiff_t>(cy) * ein.zeilen[1];
    const std::uint8_t* __restrict cr = ein.daten[2] + static_cast<std::ptrdiff_t>(cy) * ein.zeilen[2];
    std::uint8_t* __restrict neuCb = aus.daten[1] + static_cast<std::ptrdiff_t>(cy) * aus.zeilen[1];
    std::uint8_t* __restrict neuCr = aus.daten[2] + static_cast<std::ptrdiff_t>(cy) * aus.zeilen[2];
    for (int cx = 0; cx < chromaBreite; ++cx) {
      const std::int32_t b = cb[cx] - 128;
      const std::int32_t r = cr[cx] - 128;
      neuCb[cx] = klemmen(128 + ((kbb * b + kbr * r + halb) >> 16));
      neuCr[cx] = klemmen(128 + ((krb * b + krr * r + halb) >> 16));
      const auto teil = static_cast<std::int16_t>(kyb * b + kyr * r + lumaRest);
      a[2 * cx] = teil;
      a[2 * cx + 1] = teil;
    }
    for (int zeile = 2 * cy; zeile < std::min(2 * cy + 2, h); ++zeile) {
      const std::uint8_t* __restrict y = ein.daten[0] + static_cast<std::ptrdiff_t>(zeile) * ein.zeilen[0];
      std::uint8_t* __restrict neuY = aus.daten[0] + static_cast<std::ptrdiff_t>(zeile) * aus.zeilen[0];
      for (int x = 0; x < w; ++x) {
        const auto korrektur = static_cast<std::int16_t>(static_cast<std::int16_t>(yMehr * y[x]) + a[x]);
        neuY[x] = klemmen(y[x] + (korrektur >> 8));
      }
    }
  }
}

}  // namespace

bool VideoDekodierer::verfuegbar() { return !abgeschaltet && avcodec_find_decoder(AV_CODEC_ID_H264) != nullptr; }

void VideoDekodierer::abschalten(bool aus) { abgeschaltet = aus; }

VideoDekodierer::VideoDekodierer()
    : paket_(av_packet_alloc()), bild_(av_frame_alloc()), jpegKodierer_(tjInitCompress()) {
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

std::optional<Bytes> VideoDekodierer::jpeg(int qualitaet) {
  if (!bildDa_ || !jpegKodierer_) return std::nullopt;
  const AVFrame& f = *bild_;
  const int w = f.width;
  const int h = f.height;
  const bool voll = f.color_range == AVCOL_RANGE_JPEG || f.format == AV_PIX_FMT_YUVJ420P;
  const bool bt601Strom = f.colorspace == AVCOL_SPC_BT470BG || f.colorspace == AVCOL_SPC_SMPTE170M;

  Ebenen ein{{f.data[0], f.data[1], f.data[2]}, {f.linesize[0], f.linesize[1], f.linesize[2]}};
  if (f.format != AV_PIX_FMT_YUV420P && f.format != AV_PIX_FMT_YUVJ420P) {
    auto planar = planarMachen(f, voll);
    if (!planar) return std::nullopt;
    ein = *planar;
  }
  Ebenen jpegEbenen = ein;
  // The host's stream (BT.709, video range) needs new values; a stream already in JPEG's colours
  // goes as it is.
  if (!(voll && bt601Strom)) {
    jpegEbenen = ebenenIn(ebenen_, w, h);
    inJpegFarben(ein, jpegEbenen, w, h, umrechnung(bt601Strom ? bt601 : bt709, voll), anteil_);
  }

  const unsigned long noetig = tjBufSize(w, h, TJSAMP_420);
  if (noetig == static_cast<unsigned long>(-1)) return std::nullopt;
  if (jpegPufferGroesse_ < noetig) {
    jpegPuffer_.reset(tjAlloc(static_cast<int>(noetig)));
    jpegPufferGroesse_ = jpegPuffer_ ? noetig : 0;
    if (!jpegPuffer_) return std::nullopt;
  }
  unsigned char* ziel = jpegPuffer_.get();
  unsigned long groesse = jpegPufferGroesse_;
  const unsigned char* quellen[3] = {jpegEbenen.daten[0], jpegEbenen.daten[1], jpegEbenen.daten[2]};
  if (tjCompressFromYUVPlanes(jpegKodierer_.get(), quellen, w, jpegEbenen.zeilen, h, TJSAMP_420, &ziel, &groesse,
                              std::clamp(qualitaet, 1, 100), TJFLAG_NOREALLOC) != 0 ||
      ziel != jpegPuffer_.get()) {
    return std::nullopt;
  }
  return Bytes(ziel, ziel + groesse);
}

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

std::optional<VideoDekodierer::Ebenen> VideoDekodierer::planarMachen(const AVFrame& f, bool voll) {
  const int w = f.width;
  const int h = f.height;
  SwsContext* alt = wandler_.get();
  wandler_.release();
  wandler_.reset(sws_getCachedContext(alt, w, h, static_cast<AVPixelFormat>(f.format), w, h, AV_PIX_FMT_YUV420P,
                                      SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!wandler_) return std::nullopt;
  // Only the layout changes here; the colours are made JPEG's in one step afterwards.
  const int bereich = voll ? 1 : 0;
  if (wandler_.get() != alt || bereich != wandlerBereich_) {
    const int* koeffizienten = sws_getCoefficients(SWS_CS_DEFAULT);
    if (sws_setColorspaceDetails(wandler_.get(), koeffizienten, bereich, koeffizienten, bereich, 0, 1 << 16,
                                 1 << 16) < 0) {
      wandler_.reset();
      return std::nullopt;
    }
    wandlerBereich_ = bereich;
  }
  const Ebenen e = ebenenIn(zwischen_, w, h);
  std::uint8_t* ziele[4] = {e.daten[0], e.daten[1], e.daten[2], nullptr};
  const int zeilen[4] = {e.zeilen[0], e.zeilen[1], e.zeilen[2], 0};
  if (sws_scale(wandler_.get(), f.data, f.linesize, 0, h, ziele, zeilen) != h) return std::nullopt;
  return e;
}

}  // namespace vyn
