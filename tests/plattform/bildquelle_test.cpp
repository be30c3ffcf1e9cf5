#include "plattform/bildquelle.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "plattform/linux/bildwandler.h"

namespace vyn {
namespace {

TEST(Bildvorrat, HandsOutAFrameAgainOnlyWhenNobodyHoldsIt) {
  Bildvorrat vorrat(Bildformat::bgra, 8, 4, 2);
  auto a = vorrat.nehmen();
  auto b = vorrat.nehmen();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->ebene[0], b->ebene[0]);
  EXPECT_EQ(vorrat.nehmen(), nullptr) << "a third frame while both are held";

  // A reader's copy keeps the frame from being reused after the producer dropped it.
  std::shared_ptr<const Bild> leser = a;
  auto* pixel = a->ebene[0];
  a.reset();
  EXPECT_EQ(vorrat.nehmen(), nullptr);
  leser.reset();
  auto wieder = vorrat.nehmen();
  ASSERT_TRUE(wieder);
  EXPECT_EQ(wieder->ebene[0], pixel);
}

TEST(Bildvorrat, FrameOutlivesItsPool) {
  std::shared_ptr<Bild> bild;
  {
    Bildvorrat vorrat(Bildformat::nv12, 33, 17, 1);
    bild = vorrat.nehmen();
  }
  ASSERT_TRUE(bild);
  // Luma rows, then chroma rows at half height rounded up, each row at least as wide as the frame.
  EXPECT_GE(bild->zeilenlaenge[0], 33);
  EXPECT_GE(bild->zeilenlaenge[1], 34);
  EXPECT_EQ(bild->ebene[1], bild->ebene[0] + bild->zeilenlaenge[0] * 17);
  std::memset(bild->ebene[0], 0x55, static_cast<std::size_t>(bild->zeilenlaenge[0]) * 17);
  std::memset(bild->ebene[1], 0x66, static_cast<std::size_t>(bild->zeilenlaenge[1]) * 9);
  EXPECT_EQ(bild->ebene[1][static_cast<std::size_t>(bild->zeilenlaenge[1]) * 9 - 1], 0x66);
}

std::vector<std::uint8_t> einfarbig(int breite, int hoehe, std::uint32_t rgb) {
  std::vector<std::uint8_t> pixel(static_cast<std::size_t>(breite * hoehe * 4));
  for (std::size_t i = 0; i < pixel.size(); i += 4) {
    pixel[i] = rgb & 0xff;
    pixel[i + 1] = (rgb >> 8) & 0xff;
    pixel[i + 2] = (rgb >> 16) & 0xff;
    pixel[i + 3] = 0;
  }
  return pixel;
}

TEST(Bildwandler, Nv12IsBt709VideoRange) {
  struct Fall {
    std::uint32_t rgb;
    int y, cb, cr;
  };
  // Y = 16 + 219·E'y, Cb/Cr = 128 + 224·(B−E'y)/1.8556 and (R−E'y)/1.5748 with the BT.709 weights.
  const Fall faelle[] = {
      {0xffffff, 235, 128, 128}, {0x000000, 16, 128, 128}, {0xff0000, 63, 102, 240},
      {0x00ff00, 173, 42, 26},   {0x0000ff, 32, 240, 118},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(testing::Message() << std::hex << f.rgb);
    const auto quelle = einfarbig(16, 8, f.rgb);
    auto wandler = Bildwandler::erstellen(16, 8, Bildformat::nv12, 16, 8);
    ASSERT_TRUE(wandler);
    Bildvorrat vorrat(Bildformat::nv12, 16, 8, 1);
    auto bild = vorrat.nehmen();
    wandler->wandeln(quelle.data(), 16 * 4, *bild);
    EXPECT_NEAR(bild->ebene[0][3 * bild->zeilenlaenge[0] + 5], f.y, 1);
    EXPECT_NEAR(bild->ebene[1][2 * bild->zeilenlaenge[1] + 4], f.cb, 1);
    EXPECT_NEAR(bild->ebene[1][2 * bild->zeilenlaenge[1] + 5], f.cr, 1);
  }
}

TEST(Bildwandler, BgraIsCopiedAtTheSameSizeAndScaledOtherwise) {
  // A source with padding at the end of each row, and a left half red, right half blue.
  const int breite = 8;
  const int hoehe = 4;
  const int zeile = breite * 4 + 12;
  std::vector<std::uint8_t> quelle(static_cast<std::size_t>(zeile * hoehe), 0xee);
  for (int y = 0; y < hoehe; ++y) {
    for (int x = 0; x < breite; ++x) {
      std::uint8_t* p = &quelle[static_cast<std::size_t>(y * zeile + x * 4)];
      p[0] = x < breite / 2 ? 0 : 255;
      p[1] = 0;
      p[2] = x < breite / 2 ? 255 : 0;
      p[3] = 0;
    }
  }
  auto gleich = Bildwandler::erstellen(breite, hoehe, Bildformat::bgra, breite, hoehe);
  Bildvorrat vorrat(Bildformat::bgra, breite, hoehe, 1);
  auto kopie = vorrat.nehmen();
  gleich->wandeln(quelle.data(), zeile, *kopie);
  for (int y = 0; y < hoehe; ++y) {
    EXPECT_EQ(std::memcmp(kopie->ebene[0] + y * kopie->zeilenlaenge[0], &quelle[static_cast<std::size_t>(y * zeile)],
                          breite * 4),
              0);
  }

  auto kleiner = Bildwandler::erstellen(breite, hoehe, Bildformat::bgra, 4, 2);
  ASSERT_TRUE(kleiner);
  Bildvorrat klein(Bildformat::bgra, 4, 2, 1);
  auto halb = klein.nehmen();
  kleiner->wandeln(quelle.data(), zeile, *halb);
  const std::uint8_t* links = halb->ebene[0];
  const std::uint8_t* rechts = halb->ebene[0] + 3 * 4;
  EXPECT_NEAR(links[2], 255, 2);
  EXPECT_NEAR(links[0], 0, 2);
  EXPECT_NEAR(rechts[0], 255, 2);
  EXPECT_NEAR(rechts[2], 0, 2);
}

// A BGRA source picture of random pixels with padding at the end of each row.
struct Quelle {
  int breite = 0;
  int hoehe = 0;
  int zeile = 0;
  std::vector<std::uint8_t> pixel;

