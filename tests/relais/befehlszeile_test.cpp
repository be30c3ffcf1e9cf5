// The relay's command line: required files, both option forms, ranges, and the accept limit that must
// stay below the helper's own wait.
#include <gtest/gtest.h>

#include <cstdlib>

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

// English as the README speaks, German where the environment names German; the options' names stay.
TEST(RelaisBefehlszeile, HilfeUndFehlerInDerSpracheDerUmgebung) {
  const auto englisch = befehlszeileHilfe(false);
  EXPECT_TRUE(englisch.starts_with("Usage: vyn-relais --zertifikat FILE")) << englisch;
  EXPECT_NE(englisch.find("  --port N"), std::string::npos);
  EXPECT_NE(englisch.find("TCP port (default 47820; 0 = a free port)"), std::string::npos) << englisch;
  EXPECT_EQ(englisch.find("Vorgabe"), std::string::npos) << englisch;
  const auto deutsch = befehlszeileHilfe(true);
  EXPECT_TRUE(deutsch.starts_with("Aufruf: vyn-relais --zertifikat DATEI")) << deutsch;
  EXPECT_NE(deutsch.find("TCP-Port (Vorgabe 47820; 0 = ein freier Port)"), std::string::npos) << deutsch;
  EXPECT_EQ(deutsch.find("default"), std::string::npos) << deutsch;
  EXPECT_EQ(befehlszeileLesen(mitPflicht({"--port", "x"}), false).fehler, "Invalid value for --port: x");
  EXPECT_EQ(befehlszeileLesen(mitPflicht({"--port", "x"}), true).fehler, "Ungültiger Wert für --port: x");

  // The environment decides by default: a plain C locale reads English, a German one German.
  const auto mit = [](const char* lang) {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) ::unsetenv(name);
    ::setenv("LANG", lang, 1);
    return befehlszeileHilfe();
  };
  const char* vorher = std::getenv("LANG");
  const std::string alt = vorher ? vorher : "";
  EXPECT_EQ(mit("C.UTF-8"), englisch);
  EXPECT_EQ(mit("de_DE.UTF-8"), deutsch);
  ::unsetenv("LANG");
  EXPECT_EQ(befehlszeileHilfe(), englisch);
  if (vorher) ::setenv("LANG", alt.c_str(), 1);
}

}  // namespace
}  // namespace vyn
