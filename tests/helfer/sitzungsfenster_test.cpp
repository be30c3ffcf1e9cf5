// The viewer window's life without a display: the web view is the test double, the host is the other
// end of an in-memory peer connection, and the main loop and clock are the test's.
#include "sitzungsfenster_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "basis/schlange.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

TEST_F(SitzungsfensterTest, CreationBuildsThePageWithSteeringOnAndTheFirstDisplay) {
  auto f = oeffnen();
  auto& v = ansichten->letzte();
  EXPECT_EQ(v.aufbau.titel, "VYN Remote macOS – Anna's <b>Mac</b>");
  EXPECT_EQ(v.aufbau.breite, 1400);
  EXPECT_EQ(v.aufbau.hoehe, 900);
  EXPECT_EQ(v.aufbau.skripteEnde.back(), "window.mac = 1;");
  EXPECT_EQ(v.geladen, std::vector<std::string>{"vyn-remote://app/sitzung.html"});
  EXPECT_EQ(f->einst()["monitor"], 0);
  EXPECT_EQ(f->einst()["steuern"], true);
  EXPECT_EQ(f->einst()["qualitaet"], "hoch");
  EXPECT_FALSE(v.istSichtbar);
  // Key combinations go to the page while steering is on and the host is another computer.
  ASSERT_TRUE(v.kuerzel);
  EXPECT_TRUE(v.kuerzel());
}

TEST_F(SitzungsfensterTest, ReadyGetsTheStartObject) {
  struct Fall {
    json cmdAlsStrg;
    bool erwartet;
  };
  for (const auto& fall : {Fall{nullptr, true}, Fall{false, false}, Fall{"nein", true}}) {
    daten.setzen("cmdAlsStrg", fall.cmdAlsStrg);
    oeffnen();
    ansichten->letzte().posten(R"({"m":"bereit","r":7})");
    const auto start = antwort(7);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->size(), 14u) << *start;
    EXPECT_EQ((*start)["design"], "hell");
    EXPECT_EQ((*start)["sprache"], daten.text("sprache", "de"));
    EXPECT_EQ((*start)["name"], "Anna's <b>Mac</b>");
    EXPECT_EQ((*start)["rechner"], "Anna's <b>Mac</b>");
    EXPECT_EQ((*start)["id"], "123456789");
    EXPECT_EQ((*start)["benutzer"], "anna");
    EXPECT_EQ((*start)["typ"], "mac");
    EXPECT_EQ((*start)["monitore"].size(), 1u);
    EXPECT_EQ((*start)["einst"]["monitor"], 0);
    EXPECT_EQ((*start)["vollbild"], false);
    EXPECT_EQ((*start)["selbst"], false);
    EXPECT_EQ((*start)["mac"], true);
    EXPECT_EQ((*start)["cmdAlsStrg"], fall.erwartet) << fall.cmdAlsStrg;
    EXPECT_TRUE((*start)["version"].is_string());
    WebFenster::alle().back()->entfernen();
  }
}

TEST_F(SitzungsfensterTest, ShowingLogsAndSendsTheSettingsAndAChangeIsStoredWithoutDisplayOrSteering) {
  auto f = oeffnen();
  f->zeigen();
  EXPECT_TRUE(ansichten->letzte().istSichtbar);
  EXPECT_NE(protokoll().find("Sitzung beginnt mit Anna's <b>Mac</b> (123456789, mac) über Heimnetz 192.168.1.20"),
            std::string::npos);
  auto nachricht = amHost();
  ASSERT_TRUE(nachricht);
  EXPECT_EQ(nachricht->art, NachrichtenArt::helferEinstellungen);
  auto einst = json::parse(alsText(nachricht->inhalt));
  EXPECT_EQ(einst["qualitaet"], "hoch");
  EXPECT_EQ(einst["monitor"], 0);
  EXPECT_EQ(einst["design"], "hell");

  ansichten->letzte().posten(R"({"m":"einstellungen","p":{"qualitaet":"schnell","fps":null,"monitor":1},"r":2})");
  nachricht = amHost();
  ASSERT_TRUE(nachricht);
  EXPECT_EQ(nachricht->art, NachrichtenArt::helferEinstellungen);
  einst = json::parse(alsText(nachricht->inhalt));
  EXPECT_EQ(einst["qualitaet"], "schnell");
  EXPECT_EQ(einst["fps"], 20);
  EXPECT_EQ(einst["monitor"], 1);
  EXPECT_EQ(antwort(2), f->einst());
  EXPECT_EQ(daten.sitzung(), (json{{"qualitaet", "schnell"}, {"fps", 20}, {"anpassen", "einpassen"},
                                   {"zwischenablage", false}, {"chatOffen", false}}));

  // Commands of later paths are answered with null.
  ansichten->letzte().posten(R"({"m":"maus","p":{"x":1},"r":3})");
  EXPECT_EQ(antwort(3), json(nullptr));
}