  Quelle(int b, int h, std::uint32_t saat) : breite(b), hoehe(h), zeile(b * 4 + 8), pixel(static_cast<std::size_t>(zeile * h)) {
    std::mt19937 zufall(saat);
    for (auto& p : pixel) p = static_cast<std::uint8_t>(zufall());
  }
  // New random pixels in a rectangle.
  void aendern(int x, int y, int b, int h, std::uint32_t saat) {
    std::mt19937 zufall(saat);
    for (int j = y; j < y + h; ++j) {
      for (int i = x * 4; i < (x + b) * 4; ++i) pixel[static_cast<std::size_t>(j * zeile + i)] = static_cast<std::uint8_t>(zufall() | 1);
    }
  }
  Aenderungen unterschiedZu(const Quelle& alt) const {
    Aenderungen a(breite, hoehe);
    a.vergleichen(alt.pixel.data(), pixel.data(), zeile);
    return a;
  }
};

// The frame's bytes that carry the picture, plane by plane: NV12 luma rows and half-height chroma rows of
// whole Cb/Cr pairs, or BGRA rows.
testing::AssertionResult gleicheEbenen(const Bild& ist, const Bild& soll) {
  const bool nv12 = soll.format == Bildformat::nv12;
  for (int ebene = 0; ebene < (nv12 ? 2 : 1); ++ebene) {
    const int zeilen = ebene == 0 ? soll.hoehe : (soll.hoehe + 1) / 2;
    const int bytes = !nv12 ? soll.breite * 4 : ebene == 0 ? soll.breite : (soll.breite + 1) / 2 * 2;
    const auto e = static_cast<std::size_t>(ebene);
    for (int y = 0; y < zeilen; ++y) {
      for (int x = 0; x < bytes; ++x) {
        const int a = ist.ebene[e][y * ist.zeilenlaenge[e] + x];
        const int b = soll.ebene[e][y * soll.zeilenlaenge[e] + x];
        if (a != b) {
          return testing::AssertionFailure() << "plane " << ebene << " differs at byte " << x << ", row " << y << ": "
                                             << a << " instead of " << b;
        }
      }
    }
  }
  return testing::AssertionSuccess();
}

// What a converter made fresh for this source gives, whole.
std::shared_ptr<Bild> ganzGewandelt(const Quelle& q, Bildformat format, Bildvorrat& vorrat) {
  auto bild = vorrat.nehmen();
  Bildwandler::erstellen(q.breite, q.hoehe, format, q.breite, q.hoehe)->wandeln(q.pixel.data(), q.zeile, *bild);
  return bild;
}

TEST(Aenderungen, ComparisonWidensEachChangeToWhole2x2Blocks) {
  struct Fall {
    const char* name;
    int x, y, b, h;
    // Span of each pair of rows of a 9 × 7 picture (four pairs, the last a lone row).
    std::array<Aenderungen::Spanne, 4> spannen;
  };
  const Fall faelle[] = {
      {"one pixel at an odd place", 3, 3, 1, 1, {{{}, {2, 4}, {}, {}}}},
      {"even start, odd end", 4, 0, 3, 2, {{{4, 8}, {}, {}, {}}}},
      {"odd rows start and end", 1, 1, 2, 2, {{{0, 4}, {0, 4}, {}, {}}}},
      {"last column of an odd width", 8, 2, 1, 1, {{{}, {8, 9}, {}, {}}}},
      {"lone last row, whole width", 0, 6, 9, 1, {{{}, {}, {}, {0, 9}}}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Quelle alt(9, 7, 1);
    Quelle neu = alt;
    neu.aendern(f.x, f.y, f.b, f.h, 2);
    const auto verglichen = neu.unterschiedZu(alt);
    EXPECT_EQ(verglichen.spannen(), std::vector<Aenderungen::Spanne>(f.spannen.begin(), f.spannen.end()));
    // A rectangle added as such is recorded the same way.
    Aenderungen angesagt(9, 7);
    angesagt.hinzufuegen(f.x, f.y, f.b, f.h);
    EXPECT_EQ(angesagt.spannen(), verglichen.spannen());
  }
  // Two changes in one pair of rows count as the span between them; outside the picture nothing counts.
  Aenderungen a(9, 7);
  a.hinzufuegen(1, 0, 1, 1);
  a.hinzufuegen(6, 1, 1, 1);
  a.hinzufuegen(-5, -5, 5, 5);
  a.hinzufuegen(9, 0, 4, 7);
  EXPECT_EQ(a.spannen()[0], (Aenderungen::Spanne{0, 8}));
  EXPECT_FALSE(a.leer());
  a.leeren();
  EXPECT_TRUE(a.leer());
  Quelle gleich(9, 7, 3);
  EXPECT_FALSE(a.vergleichen(gleich.pixel.data(), gleich.pixel.data(), gleich.zeile));
  EXPECT_TRUE(a.leer());
}

TEST(Bildwandler, ChangedAreaConvertedIntoTheLastFrameEqualsAWholeConversion) {
  struct Fall {
    const char* name;
    int breite, hoehe;
    int x, y, b, h;
  };
  const Fall faelle[] = {
      {"inside, on block borders", 64, 48, 16, 8, 16, 8},
      {"odd start", 64, 48, 17, 9, 10, 6},
      {"odd end", 64, 48, 16, 8, 11, 7},
      {"one pixel at an odd place", 64, 48, 33, 21, 1, 1},
      {"top left corner", 64, 48, 0, 0, 5, 3},
      {"bottom right corner", 64, 48, 59, 45, 5, 3},
      {"odd screen, right and bottom edge", 63, 47, 60, 44, 3, 3},
      {"odd screen, the lone last row", 63, 47, 0, 46, 63, 1},
      {"odd screen, the lone corner pixel", 63, 47, 62, 46, 1, 1},
      {"the whole screen", 63, 47, 0, 0, 63, 47},
  };
  for (const auto format : {Bildformat::nv12, Bildformat::bgra}) {
    for (const auto& f : faelle) {
      SCOPED_TRACE(testing::Message() << f.name << (format == Bildformat::nv12 ? ", NV12" : ", BGRA"));
      Quelle alt(f.breite, f.hoehe, 7);
      Quelle neu = alt;
      neu.aendern(f.x, f.y, f.b, f.h, 8);
      auto wandler = Bildwandler::erstellen(f.breite, f.hoehe, format, f.breite, f.hoehe);
      Bildvorrat vorrat(format, f.breite, f.hoehe, 2);
      auto rahmen = vorrat.nehmen();
      wandler->wandeln(alt.pixel.data(), alt.zeile, *rahmen);
      wandler->wandeln(neu.pixel.data(), neu.zeile, *rahmen, neu.unterschiedZu(alt));
      EXPECT_TRUE(gleicheEbenen(*rahmen, *ganzGewandelt(neu, format, vorrat)));
    }
  }
}

TEST(Bildwandler, OnlyTheChangedBlocksAreWritten) {
  Quelle alt(40, 30, 4);
  Quelle neu = alt;
  neu.aendern(13, 7, 6, 5, 5);
  auto wandler = Bildwandler::erstellen(40, 30, Bildformat::nv12, 40, 30);
  Bildvorrat vorrat(Bildformat::nv12, 40, 30, 1);
  auto rahmen = vorrat.nehmen();
  wandler->wandeln(alt.pixel.data(), alt.zeile, *rahmen);
  // Zeroed after the first conversion: what the second writes shows where it wrote (video range has no 0).
  std::memset(rahmen->ebene[0], 0, static_cast<std::size_t>(rahmen->zeilenlaenge[0]) * 30);
  std::memset(rahmen->ebene[1], 0, static_cast<std::size_t>(rahmen->zeilenlaenge[1]) * 15);
  wandler->wandeln(neu.pixel.data(), neu.zeile, *rahmen, neu.unterschiedZu(alt));
  // Columns 13 to 18 and rows 7 to 11 widen to the blocks of columns 12 to 19 and rows 6 to 11.
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool drin = x >= 12 && x < 20 && y >= 6 && y < 12;
      EXPECT_EQ(rahmen->ebene[0][y * rahmen->zeilenlaenge[0] + x] != 0, drin) << x << ", " << y;
      if (y % 2 == 0) {
        EXPECT_EQ(rahmen->ebene[1][y / 2 * rahmen->zeilenlaenge[1] + x] != 0, drin) << x << ", " << y;
      }
    }
  }
}

