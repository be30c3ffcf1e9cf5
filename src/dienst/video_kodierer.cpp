#include "dienst/video_kodierer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <thread>

extern "C" {
#include <x264.h>
}

#include "basis/protokoll.h"

namespace vyn {

namespace {

// The fastest preset, with the deblocking filter and adaptive quantisation switched back on (below): on
// scrolling text at 4 Mbit/s that matched the next preset's picture quality at about 15 % less CPU.
// zerolatency removes lookahead, B-frames and frame threading, so no frame is held back.
constexpr const char* voreinstellung = "ultrafast";
constexpr const char* abstimmung = "zerolatency";
// ITU-T H.273: BT.709 for primaries, transfer characteristics and matrix.
constexpr int bt709 = 1;

void still(void*, int, const char*, va_list) {}

const std::uint8_t startCode[4] = {0, 0, 0, 1};

void anhaengen(Bytes& ziel, BytesSicht teil) {
  ziel.insert(ziel.end(), std::begin(startCode), std::end(startCode));
  ziel.insert(ziel.end(), teil.begin(), teil.end());
}

}  // namespace

void VideoKodierer::Schliessen::operator()(x264_t* h) const { x264_encoder_close(h); }

VideoKodierer::VideoKodierer(Schluessel, int breite, int hoehe, int fps)
    : breite_(breite), hoehe_(hoehe), fps_(bildrate(fps)) {}

VideoKodierer::~VideoKodierer() = default;

std::unique_ptr<VideoKodierer> VideoKodierer::erstellen(int breite, int hoehe, int bitrate, int fps) {
  auto kodierer = std::make_unique<VideoKodierer>(Schluessel{}, breite, hoehe, fps);
  const int rate = kodierer->fps_;
  auto nichtAnlegbar = [&](int status) {
    Protokoll::schreiben("Fehler VideoToolbox: Kodierer nicht anlegbar (Status " + std::to_string(status) + ", " +
                         std::to_string(breite) + "×" + std::to_string(hoehe) + ")");
    return nullptr;
  };
  auto nichtBereit = [](int status) {
    Protokoll::schreiben("Fehler VideoToolbox: Kodierer nicht bereit (Status " + std::to_string(status) + ")");
    return nullptr;
  };

  // 4:2:0 needs even sides. Checked here rather than left to x264, whose refusal of an odd size in
  // `x264_encoder_open` leaks the parameters it had copied.
  if (breite <= 0 || hoehe <= 0 || breite % 2 != 0 || hoehe % 2 != 0) return nichtAnlegbar(-1);

  x264_param_t p;
  if (const int status = x264_param_default_preset(&p, voreinstellung, abstimmung); status < 0) {
    return nichtAnlegbar(status);
  }
  // The session log keeps only this system's lines.
  p.i_log_level = X264_LOG_NONE;
  p.pf_log = still;
  p.i_width = breite;
  p.i_height = hoehe;
  p.i_csp = X264_CSP_NV12;
  p.i_fps_num = static_cast<std::uint32_t>(rate);
  p.i_fps_den = 1;
  p.i_timebase_num = 1;
  p.i_timebase_den = static_cast<std::uint32_t>(rate);
  p.b_vfr_input = 0;
  p.b_deblocking_filter = 1;
  p.rc.i_aq_mode = X264_AQ_VARIANCE;
  // A few slices in parallel keep a frame's encoding time short; x264's own default (one and a half
  // slices per core) costs more CPU per frame in slice overhead than it saves in time.
  p.i_threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  // At most 20 s of presentation time between key frames, as frames advance by 1/fps each.
  p.i_keyint_max = rate * 20;
  p.i_bframe = 0;
  p.rc.i_rc_method = X264_RC_ABR;
  p.rc.i_bitrate = bitrate / 1000;
  // The cap: at most 1.5 times the average within any one second, as a buffer of one second at the cap.
  const auto spitze = static_cast<int>(datenrateGrenze(bitrate) * 8 / 1000);
  p.rc.i_vbv_max_bitrate = spitze;
  p.rc.i_vbv_buffer_size = spitze;
  p.vui.i_colorprim = bt709;
  p.vui.i_transfer = bt709;
  p.vui.i_colmatrix = bt709;
  p.vui.b_fullrange = 0;
  // Length-prefixed units, parameter sets only from the stream's headers: each key frame then carries
  // them exactly once, put in front by `annexB`.
  p.b_annexb = 0;
  p.b_repeat_headers = 0;
  if (const int status = x264_param_apply_profile(&p, "baseline"); status < 0) return nichtAnlegbar(status);

  kodierer->x264_.reset(x264_encoder_open(&p));
  if (!kodierer->x264_) return nichtAnlegbar(-1);
  // Every call must give back its own frame.
  if (const int verzoegert = x264_encoder_maximum_delayed_frames(kodierer->x264_.get()); verzoegert != 0) {
    return nichtBereit(verzoegert);
  }
  x264_nal_t* einheiten = nullptr;
  int anzahl = 0;
  if (const int status = x264_encoder_headers(kodierer->x264_.get(), &einheiten, &anzahl); status < 0) {
    return nichtBereit(status);
  }
  for (int art : {NAL_SPS, NAL_PPS}) {
    for (int i = 0; i < anzahl; ++i) {
      const auto& e = einheiten[i];
      if (e.i_type == art && e.i_payload > 4) kodierer->parameterSaetze_.emplace_back(e.p_payload + 4, e.p_payload + e.i_payload);
    }
  }
  if (kodierer->parameterSaetze_.size() != 2) return nichtBereit(-1);
  return kodierer;
}

std::optional<Bytes> VideoKodierer::kodieren(const Bild& bild, bool schluessel) {
  if (!x264_) return std::nullopt;
  const std::int64_t zeit = nr_++;
  const int breite = bild.breite / 2 * 2;
  const int hoehe = bild.hoehe / 2 * 2;
  if (bild.format != Bildformat::nv12 || !bild.ebene[0] || !bild.ebene[1] || breite < breite_ || hoehe < hoehe_) {
    fehlerMelden(statusBildUnpassend);
    return std::nullopt;
  }
  x264_picture_t ein;
  x264_picture_init(&ein);
  ein.img.i_csp = X264_CSP_NV12;
  ein.img.i_plane = 2;
  for (int i = 0; i < 2; ++i) {
    ein.img.plane[i] = bild.ebene[static_cast<std::size_t>(i)];
    ein.img.i_stride[i] = bild.zeilenlaenge[static_cast<std::size_t>(i)];
  }
  ein.i_pts = zeit;
  ein.i_type = schluessel ? X264_TYPE_IDR : X264_TYPE_AUTO;
  x264_picture_t aus;
  x264_nal_t* einheiten = nullptr;
  int anzahl = 0;
  const int groesse = x264_encoder_encode(x264_.get(), &einheiten, &anzahl, &ein, &aus);
  if (groesse < 0) {
    fehlerMelden(groesse);
    return std::nullopt;
  }
  if (groesse == 0 || anzahl == 0) return std::nullopt;
  // x264 lays the units of one frame out one after the other.
  auto annex = annexB(BytesSicht(einheiten[0].p_payload, static_cast<std::size_t>(groesse)), aus.b_keyframe != 0,
                      parameterSaetze_);
  if (!annex) return std::nullopt;
  Bytes nutzlast;
  nutzlast.reserve(5 + annex->daten.size());
  nutzlast.push_back(annex->key ? 1 : 0);
  for (int seite : {breite, hoehe}) {
    nutzlast.push_back(static_cast<std::uint8_t>(seite & 0xff));
    nutzlast.push_back(static_cast<std::uint8_t>((seite >> 8) & 0xff));
  }
  nutzlast.insert(nutzlast.end(), annex->daten.begin(), annex->daten.end());
  return nutzlast;
}

std::optional<VideoKodierer::AnnexB> VideoKodierer::annexB(BytesSicht daten, bool key,
                                                          const std::vector<Bytes>& parameterSaetze) {
  AnnexB ergebnis{{}, key};
  if (key) {
    for (const auto& satz : parameterSaetze) {
      if (!satz.empty()) anhaengen(ergebnis.daten, satz);
    }
  }
  std::size_t stelle = 0;
  while (daten.size() - stelle >= 4) {
    const std::size_t laenge = (std::size_t{daten[stelle]} << 24) | (std::size_t{daten[stelle + 1]} << 16) |
                               (std::size_t{daten[stelle + 2]} << 8) | std::size_t{daten[stelle + 3]};
    if (laenge == 0 || laenge > daten.size() - stelle - 4) break;
    anhaengen(ergebnis.daten, daten.subspan(stelle + 4, laenge));
    stelle += 4 + laenge;
  }
  if (ergebnis.daten.empty()) return std::nullopt;
  return ergebnis;
}

VideoKodierer::Einstellungen VideoKodierer::einstellungen() const {
  x264_param_t p;
  x264_encoder_parameters(x264_.get(), &p);
  return {p.i_keyint_max,         p.i_bframe,         p.rc.i_bitrate,       p.rc.i_vbv_max_bitrate,
          p.rc.i_vbv_buffer_size, p.vui.i_colorprim,  p.vui.i_transfer,     p.vui.i_colmatrix,
          p.vui.b_fullrange != 0, p.b_annexb == 0,    p.b_repeat_headers != 0};
}

void VideoKodierer::fehlerMelden(int status) {
  ++fehlerZahl_;
  if (fehlerZahl_ <= 5 || fehlerZahl_ % 100 == 0) {
    Protokoll::schreiben("Fehler VideoToolbox: Bild nicht kodiert (Status " + std::to_string(status) + ", " +
                         std::to_string(fehlerZahl_) + "×)");
  }
}

}  // namespace vyn
