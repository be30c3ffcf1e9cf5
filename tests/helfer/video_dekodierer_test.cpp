#include "helfer/video_dekodierer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "basis/medien_griffe.h"
#include "dienst/video_kodierer.h"
#include "plattform/linux/bildwandler.h"

namespace vyn {
namespace {

using Ergebnis = VideoDekodierer::Ergebnis;

struct Rgb {
  int r, g, b;
};

// A frame of one colour with a darker square whose place moves with `schritt`, as NV12 through the
// capture's converter, so the stream has real content in its delta frames.
std::shared_ptr<Bild> bild(int breite, int hoehe, Rgb farbe, int schritt = -1) {
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(breite * hoehe * 4));
  for (int y = 0; y < hoehe; ++y) {
    for (int x = 0; x < breite; ++x) {
      std::uint8_t* p = &bgra[static_cast<std::size_t>((y * breite + x) * 4)];
      const bool quadrat = schritt >= 0 && x / 8 == schritt % (breite / 8) && y < 8;
      p[0] = static_cast<std::uint8_t>(quadrat ? farbe.b / 2 : farbe.b);
      p[1] = static_cast<std::uint8_t>(quadrat ? farbe.g / 2 : farbe.g);
      p[2] = static_cast<std::uint8_t>(quadrat ? farbe.r / 2 : farbe.r);
    }
  }
  Bildvorrat vorrat(Bildformat::nv12, breite, hoehe, 1);
  auto ziel = vorrat.nehmen();
  Bildwandler::erstellen(breite, hoehe, Bildformat::nv12, breite, hoehe)->wandeln(bgra.data(), breite * 4, *ziel);
  return ziel;
}

// The host's own encoder at one size; `paket` gives the payloads of message 12.
class Strom {
 public:
  Strom(int breite, int hoehe, Rgb farbe = {40, 90, 160})
      : breite_(breite), hoehe_(hoehe), farbe_(farbe), kodierer_(VideoKodierer::erstellen(breite, hoehe, 2'000'000, 30)) {}
  Bytes paket(bool schluessel) {
    const auto p = kodierer_->kodieren(*bild(breite_, hoehe_, farbe_, schritt_++), schluessel);
    EXPECT_TRUE(p);
    return p.value_or(Bytes{});
  }
  bool bereit() const { return kodierer_ != nullptr; }

