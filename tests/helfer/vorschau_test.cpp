#include "helfer/vorschau.h"

#include <gtest/gtest.h>

#include "basis/medien_griffe.h"
#include "basis/schlange.h"
#include "plattform/datei.h"
#include "plattform/test/test_hauptschleife.h"
#include "testordner.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

// A JPEG of the given size, one colour.
Bytes bild(int breite, int hoehe) {
  std::vector<std::uint8_t> bgrx(static_cast<std::size_t>(breite * hoehe * 4), 0x80);
  TjGriff tj(tjInitCompress());
  unsigned char* daten = nullptr;
  unsigned long groesse = 0;
  EXPECT_EQ(tjCompress2(tj.get(), bgrx.data(), breite, breite * 4, hoehe, TJPF_BGRX, &daten, &groesse, TJSAMP_420, 90, 0), 0);
  TjPuffer puffer(daten);
  return Bytes(daten, daten + groesse);
}

std::pair<int, int> groesse(BytesSicht jpeg) {
  TjGriff tj(tjInitDecompress());
  int breite = 0, hoehe = 0, unterabtastung = 0, farbraum = 0;
  if (tjDecompressHeader3(tj.get(), jpeg.data(), jpeg.size(), &breite, &hoehe, &unterabtastung, &farbraum) != 0) return {};
  return {breite, hoehe};
}

TEST(Vorschau, MadeSmallNeverLarger) {
  const struct {
    int breite, hoehe;
    std::pair<int, int> erwartet;
  } faelle[] = {
      {1920, 1080, {400, 225}}, {1080, 1920, {225, 400}}, {2560, 1440, {400, 225}}, {401, 3, {400, 3}},
      {400, 300, {400, 300}},   {300, 200, {300, 200}},   {16, 16, {16, 16}},
  };
  for (const auto& f : faelle) {
    const auto klein = Vorschau::verkleinern(bild(f.breite, f.hoehe), Vorschau::kante, Vorschau::qualitaet);
    ASSERT_TRUE(klein) << f.breite << "x" << f.hoehe;
    EXPECT_EQ(groesse(*klein), f.erwartet) << f.breite << "x" << f.hoehe;
  }
  EXPECT_FALSE(Vorschau::verkleinern(Bytes{0xff, 0xd8, 0xff, 0xe0, 1, 2}, 400, 78));
  EXPECT_FALSE(Vorschau::verkleinern(Bytes{}, 400, 78));
}

// The size in a JPEG's header is the sender's word: past the largest screen the picture is refused
// unread, as reading it would allocate what that size needs, whatever the file holds.
TEST(Vorschau, PicturesLargerThanAnyScreenAreRefused) {
  const auto g = Vorschau::groessteSeite;
  EXPECT_EQ(groesse(*Vorschau::verkleinern(bild(g, 8), Vorschau::kante, Vorschau::qualitaet)), std::make_pair(400, 1));
  EXPECT_FALSE(Vorschau::verkleinern(bild(g + 1, 8), Vorschau::kante, Vorschau::qualitaet));
  EXPECT_FALSE(Vorschau::verkleinern(bild(8, g + 1), Vorschau::kante, Vorschau::qualitaet));
}

// A session of 20 s with a picture every second stores two previews: at once and about 8 s later.
TEST(Vorschau, TwoPerWindowEightSecondsApart) {
  TestZeit zeit;
  const auto ordner = test::wurzel() / "vorschau-test";
  std::filesystem::create_directories(ordner);
  std::vector<std::string> gefragt;
  Vorschau vorschau("123 456 789", [&](const std::string& id) {
    gefragt.push_back(id);
    return ordner / "123456789.jpg";
  });
  std::vector<int> gemerkt;
  for (int sekunde = 0; sekunde < 20; ++sekunde) {
    const int vorher = vorschau.anzahl();
    // Each second's picture has its own width, so the file tells which one was stored last.
    vorschau.merken(std::make_shared<const Bytes>(bild(100 + sekunde, 50)));
    if (vorschau.anzahl() > vorher) gemerkt.push_back(sekunde);
    Pool::gemeinsam().leeren();
    zeit.vorstellen(1s);
  }
  EXPECT_EQ(gemerkt, (std::vector<int>{0, 8}));
  EXPECT_EQ(gefragt.size(), 2u);
  const auto datei = ganzLesen(ordner / "123456789.jpg");
  ASSERT_TRUE(datei);
  EXPECT_EQ(groesse(alsBytes(*datei)), (std::pair{108, 50}));
  // Nothing but the preview is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ordner), std::filesystem::directory_iterator{}), 1);
}

TEST(Vorschau, NoneWithoutAnId) {
  TestZeit zeit;
  for (const char* id : {"", "abc"}) {
    bool gefragt = false;
    Vorschau vorschau(id, [&](const std::string&) {
      gefragt = true;
      return test::wurzel() / "nie.jpg";
    });
    vorschau.merken(std::make_shared<const Bytes>(bild(32, 32)));
    EXPECT_EQ(vorschau.anzahl(), 0) << id;
    EXPECT_FALSE(gefragt) << id;
  }
}

}  // namespace
}  // namespace vyn
