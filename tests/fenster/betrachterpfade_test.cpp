#include "fenster/betrachterpfade.h"

#include <gtest/gtest.h>

#include <fstream>

#include "plattform/pfade.h"
#include "plattform/test/test_hauptschleife.h"
#include "testordner.h"

namespace vyn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string prozent(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string aus;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
      aus += static_cast<char>(c);
    } else {
      aus += '%';
      aus += hex[c >> 4];
      aus += hex[c & 15];
    }
  }
  return aus;
}

TEST(Betrachterpfade, PicturesAnswerWithTheirNumber) {
  const auto bild = std::make_shared<const Bytes>(Bytes{0xff, 0xd8, 0xff});
  const auto a = Betrachterpfade::bildAntwort({200, bild, 12});
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.typ, "image/jpeg");
  EXPECT_EQ(a.daten.get(), bild.get()) << "the picture's own buffer";
  EXPECT_EQ(a.kopf, (std::map<std::string, std::string>{{"X-Nr", "12"}}));
  for (int status : {204, 410}) {
    const auto leer = Betrachterpfade::bildAntwort({status, nullptr, 0});
    EXPECT_EQ(leer.status, status);
    EXPECT_EQ(leer.typ, "text/plain");
    EXPECT_EQ(leer.groesse(), 0u);
    EXPECT_TRUE(leer.kopf.empty());
  }
}

TEST(Betrachterpfade, OnlyTheTwoPathsAreTheWindows) {
  TestZeit zeit;
  Daten daten;
  auto fach = Bildfach::erstellen([] { return false; });
  fach->veroeffentlichen(std::make_shared<const Bytes>(Bytes{1, 2, 3}), Bildfach::Herkunft::jpegNachricht);
  std::vector<WebAntwort> antworten;
  const auto antwort = [&](WebAntwort a) { antworten.push_back(std::move(a)); };
  EXPECT_FALSE(Betrachterpfade::beantworten(*fach, daten, "sitzung.html", "", antwort));
  EXPECT_FALSE(Betrachterpfade::beantworten(*fach, daten, "bild/x", "", antwort));
  EXPECT_TRUE(antworten.empty());
  EXPECT_TRUE(Betrachterpfade::beantworten(*fach, daten, "bild", "n=0", antwort));
  EXPECT_TRUE(Betrachterpfade::beantworten(*fach, daten, "bild", "n=1", antwort));
  EXPECT_TRUE(Betrachterpfade::beantworten(*fach, daten, "vorschau", "p=/etc/passwd", antwort));
  ASSERT_EQ(antworten.size(), 3u);
  EXPECT_EQ(antworten[0].status, 200);
  EXPECT_EQ(antworten[0].kopf.at("X-Nr"), "1");
  EXPECT_EQ(antworten[1].status, 410) << "closed and nothing newer";
  EXPECT_EQ(antworten[2].status, 404);
}

TEST(Betrachterpfade, LocalPicturesOnlyFromTheTwoFolders) {
  Daten daten;
  const fs::path screenshots = Daten::screenshotOrdner();
  const fs::path downloads = Pfade::gemeinsam().downloads();
  const fs::path empfang = downloads / "Empfang";
  test::dateiSchreiben(screenshots / "a.png", "PNG");
  test::dateiSchreiben(screenshots / "b.PNG", "PNG2");
  test::dateiSchreiben(screenshots / "c.txt", "text");
  test::dateiSchreiben(downloads / "VYN Remote2" / "d.png", "nebenan");
  test::dateiSchreiben(empfang / "e.jpg", "JPG");
  daten.setzen("dateiOrdner", (empfang.string() + "/"));

  struct Fall {
    const char* name;
    std::string p;
    int status;
    std::string typ;
  };
  const Fall faelle[] = {
      {"a screenshot", (screenshots / "a.png").string(), 200, "image/png"},
      {"an upper-case extension", (screenshots / "b.PNG").string(), 200, "image/png"},
      {"a text file", (screenshots / "c.txt").string(), 404, ""},
      {"a missing file", (screenshots / "x.png").string(), 404, ""},
      {"out through ..", (screenshots / ".." / ".." / "VYN Remote2" / "d.png").string(), 404, ""},
      {"a sibling folder with the same start", (downloads / "VYN Remote2" / "d.png").string(), 404, ""},
      {"the receive folder set with a trailing /", (empfang / "e.jpg").string(), 200, "image/jpeg"},
      {"no path", "", 404, ""},
  };
  for (const auto& f : faelle) {
    const auto a = Betrachterpfade::vorschau(daten, "p=" + prozent(f.p));
    EXPECT_EQ(a.status, f.status) << f.name;
    EXPECT_EQ(a.status == 200 ? a.typ : "", f.typ) << f.name;
  }
  // The query is read as the page sends it: percent-decoded, the first "p" only.
  EXPECT_EQ(Betrachterpfade::vorschau(daten, "p=" + prozent((screenshots / "a.png").string()) + "&p=/x").status, 200);
  EXPECT_EQ(Betrachterpfade::vorschau(daten, "x=1").status, 404);
  EXPECT_EQ(Betrachterpfade::vorschauOrdner(daten),
            (std::vector<fs::path>{screenshots, empfang}));
}

}  // namespace
}  // namespace vyn