TEST_F(SitzungsfensterTest, ClosingWhileConnectedAsksThePageThenEndsOnce) {
  auto f = oeffnen();
  f->zeigen();
  ASSERT_TRUE(amHost());  // the settings
  auto& v = ansichten->letzte();
  v.ziel()->schliessenAngefragt();
  EXPECT_EQ(v.skripte.back(), Sitzungsfenster::trennSkript);
  EXPECT_FALSE(WebFenster::alle().empty());
  EXPECT_EQ(geschlossen, 0);

  // The page's disconnect button sends "zu"; a second "zu" changes nothing.
  v.posten(R"({"m":"zu","r":1})");
  v.posten(R"({"m":"zu","r":2})");
  EXPECT_EQ(antwort(1), json(nullptr));
  EXPECT_TRUE(WebFenster::alle().empty());
  EXPECT_FALSE(v.istSichtbar);
  EXPECT_EQ(geschlossen, 1);
  const auto ende = amHost();
  ASSERT_TRUE(ende);
  EXPECT_EQ(ende->art, NachrichtenArt::sitzungEnde);
  EXPECT_TRUE(leitung.helfer->kanal().offen());
  zeit.vorstellen(Sitzungsfenster::abschiedVerzug);
  Pool::gemeinsam().leeren();
  EXPECT_FALSE(leitung.helfer->kanal().offen());
  EXPECT_FALSE(amHost());
  EXPECT_EQ(anzahl(protokoll(), "Sitzung mit 123456789 beendet nach 0 s"), 1u);
}

TEST_F(SitzungsfensterTest, AfterTheHostEndedThePageShowsTheEndAndClosingEndsAtOnce) {
  std::weak_ptr<Sitzungsfenster> schwach;
  {
    auto f = oeffnen();
    f->zeigen();
    schwach = f;
  }
  ASSERT_TRUE(amHost());
  leitung.host->senden(NachrichtenArt::sitzungEnde);
  ASSERT_TRUE(zeit.schleife().abarbeitenBis([&] {
    for (const auto& e : ereignisse())
      if (e.value("e", "") == "ende") return true;
    return false;
  }));
  EXPECT_FALSE(leitung.helfer->kanal().offen());
  EXPECT_FALSE(WebFenster::alle().empty());
  ansichten->letzte().ziel()->schliessenAngefragt();
  EXPECT_TRUE(WebFenster::alle().empty());
  EXPECT_EQ(geschlossen, 1);
  // The receive thread's last hold goes on the main loop; then the window is gone.
  EXPECT_TRUE(zeit.schleife().abarbeitenBis([&] { return schwach.expired(); }));
}