 private:
  int breite_, hoehe_;
  Rgb farbe_;
  std::unique_ptr<VideoKodierer> kodierer_;
  int schritt_ = 0;
};

Bytes b(std::initializer_list<std::uint8_t> bytes) { return Bytes(bytes); }

TEST(VideoDekodierer, SplitsTheAnnexBStreamBehindTheHeader) {
  struct Fall {
    const char* name;
    Bytes nutzlast;
    std::vector<Bytes> einheiten;
  };
  const Bytes kopf = {1, 64, 0, 48, 0};
  auto mit = [&](std::initializer_list<std::uint8_t> strom) {
    Bytes n = kopf;
    n.insert(n.end(), strom);
    return n;
  };
  const Fall faelle[] = {
      {"header alone", kopf, {}},
      {"6 bytes", mit({0}), {}},
      {"7 bytes", mit({0, 0}), {}},
      {"8 bytes: a start code and nothing behind it", mit({0, 0, 1}), {}},
      {"one unit behind a three-byte start code", mit({0, 0, 1, 0x65}), {b({0x65})}},
      {"three-byte start codes", mit({0, 0, 1, 0x67, 1, 0, 0, 1, 0x68, 2}), {b({0x67, 1}), b({0x68, 2})}},
      {"four-byte start codes: the zero is not the unit's", mit({0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x68, 2}),
       {b({0x67, 1}), b({0x68, 2})}},
      {"bytes before the first start code", mit({9, 9, 0, 0, 1, 0x41, 3}), {b({0x41, 3})}},
      {"a start code in the header is not read", Bytes{0, 0, 1, 0x67, 0, 0x41}, {}},
      {"empty units", mit({0, 0, 0, 1, 0, 0, 0, 1, 0x41}), {b({}), b({0x41})}},
      {"back to back three-byte start codes", mit({0, 0, 1, 0, 0, 1, 0x41}), {b({}), b({0x41})}},
      {"a start code at the very end", mit({0, 0, 1, 0x41, 7, 0, 0, 1}), {b({0x41, 7})}},
  };
  for (const auto& f : faelle) {
    std::vector<Bytes> gefunden;
    for (const auto e : VideoDekodierer::einheiten(f.nutzlast)) gefunden.emplace_back(e.begin(), e.end());
    EXPECT_EQ(gefunden, f.einheiten) << f.name;
  }
}

TEST(VideoDekodierer, ShortPayloadsAndPacketsWithoutAFrame) {
  VideoDekodierer d;
  EXPECT_EQ(d.dekodieren(Bytes(5, 0)), Ergebnis::dekodierFehler);
  // 7 bytes hold no unit; with no parameter sets known nothing can be decoded yet.
  EXPECT_EQ(d.dekodieren(Bytes(7, 0)), Ergebnis::schluesselbildFehlt);
  Rasterbild raster;
  EXPECT_FALSE(d.raster(raster));

  Strom strom(64, 48);
  ASSERT_TRUE(strom.bereit());
  const auto schluessel = strom.paket(true);
  // The parameter sets alone: a context opens, but there is no frame.
  Bytes nurSaetze(schluessel.begin(), schluessel.begin() + VideoDekodierer::kopfLaenge);
  for (const auto e : VideoDekodierer::einheiten(schluessel)) {
    if ((e[0] & 0x1f) != 7 && (e[0] & 0x1f) != 8) continue;
    nurSaetze.insert(nurSaetze.end(), {0, 0, 0, 1});
    nurSaetze.insert(nurSaetze.end(), e.begin(), e.end());
  }
  EXPECT_EQ(d.dekodieren(nurSaetze), Ergebnis::dekodierFehler);
  EXPECT_EQ(d.dekodieren(schluessel), Ergebnis::bild);
  EXPECT_EQ(d.dekodieren(nurSaetze), Ergebnis::dekodierFehler);
  EXPECT_FALSE(d.raster(raster)) << "no picture after a failure";
}

TEST(VideoDekodierer, DeltaFramesBeforeTheFirstKeyFrameWaitForIt) {
  Strom strom(64, 48);
  ASSERT_TRUE(strom.bereit());
  const auto schluessel = strom.paket(true);
  VideoDekodierer d;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d.dekodieren(strom.paket(false)), Ergebnis::schluesselbildFehlt) << i;
  EXPECT_EQ(d.dekodieren(strom.paket(true)), Ergebnis::bild);
  EXPECT_EQ(d.dekodieren(strom.paket(false)), Ergebnis::bild);
  EXPECT_EQ((std::pair{d.breite(), d.hoehe()}), (std::pair{64, 48}));
}

TEST(VideoDekodierer, OpensAgainOnlyWhenTheParameterSetsChange) {
  Strom klein(64, 48);
  Strom gross(128, 96);
  ASSERT_TRUE(klein.bereit() && gross.bereit());
  VideoDekodierer d;
  EXPECT_EQ(d.dekodieren(klein.paket(true)), Ergebnis::bild);
  EXPECT_EQ(d.dekodieren(klein.paket(false)), Ergebnis::bild);
  EXPECT_EQ(d.dekodieren(klein.paket(true)), Ergebnis::bild);
  EXPECT_EQ(d.oeffnungen(), 1) << "the same parameter sets again";

  EXPECT_EQ(d.dekodieren(gross.paket(true)), Ergebnis::bild);
  EXPECT_EQ(d.oeffnungen(), 2);
  EXPECT_EQ((std::pair{d.breite(), d.hoehe()}), (std::pair{128, 96}));
  EXPECT_EQ(d.dekodieren(gross.paket(false)), Ergebnis::bild);
}

// A screen-sized stream comes in several slices per frame.
TEST(VideoDekodierer, FullHdFramesOfSeveralSlices) {
  Strom strom(1920, 1080);
  ASSERT_TRUE(strom.bereit());
  VideoDekodierer d;
  EXPECT_EQ(d.dekodieren(strom.paket(true)), Ergebnis::bild);
  EXPECT_EQ(d.dekodieren(strom.paket(false)), Ergebnis::bild);
  EXPECT_EQ((std::pair{d.breite(), d.hoehe()}), (std::pair{1920, 1080}));
  Rasterbild raster;
  EXPECT_TRUE(d.raster(raster));
  EXPECT_EQ((std::pair{raster.breite, raster.hoehe}), (std::pair{1920, 1080}));
}

