#include "dienst/aufnahme.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "basis/protokoll.h"
#include "plattform/datei.h"
#include "plattform/test/test_bildquelle.h"
#include "plattform/test/test_hauptschleife.h"

namespace vyn {
namespace {

TEST(Aufnahme, StreamSizeScalesDownEvenAndNeverUp) {
  struct Fall {
    int breite, hoehe, maxSeite;
    Aufnahme::Groesse erwartet;
  };
  const Fall faelle[] = {
      {2560, 1600, 1920, {1920, 1200}},
      {2560, 1600, 4000, {2560, 1600}},
      // 1199.25 is cut to 1199, then made even.
      {2560, 1599, 1920, {1920, 1198}},
      // 1280 / 2139 · 2139 is 1279.99… in doubles: cut to 1279, made even.
      {2139, 1000, 1280, {1278, 598}},
      {1, 1, 1920, {2, 2}},
      {1600, 2560, 1920, {1200, 1920}},
      {4000, 3, 1000, {1000, 2}},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(Aufnahme::streamGroesse(f.breite, f.hoehe, f.maxSeite), f.erwartet)
        << f.breite << "×" << f.hoehe << " at " << f.maxSeite;
  }
}

TEST(Aufnahme, FrameRateIsTwoToThirty) {
  const std::pair<int, int> faelle[] = {{0, 2}, {1, 2}, {2, 2}, {15, 15}, {30, 30}, {60, 30}};
  for (auto [fps, rate] : faelle) EXPECT_EQ(Aufnahme::bildrate(fps), rate) << fps;
}

// A frame of one colour in a pool of its own (the frame keeps the pool's memory).
std::shared_ptr<Bild> bild(Bildformat format, int breite, int hoehe, std::uint8_t wert = 0) {
  Bildvorrat vorrat(format, breite, hoehe, 1);
  auto b = vorrat.nehmen();
  const int zeilen = format == Bildformat::nv12 ? hoehe + (hoehe + 1) / 2 : hoehe;
  std::memset(b->ebene[0], wert, static_cast<std::size_t>(b->zeilenlaenge[0]) * static_cast<std::size_t>(zeilen));
  return b;
}

TEST(Aufnahme, BlackCheckLooksAtTheSamplePointsOnly) {
  // A 64 × 48 frame: the first sample row is (47 · 1) div 16 = 2, the first sample column (63 · 1) div 24 = 2.
  struct Fall {
    const char* name;
    Bildformat format;
    int x, y, kanal;
    std::uint8_t wert;
    bool schwarz;
  };
  const Fall faelle[] = {
      {"bright blue on a sample point", Bildformat::bgra, 2, 2, 0, 11, false},
      {"the same one column off", Bildformat::bgra, 3, 2, 0, 11, true},
      {"green counts", Bildformat::bgra, 2, 2, 1, 11, false},
      {"red counts", Bildformat::bgra, 2, 2, 2, 11, false},
      {"the fourth byte does not", Bildformat::bgra, 2, 2, 3, 255, true},
      {"10 is still dark", Bildformat::bgra, 2, 2, 2, 10, true},
      {"last sample point", Bildformat::bgra, 60, 44, 1, 200, false},
      {"below the last sample row", Bildformat::bgra, 60, 45, 1, 200, true},
      {"luma above 24", Bildformat::nv12, 2, 2, 0, 25, false},
      {"luma 24 is dark", Bildformat::nv12, 2, 2, 0, 24, true},
      {"luma one row off", Bildformat::nv12, 2, 3, 0, 200, true},
  };
  for (const auto& f : faelle) {
    auto b = bild(f.format, 64, 48, f.format == Bildformat::nv12 ? 16 : 0);
    const int schritt = f.format == Bildformat::nv12 ? 1 : 4;
    b->ebene[0][f.y * b->zeilenlaenge[0] + f.x * schritt + f.kanal] = f.wert;
    EXPECT_EQ(Aufnahme::schwarzPruefen(*b), std::optional<bool>(f.schwarz)) << f.name;
  }
  Bild ohneDaten;
  ohneDaten.breite = 64;
  ohneDaten.hoehe = 48;
  EXPECT_EQ(Aufnahme::schwarzPruefen(ohneDaten), std::nullopt);
  auto leer = bild(Bildformat::bgra, 64, 48);
  leer->breite = 0;
  EXPECT_EQ(Aufnahme::schwarzPruefen(*leer), std::nullopt);
}

std::string protokoll() {
  Protokoll::leeren();
  return ganzLesen(Protokoll::datei()).value_or("");
}

// An `Aufnahme` on the test source, with two fixed displays.
class AufnahmeMitQuelle : public testing::Test {
 protected:
  AufnahmeMitQuelle()
      : alteQuelle_(Bildquelle::einsetzen(quelle_)),
        alteBildschirme_(Bildschirme::einsetzen(festeBildschirme(
            {{7, 0, 0, 2560, 1600, true, "A"}, {9, 2560, 0, 1280, 1024, false, "B"}}))) {
    std::filesystem::remove(Protokoll::datei());
  }
  ~AufnahmeMitQuelle() override {
    aufnahme_.reset();
    Bildquelle::einsetzen(alteQuelle_);
    Bildschirme::einsetzen(alteBildschirme_);
  }

