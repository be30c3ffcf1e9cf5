#include "helfer/bildfach.h"

#include <gtest/gtest.h>

#include <atomic>

#include "basis/medien_griffe.h"

#include "plattform/test/test_hauptschleife.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using Antwort = Bildfach::Antwort;

Bildfach::Jpeg jpeg(std::uint8_t kennung, std::size_t groesse = 10) {
  return std::make_shared<const Bytes>(groesse, kennung);
}

// A slot whose connection a test opens and closes, and the answers its requests got.
struct Fach {
  std::atomic<bool> offen{true};
  // Before the slot: a slot that goes answers its waiting requests.
  std::vector<std::vector<Antwort>> antworten;
  std::shared_ptr<Bildfach> fach = Bildfach::erstellen([this] { return offen.load(); });

  // Asks with `n`; the request's answers land in `antworten[index]`.
  std::size_t fragen(std::int64_t n) {
    antworten.emplace_back();
    const auto index = antworten.size() - 1;
    fach->abfragen(n, [this, index](Antwort a) { antworten[index].push_back(std::move(a)); });
    return index;
  }
  void bilder(int anzahl) {
    for (int i = 0; i < anzahl; ++i) fach->veroeffentlichen(jpeg(static_cast<std::uint8_t>(i + 1)), Bildfach::Herkunft::jpegNachricht);
  }
};

TEST(Bildfach, RequestsAgainstTheSlot) {
  struct Fall {
    const char* name;
    int bilder;
    std::int64_t n;
    bool offen;
    // Answered at once with this status (200 with the newest picture), or 0: parked.
    int sofort;
  };
  const Fall faelle[] = {
      {"no picture yet, open: waits", 0, 0, true, 0},
      {"an older number gets the newest picture", 5, 2, true, 200},
      {"a negative number too", 5, -1, true, 200},
      {"the newest number waits", 5, 5, true, 0},
      {"a number from the future waits", 5, 9, true, 0},
      {"closed: an older number still gets the last picture", 5, 2, false, 200},
      {"closed: the newest number is gone", 5, 5, false, 410},
      {"closed before any picture", 0, 0, false, 410},
  };
  for (const auto& f : faelle) {
    TestZeit zeit;
    Fach fach;
    fach.bilder(f.bilder);
    fach.offen = f.offen;
    const auto i = fach.fragen(f.n);
    if (f.sofort == 0) {
      EXPECT_TRUE(fach.antworten[i].empty()) << f.name;
      EXPECT_EQ(fach.fach->wartende(), 1u) << f.name;
      continue;
    }
    ASSERT_EQ(fach.antworten[i].size(), 1u) << f.name;
    const auto& a = fach.antworten[i][0];
    EXPECT_EQ(a.status, f.sofort) << f.name;
    if (f.sofort == 200) {
      EXPECT_EQ(a.nr, f.bilder) << f.name;
      ASSERT_TRUE(a.bild) << f.name;
      EXPECT_EQ(a.bild->front(), f.bilder) << f.name;
    }
    EXPECT_EQ(fach.fach->wartende(), 0u) << f.name;
  }
}

TEST(Bildfach, OnePictureAnswersEveryParkedRequestOnceWithTheSameBuffer) {
  TestZeit zeit;
  Fach fach;
  fach.bilder(2);
  for (int i = 0; i < 3; ++i) fach.fragen(2);
  const auto bild = jpeg(7);
  EXPECT_EQ(fach.fach->veroeffentlichen(bild, Bildfach::Herkunft::video), 3);
  for (const auto& a : fach.antworten) {
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].status, 200);
    EXPECT_EQ(a[0].nr, 3);
    EXPECT_EQ(a[0].bild.get(), bild.get()) << "shared, not copied";
  }
  // Their time-outs find nothing left to answer.
  zeit.vorstellen(Bildfach::wartezeit + 1s);
  for (const auto& a : fach.antworten) EXPECT_EQ(a.size(), 1u);
  EXPECT_EQ(fach.fach->wartende(), 0u);
}

TEST(Bildfach, ParkedRequestsEndByTimeOutOrByTheEnd) {
  TestZeit zeit;
  Fach fach;
  const auto erste = fach.fragen(0);
  zeit.vorstellen(Bildfach::wartezeit - 1ms);
  EXPECT_TRUE(fach.antworten[erste].empty());
  const auto zweite = fach.fragen(0);
  zeit.vorstellen(1ms);
  ASSERT_EQ(fach.antworten[erste].size(), 1u);
  EXPECT_EQ(fach.antworten[erste][0].status, 204) << "nothing new while connected";
  EXPECT_TRUE(fach.antworten[zweite].empty()) << "each request has its own time-out";

  // The connection closes while one waits: its time-out says gone.
  fach.offen = false;
  zeit.vorstellen(Bildfach::wartezeit);
  ASSERT_EQ(fach.antworten[zweite].size(), 1u);
  EXPECT_EQ(fach.antworten[zweite][0].status, 410);

  // The end of the session answers at once: 204 while the channel is open, 410 after.
  fach.offen = true;
  const auto dritte = fach.fragen(0);
  fach.fach->alleEntlassen();
  ASSERT_EQ(fach.antworten[dritte].size(), 1u);
  EXPECT_EQ(fach.antworten[dritte][0].status, 204);
  const auto vierte = fach.fragen(0);
  fach.offen = false;
  fach.fach->alleEntlassen();
  ASSERT_EQ(fach.antworten[vierte].size(), 1u);
  EXPECT_EQ(fach.antworten[vierte][0].status, 410);
  zeit.vorstellen(Bildfach::wartezeit);
  EXPECT_EQ(fach.antworten[dritte].size(), 1u);
  EXPECT_EQ(fach.antworten[vierte].size(), 1u);
}