TEST(VideoDekodierer, ColoursSurviveDecodingIntoTheWindowsPixels) {
  // Decoding BT.709 video range with the wrong matrix or range moves red and blue by 10 or more.
  struct Fall {
    const char* name;
    Rgb farbe;
    std::function<bool(Rgb)> passt;
  };
  const Fall faelle[] = {
      {"black", {0, 0, 0}, [](Rgb c) { return c.r <= 5 && c.g <= 5 && c.b <= 5; }},
      {"white", {255, 255, 255}, [](Rgb c) { return c.r >= 250 && c.g >= 250 && c.b >= 250; }},
      {"red", {255, 0, 0}, [](Rgb c) { return c.r >= 245 && c.g <= 10 && c.b <= 10; }},
      {"blue", {0, 0, 255}, [](Rgb c) { return c.r <= 10 && c.g <= 10 && c.b >= 245; }},
      {"green", {0, 255, 0}, [](Rgb c) { return c.r <= 10 && c.g >= 245 && c.b <= 10; }},
      {"grey", {128, 128, 128},
       [](Rgb c) { return std::abs(c.r - 128) <= 4 && std::abs(c.g - 128) <= 4 && std::abs(c.b - 128) <= 4; }},
  };
  for (const auto& f : faelle) {
    Strom strom(64, 48, f.farbe);
    VideoDekodierer d;
    ASSERT_EQ(d.dekodieren(strom.paket(true)), Ergebnis::bild) << f.name;
    // The window paints the decoded picture straight from the pixels made of its planes.
    Rasterbild raster;
    ASSERT_TRUE(d.raster(raster)) << f.name;
    ASSERT_EQ((std::pair{raster.breite, raster.hoehe}), (std::pair{64, 48})) << f.name;
    const auto farbe = raster.farbe(32, 24);
    const Rgb p{static_cast<int>(farbe >> 16), static_cast<int>((farbe >> 8) & 0xff), static_cast<int>(farbe & 0xff)};
    EXPECT_TRUE(f.passt(p)) << f.name << " pixels: " << p.r << " " << p.g << " " << p.b;
  }
}

// Damaged packets: a failure is reported, never a crash, and after a reported failure no picture comes
// out before a key frame has decoded again.
TEST(VideoDekodierer, DamagedPacketsAreReportedAndNeverShown) {
  Strom strom(128, 96);
  ASSERT_TRUE(strom.bereit());
  std::mt19937 zufall(1907);
  VideoDekodierer d;
  Rasterbild raster;
  int fehler = 0, bilder = 0;
  bool wartet = true;
  for (int i = 0; i < 400; ++i) {
    const bool schluessel = i % 12 == 0;
    auto p = strom.paket(schluessel);
    switch (zufall() % 4) {
      case 0:  // cut short
        p.resize(std::uniform_int_distribution<std::size_t>(0, p.size())(zufall));
        break;
      case 1:  // a few bits flipped behind the header
        for (int k = 0; k < 3 && p.size() > VideoDekodierer::kopfLaenge; ++k) {
          const auto stelle = std::uniform_int_distribution<std::size_t>(VideoDekodierer::kopfLaenge, p.size() - 1)(zufall);
          p[stelle] ^= static_cast<std::uint8_t>(1u << (zufall() % 8));
        }
        break;
      default:
        break;
    }
    const auto r = d.dekodieren(p);
    if (r == Ergebnis::dekodierFehler) {
      ++fehler;
      wartet = true;
      EXPECT_FALSE(d.raster(raster));
    } else if (r == Ergebnis::bild) {
      ++bilder;
      EXPECT_FALSE(wartet && !schluessel) << "a delta frame shown after a failure, packet " << i;
      wartet = false;
      EXPECT_TRUE(d.raster(raster));
    }
  }
  EXPECT_GT(fehler, 0);
  EXPECT_GT(bilder, 0);
}

}  // namespace
}  // namespace vyn