  Bildschirm bildschirm(std::uint32_t id) { return *Bildschirme::gemeinsam().finden(id); }
  void liefern(std::shared_ptr<const Bild> b, std::optional<std::size_t> nr = std::nullopt) {
    quelle_->liefern(std::move(b), nr);
    aufnahme_->leeren();
  }

  std::shared_ptr<TestBildquelle> quelle_ = std::make_shared<TestBildquelle>();
  std::shared_ptr<Bildquelle> alteQuelle_;
  std::shared_ptr<Bildschirme> alteBildschirme_;
  std::unique_ptr<Aufnahme> aufnahme_ = std::make_unique<Aufnahme>();
};

TEST_F(AufnahmeMitQuelle, StartAsksForTheDisplayAsItIsNow) {
  // The caller's copy is stale; the capture goes by the ID.
  Bildschirm alt = bildschirm(9);
  alt.breite = 800;
  ASSERT_TRUE(aufnahme_->starten(alt, 1000, 0, true));
  ASSERT_EQ(quelle_->auftraege().size(), 1u);
  const auto& a = quelle_->auftraege()[0];
  EXPECT_EQ(a.bildschirm, bildschirm(9));
  EXPECT_EQ((Aufnahme::Groesse{a.breite, a.hoehe}), (Aufnahme::Groesse{1000, 800}));
  EXPECT_EQ(aufnahme_->groesse, (Aufnahme::Groesse{1000, 800}));
  EXPECT_EQ(a.bildrate, 2);
  EXPECT_EQ(a.format, Bildformat::nv12);
  EXPECT_TRUE(aufnahme_->video);
  EXPECT_TRUE(aufnahme_->laeuft);

  ASSERT_TRUE(aufnahme_->starten(bildschirm(7), 1920, 60, false));
  EXPECT_EQ(quelle_->auftraege()[1].format, Bildformat::bgra);
  EXPECT_EQ(quelle_->auftraege()[1].bildrate, 30);
  EXPECT_FALSE(aufnahme_->video);
}

TEST_F(AufnahmeMitQuelle, FailedStartsAreLoggedAndLeaveItStopped) {
  EXPECT_FALSE(aufnahme_->starten({42, 0, 0, 100, 100, false, "weg"}, 1920, 30, false));
  quelle_->scheitern(Bildquelle::Stufe::ausgabe, {"Umrechnung der Bilder nicht möglich", 5});
  EXPECT_FALSE(aufnahme_->starten(bildschirm(7), 1920, 30, false));
  quelle_->scheitern(Bildquelle::Stufe::aufnahme, {"BadMatch", 8});
  EXPECT_FALSE(aufnahme_->starten(bildschirm(7), 1920, 30, false));
  EXPECT_FALSE(aufnahme_->laeuft);
  const auto text = protokoll();
  EXPECT_NE(text.find("  Fehler ScreenCaptureKit: Aufnahme startet nicht (Bildschirm nicht vorhanden [2])\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  Fehler ScreenCaptureKit: Ausgabe nicht möglich (Umrechnung der Bilder nicht möglich)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  Fehler ScreenCaptureKit: Aufnahme startet nicht (BadMatch [8])\n"), std::string::npos) << text;
}

TEST_F(AufnahmeMitQuelle, NewerFrameReplacesAnUntakenOne) {
  ASSERT_TRUE(aufnahme_->starten(bildschirm(9), 1280, 30, true));
  auto erstes = bild(Bildformat::nv12, 1280, 1024, 16);
  auto zweites = bild(Bildformat::nv12, 1280, 1024, 16);
  liefern(erstes);
  {
    std::scoped_lock lock(aufnahme_->sperre);
    EXPECT_TRUE(aufnahme_->neu);
    EXPECT_EQ(aufnahme_->puffer, erstes);
    EXPECT_EQ(aufnahme_->ueberholt, 0);
  }
  liefern(zweites);
  {
    std::scoped_lock lock(aufnahme_->sperre);
    EXPECT_EQ(aufnahme_->puffer, zweites);
    EXPECT_EQ(aufnahme_->ueberholt, 1);
    // The send loop takes it; the slot keeps it for a repeat.
    aufnahme_->neu = false;
  }
  auto drittes = bild(Bildformat::nv12, 1280, 1024, 16);
  liefern(drittes);
  std::scoped_lock lock(aufnahme_->sperre);
  EXPECT_EQ(aufnahme_->ueberholt, 1) << "a taken frame is not counted as replaced";
  EXPECT_EQ(aufnahme_->puffer, drittes);
}

TEST_F(AufnahmeMitQuelle, PictureModeEncodesEachFrameAsJpeg) {
  aufnahme_->guete = 0.9;
  ASSERT_TRUE(aufnahme_->starten(bildschirm(9), 64, 30, false));
  auto b = bild(Bildformat::bgra, 64, 52);
  for (int y = 0; y < 52; ++y) {
    for (int x = 0; x < 64; ++x) {
      std::uint8_t* p = b->ebene[0] + y * b->zeilenlaenge[0] + x * 4;
      // Left half orange, right half teal.
      p[0] = x < 32 ? 0x20 : 0x90;
      p[1] = x < 32 ? 0x80 : 0x80;
      p[2] = x < 32 ? 0xf0 : 0x10;
    }
  }
  liefern(b);
  std::shared_ptr<const Bytes> jpeg;
  {
    std::scoped_lock lock(aufnahme_->sperre);
    ASSERT_TRUE(aufnahme_->neu);
    EXPECT_EQ(aufnahme_->puffer, nullptr);
    jpeg = aufnahme_->jpeg;
  }
  ASSERT_TRUE(jpeg);
  tjhandle h = tjInitDecompress();
  int breite = 0, hoehe = 0, unterabtastung = 0, farbraum = 0;
  ASSERT_EQ(tjDecompressHeader3(h, jpeg->data(), jpeg->size(), &breite, &hoehe, &unterabtastung, &farbraum), 0);
  EXPECT_EQ(breite, 64);
  EXPECT_EQ(hoehe, 52);
  std::vector<std::uint8_t> rgb(64 * 52 * 3);
  ASSERT_EQ(tjDecompress2(h, jpeg->data(), jpeg->size(), rgb.data(), 64, 0, 52, TJPF_RGB, 0), 0);
  tjDestroy(h);
  auto pixel = [&](int x, int y) { return &rgb[static_cast<std::size_t>((y * 64 + x) * 3)]; };
  EXPECT_NEAR(pixel(10, 20)[0], 0xf0, 6);
  EXPECT_NEAR(pixel(10, 20)[1], 0x80, 6);
  EXPECT_NEAR(pixel(10, 20)[2], 0x20, 6);
  EXPECT_NEAR(pixel(50, 30)[0], 0x10, 6);
  EXPECT_NEAR(pixel(50, 30)[2], 0x90, 6);
}

TEST_F(AufnahmeMitQuelle, VerdictComesAfterSixCountedFrames) {
  struct Fall {
    const char* name;
    int hellAn;  // which of the six frames is bright, -1 for none
    bool schwarz;
  };
  for (const Fall f : {Fall{"all black", -1, true}, Fall{"one bright", 3, false}, Fall{"the last bright", 5, false}}) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(aufnahme_->starten(bildschirm(9), 64, 30, true));
    // A frame without pixels is delivered but not counted.
    auto ohneDaten = std::make_shared<Bild>();
    ohneDaten->format = Bildformat::nv12;
    liefern(ohneDaten);
    {
      std::scoped_lock lock(aufnahme_->sperre);
      EXPECT_TRUE(aufnahme_->neu);
      EXPECT_EQ(aufnahme_->geprueft, 0);
    }
    for (int i = 0; i < 6; ++i) {
      {
        std::scoped_lock lock(aufnahme_->sperre);
        EXPECT_EQ(aufnahme_->schwarz, std::nullopt) << "before frame " << i;
      }
      liefern(bild(Bildformat::nv12, 64, 48, i == f.hellAn ? 200 : 16));
    }
    std::scoped_lock lock(aufnahme_->sperre);
    EXPECT_EQ(aufnahme_->geprueft, 6);
    EXPECT_EQ(aufnahme_->schwarz, std::optional<bool>(f.schwarz));
  }
}

TEST_F(AufnahmeMitQuelle, RaisedCounterEndsTheCheck) {
  ASSERT_TRUE(aufnahme_->starten(bildschirm(9), 64, 30, true));
  for (int i = 0; i < 6; ++i) liefern(bild(Bildformat::nv12, 64, 48, 16));
  {
    // What the send loop does once it has read the verdict.
    std::scoped_lock lock(aufnahme_->sperre);
    ASSERT_EQ(aufnahme_->schwarz, std::optional<bool>(true));
    aufnahme_->geprueft = (std::int64_t{1} << 62) - 1;
    aufnahme_->schwarz.reset();
  }
  for (int i = 0; i < 8; ++i) liefern(bild(Bildformat::nv12, 64, 48, 16));
  std::scoped_lock lock(aufnahme_->sperre);
  EXPECT_EQ(aufnahme_->schwarz, std::nullopt);
  EXPECT_EQ(aufnahme_->geprueft, (std::int64_t{1} << 62) - 1);
  EXPECT_EQ(aufnahme_->schwarzZahl, 6);
}

TEST_F(AufnahmeMitQuelle, RestartEmptiesTheSlotAndDropsFramesOfTheOldStart) {
  ASSERT_TRUE(aufnahme_->starten(bildschirm(9), 64, 30, true));
  for (int i = 0; i < 6; ++i) liefern(bild(Bildformat::nv12, 64, 48, 16));
  ASSERT_TRUE(aufnahme_->starten(bildschirm(7), 64, 30, true));
  EXPECT_EQ(quelle_->auftraege().size(), 2u);
  {
    std::scoped_lock lock(aufnahme_->sperre);
    EXPECT_FALSE(aufnahme_->neu);
    EXPECT_EQ(aufnahme_->puffer, nullptr);
    EXPECT_EQ(aufnahme_->schwarz, std::nullopt);
    EXPECT_EQ(aufnahme_->geprueft, 0);
    EXPECT_EQ(aufnahme_->schwarzZahl, 0);
  }
  // A frame the old stream had on its way arrives late.
  liefern(bild(Bildformat::nv12, 64, 48, 16), 0);
  {
    std::scoped_lock lock(aufnahme_->sperre);
    EXPECT_FALSE(aufnahme_->neu);
    EXPECT_EQ(aufnahme_->puffer, nullptr);
    EXPECT_EQ(aufnahme_->geprueft, 0);
  }
  auto neues = bild(Bildformat::nv12, 64, 48, 16);
  liefern(neues);
  std::scoped_lock lock(aufnahme_->sperre);
  EXPECT_EQ(aufnahme_->puffer, neues);
  EXPECT_EQ(aufnahme_->geprueft, 1);
}

TEST_F(AufnahmeMitQuelle, StopEndsTheStreamAndKeepsTheLastFrame) {
  ASSERT_TRUE(aufnahme_->starten(bildschirm(9), 64, 30, true));
  auto letztes = bild(Bildformat::nv12, 64, 48, 16);
  liefern(letztes);
  aufnahme_->stoppen();
  EXPECT_FALSE(aufnahme_->laeuft);
  EXPECT_FALSE(quelle_->laeuft());
  liefern(bild(Bildformat::nv12, 64, 48, 16));
  std::scoped_lock lock(aufnahme_->sperre);
  EXPECT_EQ(aufnahme_->puffer, letztes);
}

TEST_F(AufnahmeMitQuelle, StreamEndingByItselfClearsTheFlagAndLogs) {
  ASSERT_TRUE(aufnahme_->starten(bildschirm(9), 64, 30, true));
  quelle_->beenden(quellfehler(Quellgrund::bildschirmFehlt));
  EXPECT_FALSE(aufnahme_->laeuft);
  EXPECT_NE(protokoll().find("  Fehler ScreenCaptureKit: Aufnahme beendet (Bildschirm nicht vorhanden [2])\n"),
            std::string::npos);
  // The next start runs again.
  EXPECT_TRUE(aufnahme_->starten(bildschirm(9), 64, 30, true));
  EXPECT_TRUE(aufnahme_->laeuft);
}

TEST_F(AufnahmeMitQuelle, WaitEndsWithANewFrameOrWhenItsTimeIsUp) {
  using namespace std::chrono_literals;
  TestZeit zeit;
  ASSERT_TRUE(aufnahme_->starten(bildschirm(9), 64, 30, true));
  const auto wartet = [&] {
    for (int i = 0; i < 2000 && zeit.uhr().ausstehend() == 0; ++i) std::this_thread::sleep_for(5ms);
    return zeit.uhr().ausstehend() == 1;
  };

  // A frame put into the slot ends the wait; the clock has not moved.
  auto warten = std::async(std::launch::async, [&] { aufnahme_->warten(1s); });
  ASSERT_TRUE(wartet());
  liefern(bild(Bildformat::nv12, 64, 48, 16));
  ASSERT_EQ(warten.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(zeit.uhr().ausstehend(), 0u) << "the clock's wake-up is cancelled";

  // A frame not yet taken: no wait at all.
  warten = std::async(std::launch::async, [&] { aufnahme_->warten(1s); });
  ASSERT_EQ(warten.wait_for(10s), std::future_status::ready);

  // Nothing new: the wait lasts until the clock has passed its time.
  {
    std::scoped_lock lock(aufnahme_->sperre);
    aufnahme_->neu = false;
  }
  warten = std::async(std::launch::async, [&] { aufnahme_->warten(1s); });
  ASSERT_TRUE(wartet());
  zeit.uhr().vorstellen(999ms);
  EXPECT_EQ(warten.wait_for(20ms), std::future_status::timeout);
  zeit.uhr().vorstellen(1ms);
  EXPECT_EQ(warten.wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace vyn