TEST(Bildfach, AWindowThatIsGoneAnswersGone) {
  TestZeit zeit;
  std::vector<Antwort> antworten;
  {
    auto fach = Bildfach::erstellen([] { return true; });
    fach->abfragen(0, [&](Antwort a) { antworten.push_back(a); });
  }
  ASSERT_EQ(antworten.size(), 1u);
  EXPECT_EQ(antworten[0].status, 410);
  zeit.vorstellen(Bildfach::wartezeit);
  EXPECT_EQ(antworten.size(), 1u);
}

TEST(Bildfach, CountersForTheTick) {
  TestZeit zeit;
  Fach fach;
  fach.fach->veroeffentlichen(jpeg(1, 1000), Bildfach::Herkunft::jpegNachricht);
  fach.fach->videoPaket(500);
  fach.fach->veroeffentlichen(jpeg(2, 4000), Bildfach::Herkunft::video);
  fach.fach->dateiStueck(48);
  zeit.vorstellen(2s);
  auto stand = fach.fach->zaehlerNehmen();
  EXPECT_EQ(stand.bilder, 2);
  EXPECT_EQ(stand.bytes, 1548) << "JPEG messages, video packets and file chunks; a decoded picture is not counted";
  EXPECT_EQ(stand.stille, 2s);
  fach.fach->datenGekommen();
  stand = fach.fach->zaehlerNehmen();
  EXPECT_EQ((std::tuple{stand.bilder, stand.bytes}), (std::tuple{0, 0}));
  EXPECT_EQ(stand.stille, 0s);

  const auto video = fach.fach->video();
  ASSERT_TRUE(video.erstesPaket);
  EXPECT_EQ(video.letztesBild, fach.fach->letztesBild());
  EXPECT_LE(*video.erstesPaket, video.letztesPaket);
}

// A window that paints the pictures itself counts what it painted, not what came; a picture decoded
// from video answers a request with a JPEG of its own pixels, made when the request is answered.
TEST(Bildfach, ShownPicturesAndAJpegMadeWhenAsked) {
  TestZeit zeit;
  Fach fach;
  fach.fach->gezeigteZaehlen();
  auto raster = std::make_shared<Rasterbild>();
  raster->anlegen(32, 16);
  for (std::size_t i = 0; i < raster->pixel.size(); i += 4) {
    raster->pixel[i] = 0x20;      // blue
    raster->pixel[i + 1] = 0xc0;  // green
    raster->pixel[i + 2] = 0x40;  // red
  }
  const auto bild = Fernbild::ausRaster(raster);
  fach.fach->veroeffentlichen(bild, Bildfach::Herkunft::video);
  fach.fach->veroeffentlichen(bild, Bildfach::Herkunft::video);
  fach.fach->gezeigt();
  EXPECT_EQ(fach.fach->zaehlerNehmen().bilder, 1);
  EXPECT_EQ(fach.fach->neuestes().second, 2);
  EXPECT_EQ(fach.fach->neuestes().first, bild);

  std::optional<Bildfach::Antwort> antwort;
  fach.fach->abfragen(0, [&](Bildfach::Antwort a) { antwort = a; });
  ASSERT_TRUE(antwort && antwort->bild);
  EXPECT_EQ(antwort->status, 200);
  EXPECT_EQ(antwort->bild, bild->jpeg()) << "made once, then shared";
  Rasterbild gelesen;
  TjGriff leser(tjInitDecompress());
  ASSERT_TRUE(Fernbild::jpegLesen(*antwort->bild, gelesen, leser.get()));
  EXPECT_EQ((std::pair{gelesen.breite, gelesen.hoehe}), (std::pair{32, 16}));
  const auto farbe = gelesen.farbe(16, 8);
  EXPECT_NEAR(static_cast<int>(farbe >> 16), 0x40, 6);
  EXPECT_NEAR(static_cast<int>((farbe >> 8) & 0xff), 0xc0, 6);
  EXPECT_NEAR(static_cast<int>(farbe & 0xff), 0x20, 6);
  EXPECT_FALSE(Fernbild::jpegLesen(Bytes{0xff, 0xd8, 0xff, 0}, gelesen, leser.get())) << "damaged";
}

TEST(Bildfach, NumberFromTheQuery) {
  const std::pair<const char*, std::int64_t> faelle[] = {
      {"", 0},         {"n=abc", 0},    {"n=%35", 5},   {"n=3&n=7", 3},   {"x=1&n=8", 8},
      {"n=+4", 4},     {"n=-2", -2},    {"n", 0},       {"n=", 0},        {"n=1+1", 0},
      {"n=5%", 0},     {"n=%zz&n=2", 0}, {"%6E=6", 6},  {"n=12 ", 0},     {"n=99999999999999999999", 0},
      {"n=9223372036854775807", INT64_MAX}, {"n=-9223372036854775808", INT64_MIN}, {"n=0x10", 0},
  };
  for (const auto& [abfrage, n] : faelle) EXPECT_EQ(Bildfach::nummer(abfrage), n) << abfrage;
}

}  // namespace
}  // namespace vyn
