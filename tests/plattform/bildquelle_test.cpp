#include "plattform/bildquelle.h"

#include <gtest/gtest.h>

#include <cstring>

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

TEST(Bildwandler, RefusesEmptySizes) {
  EXPECT_EQ(Bildwandler::erstellen(0, 10, Bildformat::nv12, 10, 10), nullptr);
  EXPECT_EQ(Bildwandler::erstellen(10, 10, Bildformat::bgra, 10, 0), nullptr);
}

}  // namespace
}  // namespace vyn