TEST(Bildwandler, FramesOfThePoolCatchUpOnEveryChangeSinceTheirLastTurn) {
  constexpr int breite = 50;
  constexpr int hoehe = 31;
  struct Schritt {
    int x, y, b, h;
    // The pool frame it is converted into, and whether the converter is told what changed.
    int rahmen;
    bool mitAenderungen;
  };
  const Schritt schritte[] = {
      {0, 0, 0, 0, 0, false},      {3, 3, 7, 5, 1, true},    {21, 1, 9, 2, 0, true},  {41, 27, 9, 4, 2, true},
      {0, 30, 50, 1, 2, true},     {11, 11, 1, 1, 1, true},  {5, 20, 20, 3, 1, false}, {30, 5, 3, 17, 0, true},
      {49, 0, 1, 31, 2, true},     {17, 17, 2, 2, 0, true},  {1, 1, 1, 1, 1, true},
  };
  for (const auto format : {Bildformat::nv12, Bildformat::bgra}) {
    SCOPED_TRACE(format == Bildformat::nv12 ? "NV12" : "BGRA");
    auto wandler = Bildwandler::erstellen(breite, hoehe, format, breite, hoehe);
    Bildvorrat vorrat(format, breite, hoehe, 3);
    std::array<std::shared_ptr<Bild>, 3> rahmen = {vorrat.nehmen(), vorrat.nehmen(), vorrat.nehmen()};
    Bildvorrat vergleich(format, breite, hoehe, 1);
    Quelle bild(breite, hoehe, 10);
    std::uint32_t saat = 11;
    for (const auto& s : schritte) {
      SCOPED_TRACE(testing::Message() << "step " << (&s - schritte));
      const Quelle vorher = bild;
      bild.aendern(s.x, s.y, s.b, s.h, ++saat);
      Bild& ziel = *rahmen[static_cast<std::size_t>(s.rahmen)];
      if (s.mitAenderungen) {
        wandler->wandeln(bild.pixel.data(), bild.zeile, ziel, bild.unterschiedZu(vorher));
      } else {
        wandler->wandeln(bild.pixel.data(), bild.zeile, ziel);
      }
      ASSERT_TRUE(gleicheEbenen(ziel, *ganzGewandelt(bild, format, vergleich)));
    }
  }
}

