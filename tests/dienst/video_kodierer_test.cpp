#include "dienst/video_kodierer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "basis/protokoll.h"
#include "plattform/datei.h"
#include "plattform/linux/bildwandler.h"

namespace vyn {
namespace {

// One length-prefixed NAL unit.
Bytes einheit(std::initializer_list<std::uint8_t> inhalt) {
  const auto n = static_cast<std::uint32_t>(inhalt.size());
  Bytes b;
  for (int verschiebung : {24, 16, 8, 0}) b.push_back(static_cast<std::uint8_t>(n >> verschiebung));
  for (auto byte : inhalt) b.push_back(byte);
  return b;
}

Bytes verbinden(std::initializer_list<Bytes> teile) {
  Bytes b;
  for (const auto& t : teile) b.insert(b.end(), t.begin(), t.end());
  return b;
}

TEST(VideoKodierer, AnnexBWalksLengthPrefixedUnits) {
  const std::vector<Bytes> saetze = {{0x67, 0xaa}, {0x68, 0xbb}};
  struct Fall {
    const char* name;
    Bytes daten;
    bool key;
    std::optional<Bytes> erwartet;
  };
  const Fall faelle[] = {
      {"key frame: parameter sets, then every unit",
       verbinden({einheit({0x65, 1, 2}), einheit({0x65, 3})}),
       true,
       Bytes{0, 0, 0, 1, 0x67, 0xaa, 0, 0, 0, 1, 0x68, 0xbb, 0, 0, 0, 1, 0x65, 1, 2, 0, 0, 0, 1, 0x65, 3}},
      {"delta frame: no parameter sets", einheit({0x41, 9}), false, Bytes{0, 0, 0, 1, 0x41, 9}},
      {"zero length stops at once", verbinden({Bytes{0, 0, 0, 0}, einheit({0x41})}), false, std::nullopt},
      {"zero length on a key frame keeps the parameter sets", Bytes{0, 0, 0, 0}, true,
       Bytes{0, 0, 0, 1, 0x67, 0xaa, 0, 0, 0, 1, 0x68, 0xbb}},
      {"a unit past the end stops the walk, earlier units stay",
       verbinden({einheit({0x41, 7}), Bytes{0, 0, 0, 9, 0x41, 1, 2}}), false, Bytes{0, 0, 0, 1, 0x41, 7}},
      {"fewer than 4 bytes left end the walk", verbinden({einheit({0x41, 7}), Bytes{0, 0, 1}}), false,
       Bytes{0, 0, 0, 1, 0x41, 7}},
      {"a unit that ends exactly at the end is kept", einheit({0x41, 1, 2, 3}), false, Bytes{0, 0, 0, 1, 0x41, 1, 2, 3}},
      {"nothing at all", Bytes{}, false, std::nullopt},
  };
  for (const auto& f : faelle) {
    const auto ergebnis = VideoKodierer::annexB(f.daten, f.key, saetze);
    ASSERT_EQ(ergebnis.has_value(), f.erwartet.has_value()) << f.name;
    if (!ergebnis) continue;
    EXPECT_EQ(ergebnis->daten, *f.erwartet) << f.name;
    EXPECT_EQ(ergebnis->key, f.key) << f.name;
  }
}

TEST(VideoKodierer, RateArithmetic) {
  const std::pair<std::int64_t, std::int64_t> grenzen[] = {{4'000'000, 750'000}, {2'000'000, 375'000},
                                                           {8'000'000, 1'500'000}};
  for (auto [bitrate, bytes] : grenzen) EXPECT_EQ(VideoKodierer::datenrateGrenze(bitrate), bytes) << bitrate;
  const std::pair<int, int> raten[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {30, 30}};
  for (auto [fps, rate] : raten) EXPECT_EQ(VideoKodierer::bildrate(fps), rate) << fps;
}

TEST(VideoKodierer, X264RunsWithTheRequestedSettings) {
  struct Fall {
    int bitrate, fps;
    int abstand, kbit, spitze;
  };
  for (const auto& f : {Fall{4'000'000, 30, 600, 4000, 6000}, Fall{2'000'000, 2, 40, 2000, 3000},
                        Fall{8'000'000, 1, 40, 8000, 12000}}) {
    auto kodierer = VideoKodierer::erstellen(64, 48, f.bitrate, f.fps);
    ASSERT_TRUE(kodierer);
    const auto e = kodierer->einstellungen();
    EXPECT_EQ(e.schluesselAbstand, f.abstand);
    EXPECT_EQ(e.bitrateKbit, f.kbit);
    EXPECT_EQ(e.spitzeKbit, f.spitze);
    EXPECT_EQ(e.pufferKbit, f.spitze);
    EXPECT_EQ(e.bFrames, 0);
    EXPECT_EQ((std::tuple{e.farbraum, e.transfer, e.matrix, e.vollerBereich}), (std::tuple{1, 1, 1, false}));
    EXPECT_TRUE(e.laengenPraefix);
    EXPECT_FALSE(e.kopfWiederholen);
    EXPECT_FALSE(kodierer->hardware());
  }
}

std::string protokoll() {
  Protokoll::leeren();
  return ganzLesen(Protokoll::datei()).value_or("");
}

std::size_t anzahl(const std::string& text, const std::string& teil) {
  std::size_t n = 0;
  for (auto stelle = text.find(teil); stelle != std::string::npos; stelle = text.find(teil, stelle + 1)) ++n;
  return n;
}

TEST(VideoKodierer, OddSizeCannotBeMadeAndIsLogged) {
  std::filesystem::remove(Protokoll::datei());
  EXPECT_EQ(VideoKodierer::erstellen(321, 240, 4'000'000, 30), nullptr);
  EXPECT_NE(protokoll().find("  Fehler VideoToolbox: Kodierer nicht anlegbar (Status -1, 321×240)\n"), std::string::npos);
}

// The NAL unit types of an Annex B stream with four-byte start codes, in order.
std::vector<int> arten(BytesSicht annexB) {
  std::vector<int> ergebnis;
  for (std::size_t i = 0; i + 4 < annexB.size(); ++i) {
    if (annexB[i] == 0 && annexB[i + 1] == 0 && annexB[i + 2] == 0 && annexB[i + 3] == 1) {
      ergebnis.push_back(annexB[i + 4] & 0x1f);
      i += 3;
    }
  }
  return ergebnis;
}

// A drawn picture: four coloured quadrants over a grey ramp, as NV12 through the capture's converter.
std::shared_ptr<Bild> gemalt(int breite, int hoehe) {
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(breite * hoehe * 4));
  const std::uint32_t farben[4] = {0xd02020, 0x20c040, 0x3040e0, 0xf0f0f0};
  for (int y = 0; y < hoehe; ++y) {
    for (int x = 0; x < breite; ++x) {
      std::uint8_t* p = &bgra[static_cast<std::size_t>((y * breite + x) * 4)];
      std::uint32_t rgb = farben[(y >= hoehe / 2 ? 2 : 0) + (x >= breite / 2 ? 1 : 0)];
      if (y >= hoehe - 16) {
        const auto grau = static_cast<std::uint32_t>(x * 255 / breite);
        rgb = grau << 16 | grau << 8 | grau;
      }
      p[0] = rgb & 0xff;
      p[1] = (rgb >> 8) & 0xff;
      p[2] = (rgb >> 16) & 0xff;
    }
  }
  Bildvorrat vorrat(Bildformat::nv12, breite, hoehe, 1);
  auto bild = vorrat.nehmen();
  Bildwandler::erstellen(breite, hoehe, Bildformat::nv12, breite, hoehe)->wandeln(bgra.data(), breite * 4, *bild);
  return bild;
}

// The viewer's side: libavcodec's H.264 decoder with low delay on one thread.
class Dekodierer {
 public:
  Dekodierer() {
    kontext_ = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
    kontext_->thread_count = 1;
    kontext_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    offen_ = avcodec_open2(kontext_, nullptr, nullptr) == 0;
    bild_ = av_frame_alloc();
    paket_ = av_packet_alloc();
  }
  ~Dekodierer() {
    av_packet_free(&paket_);
    av_frame_free(&bild_);
    avcodec_free_context(&kontext_);
  }

