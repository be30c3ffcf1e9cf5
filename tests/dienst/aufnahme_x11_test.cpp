// gtest comes before the X headers, whose macros (None, Bool) would break it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <X11/Xutil.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "basis/protokoll.h"
#include "dienst/aufnahme.h"
#include "plattform/datei.h"
#include "plattform/linux/bildwandler.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/linux/x11.h"
#include "x11_hilfen.h"
#include "xvfb.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

// Waits (in real time, generously: the machine may be loaded) until `bedingung` holds.
bool warten(const std::function<bool()>& bedingung, std::chrono::milliseconds grenze = 10s) {
  const auto ende = std::chrono::steady_clock::now() + grenze;
  while (!bedingung()) {
    if (std::chrono::steady_clock::now() > ende) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::string protokoll() {
  Protokoll::leeren();
  return ganzLesen(Protokoll::datei()).value_or("");
}

struct Rgb {
  int r, g, b;
};

// A decoded JPEG picture.
struct Bildpunkte {
  int breite = 0;
  int hoehe = 0;
  std::vector<std::uint8_t> rgb;
  Rgb an(int x, int y) const {
    const auto* p = &rgb[static_cast<std::size_t>((y * breite + x) * 3)];
    return {p[0], p[1], p[2]};
  }
};

Bildpunkte entpacken(const Bytes& jpeg) {
  Bildpunkte b;
  tjhandle h = tjInitDecompress();
  int unterabtastung = 0;
  int farbraum = 0;
  if (tjDecompressHeader3(h, jpeg.data(), jpeg.size(), &b.breite, &b.hoehe, &unterabtastung, &farbraum) == 0) {
    b.rgb.resize(static_cast<std::size_t>(b.breite * b.hoehe * 3));
    tjDecompress2(h, jpeg.data(), jpeg.size(), b.rgb.data(), b.breite, 0, b.hoehe, TJPF_RGB, 0);
  }
  tjDestroy(h);
  return b;
}

MATCHER_P2(Farbe, erwartet, toleranz, "") {
  return std::abs(arg.r - erwartet.r) <= toleranz && std::abs(arg.g - erwartet.g) <= toleranz &&
         std::abs(arg.b - erwartet.b) <= toleranz;
}

std::ostream& operator<<(std::ostream& o, const Rgb& f) { return o << "(" << f.r << ", " << f.g << ", " << f.b << ")"; }

constexpr Rgb rot{255, 0, 0};
constexpr Rgb blau{0, 0, 255};
constexpr Rgb grau{128, 128, 128};
constexpr Rgb weiss{255, 255, 255};

// A private 3000 × 1200 screen split into two monitors: LINKS (1000 × 800 at the origin, grey) and
// RECHTS (2000 × 1200 beside it, primary, blue with a red 200 × 100 rectangle at 600, 300). The
// pointer rests on LINKS. The X11 displays and capture are installed for the test.
class AufnahmeX11 : public testing::Test {
 protected:
  void SetUp() override { einrichten(true); }

  void einrichten(bool geteilterSpeicher) {
    ASSERT_TRUE(xvfb_->laeuft());
    steuerung_ = x11::oeffnen(xvfb_->name());
    ASSERT_TRUE(steuerung_);
    test::monitoreSetzen(d(), {{"LINKS", 0, 0, 1000, 800}, {"RECHTS", 1000, 0, 2000, 1200, true}});
    test::rechteckFuellen(d(), 0, 0, 3000, 1200, 0x000000);
    test::rechteckFuellen(d(), 0, 0, 1000, 800, 0x808080);
    test::rechteckFuellen(d(), 1000, 0, 2000, 1200, 0x0000ff);
    test::rechteckFuellen(d(), 1600, 300, 200, 100, 0xff0000);
    test::mausSetzen(d(), 10, 10);
    alteBildschirme_ = Bildschirme::einsetzen(x11Bildschirme(xvfb_->name()));
    alteQuelle_ = Bildquelle::einsetzen(x11Bildquelle(xvfb_->name(), geteilterSpeicher));
    std::filesystem::remove(Protokoll::datei());
  }

  void TearDown() override {
    aufnahme_.reset();
    Bildschirme::einsetzen(alteBildschirme_);
    Bildquelle::einsetzen(alteQuelle_);
  }

  Display* d() { return steuerung_.get(); }

  Bildschirm monitor(const std::string& name) {
    for (const auto& b : Aufnahme::bildschirme()) {
      if (b.name == name) return b;
    }
    ADD_FAILURE() << "no monitor " << name;
    return {};
  }

  // Waits for a new picture in the slot and takes it, as the send loop does.
  std::optional<Bildpunkte> jpegNehmen() {
    std::shared_ptr<const Bytes> jpeg;
    const bool da = warten([&] {
      std::scoped_lock lock(aufnahme_->sperre);
      if (!aufnahme_->neu) return false;
      aufnahme_->neu = false;
      jpeg = aufnahme_->jpeg;
      return true;
    });
    if (!da || !jpeg) return std::nullopt;
    return entpacken(*jpeg);
  }
  // The second monitor both ways: as JPEG pictures at half size, then as the encoder's NV12 frames.
  void beideWegePruefen();

  std::shared_ptr<const Bild> pufferNehmen() {
    std::shared_ptr<const Bild> puffer;
    warten([&] {
      std::scoped_lock lock(aufnahme_->sperre);
      if (!aufnahme_->neu) return false;
      aufnahme_->neu = false;
      puffer = aufnahme_->puffer;
      return true;
    });
    return puffer;
  }
  bool neu() {
    std::scoped_lock lock(aufnahme_->sperre);
    return aufnahme_->neu;
  }
  std::int64_t geprueft() {
    std::scoped_lock lock(aufnahme_->sperre);
    return aufnahme_->geprueft;
  }

  std::unique_ptr<test::PrivatesXvfb> xvfb_ = std::make_unique<test::PrivatesXvfb>(3000, 1200);
  x11::Anzeige steuerung_;
  std::shared_ptr<Bildschirme> alteBildschirme_;
  std::shared_ptr<Bildquelle> alteQuelle_;
  std::unique_ptr<Aufnahme> aufnahme_ = std::make_unique<Aufnahme>();
};

TEST_F(AufnahmeX11, ListsTheMonitorsPrimaryFirst) {
  const auto liste = Aufnahme::bildschirme();
  ASSERT_EQ(liste.size(), 2u);
  EXPECT_EQ(liste[0].name, "RECHTS");
  EXPECT_TRUE(liste[0].haupt);
  EXPECT_EQ((std::tuple{liste[0].x, liste[0].y, liste[0].breite, liste[0].hoehe}), (std::tuple{1000, 0, 2000, 1200}));
  EXPECT_EQ(liste[1].name, "LINKS");
  EXPECT_EQ((std::tuple{liste[1].x, liste[1].y, liste[1].breite, liste[1].hoehe}), (std::tuple{0, 0, 1000, 800}));
}

// The rectangle on the second monitor, captured at half size: its middle is at (350, 175).
void farbenImJpegPruefen(const Bildpunkte& b) {
  ASSERT_EQ((std::pair{b.breite, b.hoehe}), (std::pair{1000, 600}));
  EXPECT_THAT(b.an(350, 175), Farbe(rot, 24));
  EXPECT_THAT(b.an(100, 100), Farbe(blau, 24));
  EXPECT_THAT(b.an(350, 230), Farbe(blau, 24));
  EXPECT_THAT(b.an(900, 500), Farbe(blau, 24));
}

void farbenImNv12Pruefen(const Bild& b) {
  ASSERT_EQ((std::tuple{b.format, b.breite, b.hoehe}), (std::tuple{Bildformat::nv12, 1000, 600}));
  struct Punkt {
    int x, y;
    int luma, cb, cr;
  };
  // BT.709 video range: red is (63, 102, 240), blue (32, 240, 118).
  for (const auto& p : {Punkt{350, 175, 63, 102, 240}, Punkt{100, 100, 32, 240, 118}, Punkt{900, 500, 32, 240, 118}}) {
    SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
    EXPECT_NEAR(b.ebene[0][p.y * b.zeilenlaenge[0] + p.x], p.luma, 3);
    const std::uint8_t* chroma = b.ebene[1] + (p.y / 2) * b.zeilenlaenge[1] + (p.x / 2) * 2;
    EXPECT_NEAR(chroma[0], p.cb, 3);
    EXPECT_NEAR(chroma[1], p.cr, 3);
  }
}

void AufnahmeX11::beideWegePruefen() {
  ASSERT_TRUE(aufnahme_->starten(monitor("RECHTS"), 1000, 30, false));
  EXPECT_EQ(aufnahme_->groesse, (Aufnahme::Groesse{1000, 600}));
  auto jpeg = jpegNehmen();
  ASSERT_TRUE(jpeg);
  farbenImJpegPruefen(*jpeg);

  ASSERT_TRUE(aufnahme_->starten(monitor("RECHTS"), 1000, 30, true));
  auto puffer = pufferNehmen();
  ASSERT_TRUE(puffer);
  farbenImNv12Pruefen(*puffer);
}

TEST_F(AufnahmeX11, ColourOnTheSecondMonitorArrivesInTheJpegAndTheNv12Frame) {
  beideWegePruefen();
}

class AufnahmeX11OhneShm : public AufnahmeX11 {
 protected:
  void SetUp() override { einrichten(false); }
};

TEST_F(AufnahmeX11OhneShm, PlainImageRequestsGiveTheSamePictures) {
  beideWegePruefen();
}

TEST_F(AufnahmeX11, StillScreenDeliversOneFrameAndEachChangeTheNext) {
  ASSERT_TRUE(aufnahme_->starten(monitor("RECHTS"), 1000, 30, false));
  ASSERT_TRUE(jpegNehmen());
  // Nothing changes: many ticks pass, no frame comes and none is counted by the black check.
  std::this_thread::sleep_for(600ms);
  EXPECT_FALSE(neu());
  EXPECT_EQ(geprueft(), 1);

  // Drawing on the captured monitor delivers the change.
  test::rechteckFuellen(d(), 1100, 100, 100, 100, 0x00ff00);
  auto gruen = jpegNehmen();
  ASSERT_TRUE(gruen);
  EXPECT_THAT(gruen->an(75, 75), Farbe((Rgb{0, 255, 0}), 24));
  EXPECT_EQ(geprueft(), 2);

  // So does a window that an application maps there, and drawing into it.
  const Window fenster = test::fensterZeigen(d(), 2000, 600, 400, 200, 0xffff00);
  auto mitFenster = jpegNehmen();
  ASSERT_TRUE(mitFenster);
  EXPECT_THAT(mitFenster->an(600, 350), Farbe((Rgb{255, 255, 0}), 24));
  GC gc = XCreateGC(d(), fenster, 0, nullptr);
  XSetForeground(d(), gc, 0xff00ff);
  XFillRectangle(d(), fenster, gc, 0, 0, 400, 200);
  XFreeGC(d(), gc);
  XSync(d(), False);
  auto bemalt = jpegNehmen();
  ASSERT_TRUE(bemalt);
  EXPECT_THAT(bemalt->an(600, 350), Farbe((Rgb{255, 0, 255}), 24));

  // The pointer entering the monitor is a change, and so is leaving it.
  test::mausSetzen(d(), 1500, 600);
  ASSERT_TRUE(jpegNehmen());
  test::mausSetzen(d(), 20, 20);
  ASSERT_TRUE(jpegNehmen());

  // Drawing and moving the pointer on the other monitor are not.
  test::rechteckFuellen(d(), 100, 100, 300, 300, 0xffff00);
  test::mausSetzen(d(), 500, 500);
  std::this_thread::sleep_for(600ms);
  EXPECT_FALSE(neu());
}

TEST_F(AufnahmeX11, CursorIsDrawnIntoTheFrameOnly) {
  test::rechteckFuellen(d(), 1000, 0, 2000, 1200, 0xffffff);
  test::mausQuadrat(d(), 16);
  test::mausSetzen(d(), 1400, 400);
  ASSERT_TRUE(aufnahme_->starten(monitor("RECHTS"), 2000, 30, false));
  auto mitMaus = jpegNehmen();
  ASSERT_TRUE(mitMaus);
  ASSERT_EQ(mitMaus->breite, 2000);
  EXPECT_THAT(mitMaus->an(407, 407), Farbe((Rgb{0, 0, 0}), 40));
  EXPECT_THAT(mitMaus->an(395, 395), Farbe(weiss, 24));
  EXPECT_THAT(mitMaus->an(425, 425), Farbe(weiss, 24));

  // Once the pointer has gone, the place is white again: the cursor never stuck to the grab.
  test::mausSetzen(d(), 1800, 900);
  auto danach = jpegNehmen();
  ASSERT_TRUE(danach);
  EXPECT_THAT(danach->an(407, 407), Farbe(weiss, 24));
  EXPECT_THAT(danach->an(807, 907), Farbe((Rgb{0, 0, 0}), 40));
}

// The NV12 frame a whole conversion gives of what the server shows on RECHTS now (the cursor not drawn).
std::shared_ptr<Bild> rechtsGanzGewandelt(Display* d, Bildvorrat& vorrat) {
  XImage* abzug = XGetImage(d, DefaultRootWindow(d), 1000, 0, 2000, 1200, AllPlanes, ZPixmap);
  if (!abzug) return nullptr;
  auto bild = vorrat.nehmen();
  Bildwandler::erstellen(2000, 1200, Bildformat::nv12, 2000, 1200)
      ->wandeln(reinterpret_cast<const std::uint8_t*>(abzug->data), abzug->bytes_per_line, *bild);
  XDestroyImage(abzug);
  return bild;
}

// Whether two NV12 frames of RECHTS are equal byte for byte, but for the 2 × 2 blocks that touch the
// rectangle `frei` (where the cursor is drawn in).
struct Flaeche {
  int x = 0, y = 0, b = 0, h = 0;
  bool beruehrt(int blockX, int blockY) const {
    return blockX + 2 > x && blockX < x + b && blockY + 2 > y && blockY < y + h;
  }
};
bool gleicheNv12(const Bild& a, const Bild& b, Flaeche frei) {
  for (int y = 0; y < a.hoehe; ++y) {
    for (int x = 0; x < a.breite; ++x) {
      if (frei.beruehrt(x / 2 * 2, y / 2 * 2)) continue;
      if (a.ebene[0][y * a.zeilenlaenge[0] + x] != b.ebene[0][y * b.zeilenlaenge[0] + x]) return false;
      if (y % 2 == 0 && a.ebene[1][y / 2 * a.zeilenlaenge[1] + x] != b.ebene[1][y / 2 * b.zeilenlaenge[1] + x]) {
        return false;
      }
    }
  }
  return true;
}

// At the monitor's own size the capture converts only what changed into the frame it fills; after each
// change, at odd places, at the monitor's edges and where the cursor came and went, a frame arrives that
// equals a whole conversion of what the server shows.
TEST_F(AufnahmeX11, FullSizeVideoFramesFollowEveryChangeExactly) {
  test::mausQuadrat(d(), 16);
  ASSERT_TRUE(aufnahme_->starten(monitor("RECHTS"), 2000, 30, true));
  Bildvorrat vorrat(Bildformat::nv12, 2000, 1200, 1);
  struct Schritt {
    const char* name;
    int x, y, b, h;
    std::uint32_t farbe;
    // The pointer afterwards; on LINKS unless told.
    int mausX = 10;
    int mausY = 10;
  };
  const Schritt schritte[] = {
      {"the first frame", 0, 0, 0, 0, 0},
      {"one pixel at an odd place", 1301, 201, 1, 1, 0xffffff},
      {"top left corner", 1000, 0, 3, 3, 0x00ff00},
      {"bottom right corner", 2997, 1197, 3, 3, 0xffff00},
      {"a column across the middle, odd height", 1999, 0, 2, 1199, 0x102030},
      {"the last row", 1000, 1199, 2000, 1, 0xff00ff},
      {"a block at odd corners while the cursor comes in", 1501, 501, 333, 111, 0x808000, 1607, 303},
      {"the cursor moves by an odd step", 0, 0, 0, 0, 0, 1614, 310},
      {"the cursor leaves again", 0, 0, 0, 0, 0},
  };
  for (const auto& s : schritte) {
    SCOPED_TRACE(s.name);
    if (s.b > 0) test::rechteckFuellen(d(), s.x, s.y, s.b, s.h, s.farbe);
    test::mausSetzen(d(), s.mausX, s.mausY);
    const auto soll = rechtsGanzGewandelt(d(), vorrat);
    ASSERT_TRUE(soll);
    const bool mitMaus = s.mausX >= 1000;
    const Flaeche maus = mitMaus ? Flaeche{s.mausX - 1000, s.mausY, 16, 16} : Flaeche{};
    // Frames grabbed before the change may still come: the newest frame must match within the time.
    std::shared_ptr<const Bild> ist;
    const bool gefunden = warten([&] {
      if (auto b = pufferNehmen()) ist = std::move(b);
      if (!ist || !gleicheNv12(*ist, *soll, maus)) return false;
      // Where the cursor is, its black square.
      return !mitMaus || ist->ebene[0][(maus.y + 8) * ist->zeilenlaenge[0] + maus.x + 8] < 20;
    });
    EXPECT_TRUE(gefunden);
  }
}

TEST_F(AufnahmeX11, RestartDeliversOnlyTheNewDisplay) {
  ASSERT_TRUE(aufnahme_->starten(monitor("LINKS"), 1000, 30, false));
  auto links = jpegNehmen();
  ASSERT_TRUE(links);
  EXPECT_EQ(links->hoehe, 800);
  EXPECT_THAT(links->an(500, 400), Farbe(grau, 24));
  // Frames keep coming from LINKS while it restarts.
  test::rechteckFuellen(d(), 0, 0, 1000, 800, 0x909090);
  ASSERT_TRUE(aufnahme_->starten(monitor("RECHTS"), 1000, 30, false));
  auto rechts = jpegNehmen();
  ASSERT_TRUE(rechts);
  farbenImJpegPruefen(*rechts);
}

TEST_F(AufnahmeX11, StillBlackScreenGivesNoVerdictUntilSixFramesWereCounted) {
  test::rechteckFuellen(d(), 1000, 0, 2000, 1200, 0x000000);
  ASSERT_TRUE(aufnahme_->starten(monitor("RECHTS"), 1000, 30, true));
  ASSERT_TRUE(pufferNehmen());
  std::this_thread::sleep_for(600ms);
  {
    std::scoped_lock lock(aufnahme_->sperre);
    EXPECT_EQ(aufnahme_->geprueft, 1);
    EXPECT_EQ(aufnahme_->schwarzZahl, 1);
    EXPECT_EQ(aufnahme_->schwarz, std::nullopt);
  }
  // Five more changes, each still dark enough (luma 23) to count as black.
  for (int i = 1; i < 6; ++i) {
    test::rechteckFuellen(d(), 1000 + 100 * i, 100, 50, 50, 0x080808);
    ASSERT_TRUE(warten([&] { return geprueft() == i + 1; })) << i;
  }
  std::scoped_lock lock(aufnahme_->sperre);
  EXPECT_EQ(aufnahme_->schwarz, std::optional<bool>(true));
}

TEST_F(AufnahmeX11, EndsByItselfWhenTheMonitorGoes) {
  const auto rechts = monitor("RECHTS");
  ASSERT_TRUE(aufnahme_->starten(rechts, 1000, 30, false));
  ASSERT_TRUE(jpegNehmen());
  test::monitoreSetzen(d(), {{"LINKS", 0, 0, 1000, 800}});
  ASSERT_TRUE(warten([&] { return !aufnahme_->laeuft; }));
  const auto text = protokoll();
  EXPECT_NE(text.find("  Fehler ScreenCaptureKit: Aufnahme beendet (Bildschirm nicht vorhanden [2])\n"), std::string::npos)
      << text;
  EXPECT_FALSE(aufnahme_->starten(rechts, 1000, 30, false));
}

TEST_F(AufnahmeX11, EndsByItselfWhenTheServerGoes) {
  ASSERT_TRUE(aufnahme_->starten(monitor("RECHTS"), 1000, 30, true));
  ASSERT_TRUE(pufferNehmen());
  xvfb_.reset();
  ASSERT_TRUE(warten([&] { return !aufnahme_->laeuft; }));
  EXPECT_NE(protokoll().find("  Fehler ScreenCaptureKit: Aufnahme beendet (Verbindung zur Anzeige verloren [7])\n"),
            std::string::npos);
  // The process lives on; a start on the gone display fails.
  EXPECT_FALSE(aufnahme_->starten(Bildschirm{1, 0, 0, 100, 100, true, ""}, 1000, 30, true));
}

}  // namespace
}  // namespace vyn