TEST(Bildwandler, ScaledFramesAreConvertedWholeWhateverChanged) {
  Quelle alt(64, 48, 20);
  Quelle neu = alt;
  neu.aendern(0, 0, 64, 48, 21);
  Aenderungen wenig(64, 48);
  wenig.hinzufuegen(2, 2, 2, 2);
  auto wandler = Bildwandler::erstellen(64, 48, Bildformat::nv12, 32, 24);
  auto frisch = Bildwandler::erstellen(64, 48, Bildformat::nv12, 32, 24);
  Bildvorrat vorrat(Bildformat::nv12, 32, 24, 2);
  auto rahmen = vorrat.nehmen();
  auto soll = vorrat.nehmen();
  wandler->wandeln(alt.pixel.data(), alt.zeile, *rahmen);
  wandler->wandeln(neu.pixel.data(), neu.zeile, *rahmen, wenig);
  frisch->wandeln(neu.pixel.data(), neu.zeile, *soll);
  EXPECT_TRUE(gleicheEbenen(*rahmen, *soll));
}

TEST(Bildwandler, RefusesEmptySizes) {
  EXPECT_EQ(Bildwandler::erstellen(0, 10, Bildformat::nv12, 10, 10), nullptr);
  EXPECT_EQ(Bildwandler::erstellen(10, 10, Bildformat::bgra, 10, 0), nullptr);
}

}  // namespace
}  // namespace vyn