  // Decodes one payload of message 12 (its header skipped); the frame or null.
  const AVFrame* dekodieren(const Bytes& nutzlast) {
    if (!offen_ || nutzlast.size() <= 5) return nullptr;
    Bytes daten(nutzlast.begin() + 5, nutzlast.end());
    daten.resize(daten.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    paket_->data = daten.data();
    paket_->size = static_cast<int>(nutzlast.size() - 5);
    if (avcodec_send_packet(kontext_, paket_) < 0) return nullptr;
    if (avcodec_receive_frame(kontext_, bild_) < 0) return nullptr;
    return bild_;
  }
  const AVCodecContext& kontext() const { return *kontext_; }

 private:
  AVCodecContext* kontext_ = nullptr;
  AVFrame* bild_ = nullptr;
  AVPacket* paket_ = nullptr;
  bool offen_ = false;
};

struct Abweichung {
  double mittel = 0;
  int groesste = 0;
};

// How far a decoded plane is from the plane that was encoded.
Abweichung vergleichen(const AVFrame& f, int ebene, const Bild& bild, int breite, int hoehe) {
  Abweichung a;
  long summe = 0;
  for (int y = 0; y < hoehe; ++y) {
    for (int x = 0; x < breite; ++x) {
      const int dekodiert = f.data[ebene][y * f.linesize[ebene] + x];
      const int original = ebene == 0 ? bild.ebene[0][y * bild.zeilenlaenge[0] + x]
                                      : bild.ebene[1][y * bild.zeilenlaenge[1] + 2 * x + (ebene - 1)];
      const int d = std::abs(dekodiert - original);
      summe += d;
      a.groesste = std::max(a.groesste, d);
    }
  }
  a.mittel = static_cast<double>(summe) / (breite * hoehe);
  return a;
}

TEST(VideoKodierer, RealFramesDecodeBackToTheDrawnPicture) {
  auto kodierer = VideoKodierer::erstellen(320, 240, 4'000'000, 30);
  ASSERT_TRUE(kodierer);
  const auto bild = gemalt(320, 240);
  Dekodierer dekodierer;

  const auto schluessel = kodierer->kodieren(*bild, true);
  ASSERT_TRUE(schluessel);
  ASSERT_GT(schluessel->size(), 13u);
  EXPECT_EQ(Bytes(schluessel->begin(), schluessel->begin() + 9), (Bytes{1, 0x40, 0x01, 0xf0, 0x00, 0, 0, 0, 1}));
  const auto schluesselArten = arten(BytesSicht(*schluessel).subspan(5));
  ASSERT_GE(schluesselArten.size(), 3u);
  EXPECT_EQ(schluesselArten[0], 7);
  EXPECT_EQ(schluesselArten[1], 8);
  EXPECT_EQ(std::count(schluesselArten.begin(), schluesselArten.end(), 7), 1);
  EXPECT_EQ(std::count(schluesselArten.begin(), schluesselArten.end(), 8), 1);
  // The frame itself follows as IDR slices only.
  EXPECT_TRUE(std::all_of(schluesselArten.begin() + 2, schluesselArten.end(), [](int a) { return a == 5; }));

  const AVFrame* f = dekodierer.dekodieren(*schluessel);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ((std::pair{f->width, f->height}), (std::pair{320, 240}));
  EXPECT_EQ(f->format, AV_PIX_FMT_YUV420P);
  EXPECT_TRUE(dekodierer.kontext().profile == FF_PROFILE_H264_BASELINE ||
              dekodierer.kontext().profile == FF_PROFILE_H264_CONSTRAINED_BASELINE)
      << dekodierer.kontext().profile;
  EXPECT_EQ(f->color_primaries, AVCOL_PRI_BT709);
  EXPECT_EQ(f->color_trc, AVCOL_TRC_BT709);
  EXPECT_EQ(f->colorspace, AVCOL_SPC_BT709);
  EXPECT_EQ(f->color_range, AVCOL_RANGE_MPEG);
  for (int ebene = 0; ebene < 3; ++ebene) {
    const auto a = vergleichen(*f, ebene, *bild, ebene == 0 ? 320 : 160, ebene == 0 ? 240 : 120);
    EXPECT_LT(a.mittel, 1.5) << "plane " << ebene;
    EXPECT_LT(a.groesste, 24) << "plane " << ebene;
  }

  // The next frame is a delta frame without parameter sets; a forced one is a key frame again.
  const auto delta = kodierer->kodieren(*bild, false);
  ASSERT_TRUE(delta);
  EXPECT_EQ((*delta)[0], 0);
  const auto deltaArten = arten(BytesSicht(*delta).subspan(5));
  ASSERT_FALSE(deltaArten.empty());
  EXPECT_EQ(std::count_if(deltaArten.begin(), deltaArten.end(), [](int a) { return a == 7 || a == 8 || a == 5; }), 0);
  ASSERT_NE(dekodierer.dekodieren(*delta), nullptr);
  EXPECT_LT(vergleichen(*dekodierer.dekodieren(*kodierer->kodieren(*bild, true)), 0, *bild, 320, 240).mittel, 1.5);
  EXPECT_EQ(kodierer->nr(), 3);
}

// The plane `ebene` (0 luma, 1 Cb, 2 Cr) of a decoded frame, `breite` × `hoehe` bytes.
std::vector<std::uint8_t> ebeneKopieren(const AVFrame& f, int ebene, int breite, int hoehe) {
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < hoehe; ++y) {
    const std::uint8_t* zeile = f.data[ebene] + y * f.linesize[ebene];
    bytes.insert(bytes.end(), zeile, zeile + breite);
  }
  return bytes;
}

// The capture's way: one converter fills the frames of a pool of four in turn, each with only what
// changed since that frame's last turn. Encoded, such a stream decodes to the very pictures of a stream
// of whole conversions of the same screens, at odd places and at the edges of an odd-sized screen too.
TEST(VideoKodierer, PartlyConvertedFramesDecodeLikeWholeConversions) {
  // Odd sides: the encoder takes the even top-left part, so the lone last column and row are encoded
  // nowhere, but the column and row before them are.
  constexpr int breite = 321;
  constexpr int hoehe = 241;
  constexpr int zeile = breite * 4;
  struct Aenderung {
    int x, y, b, h;
    std::uint32_t rgb;
  };
  const Aenderung aenderungen[] = {
      {0, 0, breite, hoehe, 0x3040e0}, {101, 51, 37, 23, 0x20c040}, {0, 0, 9, 5, 0xd02020},
      {300, 220, 21, 21, 0xf0f0f0},    {318, 0, 3, hoehe, 0x101010}, {0, 238, breite, 3, 0xffd966},
      {151, 121, 1, 1, 0xffffff},      {77, 33, 128, 96, 0x7030a0},  {319, 239, 2, 2, 0x00ff00},
      {5, 200, 60, 1, 0xc55a11},
  };
  std::vector<std::uint8_t> quelle(static_cast<std::size_t>(zeile * hoehe));
  auto teil = Bildwandler::erstellen(breite, hoehe, Bildformat::nv12, breite, hoehe);
  auto ganz = Bildwandler::erstellen(breite, hoehe, Bildformat::nv12, breite, hoehe);
  ASSERT_TRUE(teil && ganz);
  Bildvorrat vorrat(Bildformat::nv12, breite, hoehe, 4);
  Bildvorrat ganzVorrat(Bildformat::nv12, breite, hoehe, 1);
  // Downstream holds the latest frames (the slot, the encoder) while the capture fills the next.
  std::vector<std::shared_ptr<const Bild>> gehalten;
  auto kodiererTeil = VideoKodierer::erstellen(320, 240, 4'000'000, 30);
  auto kodiererGanz = VideoKodierer::erstellen(320, 240, 4'000'000, 30);
  ASSERT_TRUE(kodiererTeil && kodiererGanz);
  Dekodierer dekodiererTeil;
  Dekodierer dekodiererGanz;
  for (std::size_t i = 0; i < std::size(aenderungen); ++i) {
    SCOPED_TRACE(testing::Message() << "frame " << i);
    const auto vorher = quelle;
    const auto& a = aenderungen[i];
    for (int y = a.y; y < a.y + a.h; ++y) {
      for (int x = a.x; x < a.x + a.b; ++x) {
        // A little texture, so that the colours differ within a 2 × 2 block.
        const std::uint32_t rgb = a.rgb ^ static_cast<std::uint32_t>((x * 7 + y * 13) % 64);
        std::uint8_t* p = &quelle[static_cast<std::size_t>(y * zeile + x * 4)];
        p[0] = rgb & 0xff;
        p[1] = (rgb >> 8) & 0xff;
        p[2] = (rgb >> 16) & 0xff;
      }
    }
    if (gehalten.size() == 3) gehalten.erase(gehalten.begin());
    auto rahmen = vorrat.nehmen();
    ASSERT_TRUE(rahmen);
    if (i == 0) {
      teil->wandeln(quelle.data(), zeile, *rahmen);
    } else {
      Aenderungen geaendert(breite, hoehe);
      ASSERT_TRUE(geaendert.vergleichen(vorher.data(), quelle.data(), zeile));
      teil->wandeln(quelle.data(), zeile, *rahmen, geaendert);
    }
    auto ganzesBild = ganzVorrat.nehmen();
    ganz->wandeln(quelle.data(), zeile, *ganzesBild);

    const auto nutzlastTeil = kodiererTeil->kodieren(*rahmen, i == 0);
    const auto nutzlastGanz = kodiererGanz->kodieren(*ganzesBild, i == 0);
    ASSERT_TRUE(nutzlastTeil && nutzlastGanz);
    EXPECT_EQ(*nutzlastTeil, *nutzlastGanz);
    const AVFrame* t = dekodiererTeil.dekodieren(*nutzlastTeil);
    const AVFrame* g = dekodiererGanz.dekodieren(*nutzlastGanz);
    ASSERT_TRUE(t && g);
    for (int ebene = 0; ebene < 3; ++ebene) {
      const int b = ebene == 0 ? 320 : 160;
      const int h = ebene == 0 ? 240 : 120;
      EXPECT_EQ(ebeneKopieren(*t, ebene, b, h), ebeneKopieren(*g, ebene, b, h)) << "plane " << ebene;
    }
    gehalten.push_back(std::move(rahmen));
  }
}

TEST(VideoKodierer, HeaderCarriesTheFrameSizeRoundedDownToEven) {
  auto kodierer = VideoKodierer::erstellen(1438, 898, 4'000'000, 30);
  ASSERT_TRUE(kodierer);
  Bildvorrat vorrat(Bildformat::nv12, 1439, 899, 1);
  auto bild = vorrat.nehmen();
  std::memset(bild->ebene[0], 128, static_cast<std::size_t>(bild->zeilenlaenge[0]) * 899);
  std::memset(bild->ebene[1], 128, static_cast<std::size_t>(bild->zeilenlaenge[1]) * 450);
  const auto nutzlast = kodierer->kodieren(*bild, true);
  ASSERT_TRUE(nutzlast);
  EXPECT_EQ(Bytes(nutzlast->begin(), nutzlast->begin() + 5), (Bytes{1, 0x9e, 0x05, 0x82, 0x03}));
}

TEST(VideoKodierer, KeyFramesComeAtMostTwentySecondsApart) {
  // 2 fps: a key frame every 40 frames without being asked.
  auto kodierer = VideoKodierer::erstellen(64, 48, 2'000'000, 2);
  ASSERT_TRUE(kodierer);
  const auto bild = gemalt(64, 48);
  std::vector<int> schluessel;
  for (int i = 0; i < 45; ++i) {
    const auto nutzlast = kodierer->kodieren(*bild, i == 0);
    ASSERT_TRUE(nutzlast) << i;
    if ((*nutzlast)[0] == 1) schluessel.push_back(i);
  }
  EXPECT_EQ(schluessel, (std::vector<int>{0, 40}));
}

TEST(VideoKodierer, UnfitFramesCountAsErrorsWithThrottledLog) {
  std::filesystem::remove(Protokoll::datei());
  auto kodierer = VideoKodierer::erstellen(64, 48, 2'000'000, 30);
  ASSERT_TRUE(kodierer);
  Bildvorrat bgra(Bildformat::bgra, 64, 48, 1);
  Bildvorrat klein(Bildformat::nv12, 62, 48, 1);
  auto falschesFormat = bgra.nehmen();
  auto zuKlein = klein.nehmen();
  for (int i = 0; i < 200; ++i) EXPECT_FALSE(kodierer->kodieren(i % 2 ? *falschesFormat : *zuKlein, false));
  // Every call, failed or not, advances the presentation time.
  EXPECT_EQ(kodierer->nr(), 200);
  EXPECT_EQ(kodierer->fehlerZahl(), 200);
  const auto text = protokoll();
  EXPECT_EQ(anzahl(text, "Fehler VideoToolbox: Bild nicht kodiert"), 7u) << text;
  for (int n : {1, 5, 100, 200}) {
    EXPECT_NE(text.find("  Fehler VideoToolbox: Bild nicht kodiert (Status -2, " + std::to_string(n) + "×)\n"),
              std::string::npos)
        << n;
  }
  EXPECT_EQ(text.find("(Status -2, 6×)"), std::string::npos);
  // The encoder stays usable.
  EXPECT_TRUE(kodierer->kodieren(*gemalt(64, 48), true));
}

}  // namespace
}  // namespace vyn
