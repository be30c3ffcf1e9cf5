// The theme table, reading colour texts and the theme in force.
#include "basis/design.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vyn {
namespace {

Farbe rgb(std::uint32_t wert) { return Farbe::ausWert(wert); }

TEST(DesignTest, ReadsColourTextsByHandNotLikeStrtoul) {
  struct Fall {
    const char* text;
    std::uint32_t wert;
  };
  const std::vector<Fall> faelle = {
      {"#abc", 0xaabbcc},      {"abc", 0xaabbcc},        {"#000", 0x000000},     {"#fff", 0xffffff},
      {"##fff", 0xffffff},     {"#fff#", 0xffffff},      {"#12345", 0x012345},   {"#11223344", 0x223344},
      {"#ABCDEF", 0xabcdef},   {"", 0},                  {"#", 0},               {"g12", 0},
      {"0x12", 0},             {" fff", 0},              {"+fff", 0},            {"-1", 0},
      {"fff ", 0},             {"123456789", 0},         {"fffffffff", 0},       {"ffffffff", 0xffffff},
      {"#0c1624", 0x0c1624},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(Design::farbe(f.text), rgb(f.wert)) << '"' << f.text << '"';
  }
}

TEST(DesignTest, TableHasTwelveThemesInPickerOrderWithTheirColours) {
  std::vector<std::string> schluessel;
  for (const auto& d : Design::alle()) schluessel.push_back(d.schluessel);
  EXPECT_EQ(schluessel, (std::vector<std::string>{"vyn", "dunkel", "hell", "oled", "ozean", "wald", "abend", "rubin",
                                                  "sand", "lavendel", "silbermuschel", "kontrast"}));
  const auto& oled = Design::fuer("oled");
  EXPECT_EQ(oled.name, "OLED-Schwarz");
  EXPECT_EQ(oled.nameEn, "OLED black");
  EXPECT_FALSE(oled.hell);
  EXPECT_EQ(oled.flaeche2, rgb(0x0d0d0d));
  EXPECT_EQ(oled.auswahl, rgb(0x0b2533));
  const auto& muschel = Design::fuer("silbermuschel");
  EXPECT_TRUE(muschel.hell);
  EXPECT_EQ(muschel.akzentText, rgb(0xf8f1df));
  EXPECT_EQ(Design::fuer("kontrast").text2, rgb(0xffe500));
  EXPECT_EQ(Design::fuer("sand").akzentText, rgb(0xffffff));
}

TEST(DesignTest, SignalColoursAreFixed) {
  EXPECT_EQ(Farbe::ok, (Farbe{0.2, 0.85, 0.45}));
  EXPECT_EQ(Farbe::gefahr, (Farbe{0.95, 0.35, 0.35}));
  EXPECT_EQ(Farbe::ok.hex(), "#33d973");
  EXPECT_EQ(Farbe::gefahr.hex(), "#f25959");
}

TEST(DesignTest, CurrentThemeFollowsTheKeyAndFallsBackToTheFirst) {
  std::vector<std::string> gemeldet;
  Abo abo = Design::beiWechsel([&](const Design& d) {
    // Receivers see the new theme in force already.
    EXPECT_EQ(&Design::aktuell(), &d);
    gemeldet.push_back(d.schluessel);
  });
  Design::aktuellSetzen("wald");
  EXPECT_EQ(Design::aktuell().schluessel, "wald");
  EXPECT_EQ(Design::aktuell().hg, rgb(0x0d1510));
  Design::aktuellSetzen("nacht");
  EXPECT_EQ(Design::aktuell().schluessel, "vyn");
  Design::aktuellSetzen("");
  EXPECT_EQ(Design::aktuell().schluessel, "vyn");
  abo.beenden();
  Design::aktuellSetzen("hell");
  EXPECT_EQ(gemeldet, (std::vector<std::string>{"wald", "vyn", "vyn"}));
  Design::aktuellSetzen(Design::standard);
}

}  // namespace
}  // namespace vyn
