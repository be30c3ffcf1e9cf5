// The relay's command line: required files, both option forms, ranges, and the accept limit that must
// stay below the helper's own wait.
#include <gtest/gtest.h>

#include "relais/einstellungen.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

std::vector<std::string_view> mitPflicht(std::vector<std::string_view> weitere) {
  std::vector<std::string_view> alle = {"--zertifikat", "z.pem", "--schluessel", "k.pem", "--datenbank", "d.sqlite"};
  alle.insert(alle.end(), weitere.begin(), weitere.end());
  return alle;
}

TEST(RelaisBefehlszeile, Vorgaben) {
  const auto zeile = befehlszeileLesen(mitPflicht({}));
  ASSERT_TRUE(zeile.einstellungen) << zeile.fehler;
  const auto& e = *zeile.einstellungen;
  EXPECT_EQ(e.port, 47820);
  EXPECT_EQ(e.adresse, "0.0.0.0");
  EXPECT_EQ(e.zertifikat, "z.pem");
  EXPECT_EQ(e.schluessel, "k.pem");
  EXPECT_EQ(e.datenbank, "d.sqlite");
  EXPECT_EQ(e.annahme, 20s);
  EXPECT_LT(e.annahme, 25s);
  EXPECT_GT(e.stille, 75s);
}

TEST(RelaisBefehlszeile, WerteInBeidenFormen) {
  const auto zeile = befehlszeileLesen(mitPflicht(
      {"--port=0", "--annahme-ms", "250", "--stille-ms=1500", "--max-rufe", "2", "--max-pro-adresse=3",
       "--adresse", "::"}));
  ASSERT_TRUE(zeile.einstellungen) << zeile.fehler;
  const auto& e = *zeile.einstellungen;
  EXPECT_EQ(e.port, 0);
  EXPECT_EQ(e.annahme, 250ms);
  EXPECT_EQ(e.stille, 1500ms);
  EXPECT_EQ(e.maxRufe, 2u);
  EXPECT_EQ(e.maxProAdresse, 3u);
  EXPECT_EQ(e.adresse, "::");
}

TEST(RelaisBefehlszeile, Fehler) {
  const std::vector<std::vector<std::string_view>> faelle = {
      {"--zertifikat", "z.pem", "--schluessel", "k.pem"},  // no database
      mitPflicht({"--unbekannt", "1"}),
      mitPflicht({"--port"}),
      mitPflicht({"--port", "65536"}),
      mitPflicht({"--port", "-1"}),
      mitPflicht({"--annahme-ms", "25000"}),
      mitPflicht({"--anfang-ms", "0"}),
      mitPflicht({"--stille-ms", "90s"}),
      mitPflicht({"--max-rufe", "0"}),
      mitPflicht({"--datenbank="}),
  };
  for (const auto& fall : faelle) {
    std::string text;
    for (auto a : fall) text += std::string(a) + " ";
    SCOPED_TRACE(text);
    const auto zeile = befehlszeileLesen(fall);
    EXPECT_FALSE(zeile.einstellungen);
    EXPECT_FALSE(zeile.fehler.empty());
  }
}

TEST(RelaisBefehlszeile, Hilfe) {
  const auto zeile = befehlszeileLesen({"--hilfe"});
  EXPECT_TRUE(zeile.hilfe);
  EXPECT_FALSE(zeile.einstellungen);
  EXPECT_NE(befehlszeileHilfe().find("--annahme-ms"), std::string::npos);
}

}  // namespace
}  // namespace vyn