// The host's picture reaches the page by the scheme, acknowledged first; the tick reports and pings.
TEST_F(SitzungsfensterTest, PicturesReachThePageByTheSchemeAndTheTickReports) {
  auto f = oeffnen();
  f->zeigen();
  ASSERT_EQ(amHost()->art, NachrichtenArt::helferEinstellungen);
  auto& seite = ansichten->letzte();
  const auto wartend = seite.anfragen("vyn-remote://app/bild?n=0");
  zeit.schleife().abarbeiten();
  EXPECT_EQ(wartend->antwortenAnzahl(), 0) << "no picture yet: the request waits";

  const Bytes jpeg = {0xff, 0xd8, 0xff, 0xe0, 1, 2, 3};
  leitung.host->senden(NachrichtenArt::bildJpeg, jpeg);
  const auto quittung = amHost();
  ASSERT_TRUE(quittung);
  EXPECT_EQ(quittung->art, NachrichtenArt::bildQuittung);
  ASSERT_TRUE(zeit.schleife().abarbeitenBis([&] { return wartend->antwortenAnzahl() == 1; }));
  EXPECT_EQ(wartend->status, 200);
  EXPECT_EQ(wartend->feld("X-Nr"), "1");
  EXPECT_EQ(*wartend->daten, jpeg);

  const auto schon = seite.anfragen("vyn-remote://app/bild?n=0");
  const auto fremd = seite.anfragen("vyn-remote://app/vorschau?p=%2Fetc%2Fpasswd");
  ASSERT_TRUE(zeit.schleife().abarbeitenBis([&] { return schon->antwortenAnzahl() == 1 && fremd->antwortenAnzahl() == 1; }));
  EXPECT_EQ(schon->feld("X-Nr"), "1");
  EXPECT_EQ(fremd->status, 404);

  zeit.vorstellen(1s);
  bool statistik = false;
  for (const auto& e : ereignisse()) statistik = statistik || (e.value("e", "") == "statistik" && e["d"]["fps"] == 1);
  EXPECT_TRUE(statistik);
  const auto ping = amHost();
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->art, NachrichtenArt::laufzeitPing);
  EXPECT_EQ(ping->inhalt.size(), 8u);
}

TEST_F(SitzungsfensterTest, FullScreenHalfASecondAfterShowingUnlessClosedBefore) {
  daten.setzen("sitzungVollbild", true);
  auto f = oeffnen();
  f->zeigen();
  auto& v = ansichten->letzte();
  zeit.vorstellen(400ms);
  EXPECT_FALSE(v.istVollbild);
  zeit.vorstellen(100ms);
  EXPECT_TRUE(v.istVollbild);
  // Ending leaves full screen before the window goes.
  v.posten(R"({"m":"zu"})");
  EXPECT_FALSE(v.istVollbild);

  test::Leitung zweite(false);
  auto g = oeffnen(zweite.helfer);
  g->zeigen();
  auto& w = ansichten->letzte();
  w.posten(R"({"m":"zu"})");
  zeit.vorstellen(1s);
  EXPECT_FALSE(w.istVollbild);
  // The second connection is let go at the end of this case: its window must be gone by then.
  Pool::gemeinsam().leeren();
  std::weak_ptr<Sitzungsfenster> zweitesFenster = g;
  g.reset();
  EXPECT_TRUE(zeit.schleife().abarbeitenBis([&] { return zweitesFenster.expired(); }));
}

TEST(Sitzungsfenster, SelbstNeedsTheSameComputerInAnyCaseAndTheSameUser) {
  struct Fall {
    const char* name;
    const char* benutzer;
    bool erwartet;
  };
  const Fall faelle[] = {
      {"Buero", "anna", true},         {"BÜRO", "anna", false},  {"bUERO", "Anna Beispiel", true},
      {"Buero", "Anna", false},        {"Buero2", "anna", false}, {"Buero", "", false},
  };
  for (const auto& fall : faelle) {
    HelferErgebnis info;
    info.name = fall.name;
    info.benutzer = fall.benutzer;
    EXPECT_EQ(Sitzungsfenster::selbst(info, "Buero", "anna", "Anna Beispiel"), fall.erwartet)
        << fall.name << " " << fall.benutzer;
  }
  HelferErgebnis info;
  info.name = "\u00dcbung";
  info.benutzer = "anna";
  EXPECT_TRUE(Sitzungsfenster::selbst(info, "\u00fcBUNG", "anna", ""));
}

}  // namespace
}  // namespace vyn
