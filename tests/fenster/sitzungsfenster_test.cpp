// The viewer window's life without a display: the web view is the test double, the host is the other
// end of an in-memory peer connection, and the main loop and clock are the test's.
#include "sitzungsfenster_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <thread>

#include "basis/base64.h"
#include "basis/schlange.h"
#include "plattform/pfade.h"
#include "plattform/test/test_rueckfrage.h"
#include "testordner.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

TEST_F(SitzungsfensterTest, CreationBuildsThePageWithSteeringOnAndTheFirstDisplay) {
  auto f = oeffnen();
  auto& v = ansichten->letzte();
  EXPECT_EQ(v.aufbau.titel, "VYN Remote – Anna's <b>Mac</b>");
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
    EXPECT_EQ(start->size(), 15u) << *start;
    // A view without a picture of its own: the page fetches and shows the pictures.
    EXPECT_EQ((*start)["eigenesBild"], false);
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

using Art = NachrichtenArt;
using Erwartet = std::vector<std::pair<Art, Bytes>>;

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
Bytes tasteAb(int vk) { return {static_cast<std::uint8_t>(vk), 0, 1}; }
Bytes tasteAuf(int vk) { return {static_cast<std::uint8_t>(vk), 0, 0}; }

// Each page command gives exactly these messages at the host, and the reply null. After each case a
// chat line marks the end, so a message too many shows as a wrong marker.
TEST_F(SitzungsfensterTest, PageCommandsBecomeTheirPeerMessages) {
  auto f = oeffnen();
  f->zeigen();
  ASSERT_EQ(amHost()->art, Art::helferEinstellungen);
  struct Fall {
    const char* befehl;
    Erwartet erwartet;
  };
  const Fall faelle[] = {
      {R"({"m":"maus","p":{"x":70000,"y":-5,"a":300,"d":-40000}})",
       {{Art::mausEreignis, {0xff, 0xff, 0, 0, 0xff, 0x00, 0x80}}}},
      // Whole numbers only, 5.0 among them; anything else counts as 0.
      {R"({"m":"maus","p":{"x":12.5,"y":5.0,"a":1}})", {{Art::mausEreignis, {0, 0, 5, 0, 1, 0, 0}}}},
      {R"({"m":"maus","p":{"x":"12","a":true,"d":-120}})", {{Art::mausEreignis, {0, 0, 0, 0, 0, 0x88, 0xff}}}},
      {R"({"m":"maus"})", {{Art::mausEreignis, {0, 0, 0, 0, 0, 0, 0}}}},
      {R"({"m":"taste","p":{"vk":65,"r":true}})", {{Art::tastenEreignis, tasteAb(65)}}},
      {R"({"m":"taste","p":{"vk":65,"r":"ja"}})", {{Art::tastenEreignis, tasteAuf(65)}}},
      {R"({"m":"taste","p":{"vk":65.0,"r":false}})", {{Art::tastenEreignis, tasteAuf(65)}}},
      {R"({"m":"taste","p":{"vk":"65","r":true}})", {}},
      {R"({"m":"taste","p":{"vk":0,"r":true}})", {}},
      {R"({"m":"taste","p":{"vk":300,"r":true}})", {}},
      {R"({"m":"taste","p":{"vk":4294967361,"r":true}})", {}},
      // The host is a Mac: its Command is this side's Control, so the codes stay as they are.
      {R"({"m":"taste","p":{"vk":17,"r":true}})", {{Art::tastenEreignis, tasteAb(17)}}},
      {R"({"m":"taste","p":{"vk":91,"r":false}})", {{Art::tastenEreignis, tasteAuf(91)}}},
      {R"({"m":"kombi","p":{"k":"taskmgr"}})",
       {{Art::tastenEreignis, tasteAb(162)}, {Art::tastenEreignis, tasteAb(160)}, {Art::tastenEreignis, tasteAb(27)},
        {Art::tastenEreignis, tasteAuf(27)}, {Art::tastenEreignis, tasteAuf(160)}, {Art::tastenEreignis, tasteAuf(162)}}},
      {R"({"m":"kombi","p":{"k":"cad"}})",
       {{Art::tastenEreignis, tasteAb(91)}, {Art::tastenEreignis, tasteAb(76)}, {Art::tastenEreignis, tasteAuf(76)},
        {Art::tastenEreignis, tasteAuf(91)}}},
      {R"({"m":"kombi","p":{"k":"strg-alt-entf"}})", {}},
      {R"({"m":"kombi","p":{"k":7}})", {}},
      {R"({"m":"text","p":{"text":"Grüße"}})", {{Art::ablageText, bytes("Grüße")}}},
      {R"({"m":"text","p":{"text":5}})", {{Art::ablageText, {}}}},
      {R"({"m":"app","p":{"was":"neustart"}})", {{Art::appBefehl, bytes("neustart")}}},
      {R"({"m":"chat","p":{"text":"<b>hallo</b>"}})", {{Art::chatText, bytes("<b>hallo</b>")}}},
      {R"({"m":"gastFenster"})", {{Art::gastFensterBefehl, bytes("min")}}},
      {R"({"m":"gastFenster","p":{"w":"vor"}})", {{Art::gastFensterBefehl, bytes("vor")}}},
      {R"({"m":"unbekannt","p":{"x":1}})", {}},
  };
  int r = 100;
  for (const auto& fall : faelle) {
    auto befehl = json::parse(fall.befehl);
    befehl["r"] = ++r;
    ansichten->letzte().posten(befehl.dump());
    EXPECT_EQ(antwort(r), json(nullptr)) << fall.befehl;
    f->eingabe().abwarten();
    ansichten->letzte().posten(R"({"m":"chat","p":{"text":"marke"}})");
    for (const auto& [art, inhalt] : fall.erwartet) {
      const auto n = amHost();
      ASSERT_TRUE(n) << fall.befehl;
      EXPECT_EQ(n->art, art) << fall.befehl;
      EXPECT_EQ(n->inhalt, inhalt) << fall.befehl;
    }
    const auto marke = amHost();
    ASSERT_TRUE(marke);
    EXPECT_EQ(marke->art, Art::chatText) << fall.befehl << ": a message too many";
    EXPECT_EQ(marke->inhalt, bytes("marke")) << fall.befehl;
  }
}

// The view's pointer events reach the host by the page's last report of where the host's display is
// shown, and only while the window's steering is on.
TEST_F(SitzungsfensterTest, PointerEventsOfTheViewGoByThePagesReport) {
  auto f = oeffnen();
  f->zeigen();
  ASSERT_EQ(amHost()->art, Art::helferEinstellungen);
  auto& seite = ansichten->letzte();
  const auto zeiger = [&](ZeigerEreignis::Art art, int knopf = 0) {
    ZeigerEreignis e;
    e.art = art;
    e.x = 110;
    e.y = 95;
    e.knopf = knopf;
    seite.ziel()->zeiger(e);
  };
  const std::string imBild = R"("bild":{"x":10,"y":20,"b":400,"h":300},"flaeche":{"x":0,"y":0,"b":800,"h":600})";
  struct Fall {
    const char* was;
    std::string feld;
    std::vector<Bytes> erwartet;
  };
  const Fall faelle[] = {
      {"a quarter of the picture", "{" + imBild + R"(,"an":true})",
       {{0x00, 0x40, 0x00, 0x40, 0, 0, 0}, {0x00, 0x40, 0x00, 0x40, 1, 0, 0}, {0x00, 0x40, 0x00, 0x40, 2, 0, 0}}},
      {"steering off on the page", "{" + imBild + R"(,"an":false})", {}},
      {"a picture that is no rectangle", R"({"bild":"400x300","flaeche":{"x":0,"y":0,"b":800,"h":600},"an":true})", {}},
      {"a rectangle of texts", R"({"bild":{"x":"10","y":20,"b":"400","h":300},"flaeche":{"b":800,"h":600},"an":true})", {}},
  };
  for (const auto& fall : faelle) {
    seite.posten(R"({"m":"zeigerFeld","p":)" + fall.feld + "}");
    zeiger(ZeigerEreignis::Art::runter, 1);
    zeiger(ZeigerEreignis::Art::hoch, 1);
    f->eingabe().abwarten();
    seite.posten(R"({"m":"chat","p":{"text":"marke"}})");
    for (const auto& inhalt : fall.erwartet) {
      const auto n = amHost();
      ASSERT_TRUE(n) << fall.was;
      EXPECT_EQ(n->art, Art::mausEreignis) << fall.was;
      EXPECT_EQ(n->inhalt, inhalt) << fall.was;
    }
    EXPECT_EQ(amHost()->art, Art::chatText) << fall.was << ": a message too many";
  }

  // The window's own switch counts too, whatever the page said last.
  seite.posten(R"({"m":"zeigerFeld","p":{)" + imBild + R"(,"an":true}})");
  seite.posten(R"({"m":"einstellungen","p":{"steuern":false}})");
  ASSERT_EQ(amHost()->art, Art::helferEinstellungen);
  zeiger(ZeigerEreignis::Art::bewegt);
  f->eingabe().abwarten();
  seite.posten(R"({"m":"chat","p":{"text":"marke"}})");
  EXPECT_EQ(amHost()->art, Art::chatText);
}

TEST_F(SitzungsfensterTest, TheChatPanelsStateIsKept) {
  auto f = oeffnen();
  ansichten->letzte().posten(R"({"m":"chatOffen","p":{"an":true},"r":1})");
  EXPECT_EQ(antwort(1), json(nullptr));
  EXPECT_EQ(daten.sitzung()["chatOffen"], true);
  ansichten->letzte().posten(R"({"m":"chatOffen","p":{"an":"ja"},"r":2})");
  EXPECT_EQ(daten.sitzung()["chatOffen"], false);
  EXPECT_EQ(f->einst()["chatOffen"], false);
}

// Losing the focus, a page that starts again or a page whose process ended lets go of what the page
// sent down and not up.
TEST_F(SitzungsfensterTest, FocusLossAndAReloadedPageReleaseWhatIsHeld) {
  auto f = oeffnen();
  f->zeigen();
  ASSERT_EQ(amHost()->art, Art::helferEinstellungen);
  auto& seite = ansichten->letzte();
  seite.posten(R"({"m":"taste","p":{"vk":16,"r":true}})");
  seite.posten(R"({"m":"maus","p":{"x":1000,"y":2000,"a":0}})");
  seite.posten(R"({"m":"maus","p":{"x":1000,"y":2000,"a":1}})");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(amHost());

  seite.ziel()->fokusVerloren();
  const std::pair<Art, Bytes> erwartet[] = {{Art::mausEreignis, {0xe8, 0x03, 0xd0, 0x07, 2, 0, 0}},
                                            {Art::tastenEreignis, tasteAuf(16)}};
  for (const auto& [art, inhalt] : erwartet) {
    const auto n = amHost();
    ASSERT_TRUE(n);
    EXPECT_EQ(n->art, art);
    EXPECT_EQ(n->inhalt, inhalt);
  }

  seite.posten(R"({"m":"taste","p":{"vk":65,"r":true}})");
  ASSERT_TRUE(amHost());
  seite.posten(R"({"m":"bereit","r":9})");
  ASSERT_TRUE(antwort(9));
  const auto los = amHost();
  ASSERT_TRUE(los);
  EXPECT_EQ(los->inhalt, tasteAuf(65));
  // The page's process ends with a key held.
  seite.posten(R"({"m":"taste","p":{"vk":66,"r":true}})");
  ASSERT_TRUE(amHost());
  seite.ziel()->seitenprozessBeendet();
  const auto weg = amHost();
  ASSERT_TRUE(weg);
  EXPECT_EQ(weg->inhalt, tasteAuf(66));
  // Nothing is held any more.
  seite.ziel()->fokusVerloren();
  f->eingabe().abwarten();
  seite.posten(R"({"m":"chat","p":{"text":"marke"}})");
  EXPECT_EQ(amHost()->art, Art::chatText);
}

TEST(Sitzungsfenster, KeyCodesFollowTheKindOfTheOtherDevice) {
  struct Fall {
    const char* typ;
    std::optional<json> cmdAlsStrg;
    int vk;
    int erwartet;
  };
  const Fall faelle[] = {
      {"mac", std::nullopt, 17, 17},    {"mac", std::nullopt, 91, 91},   {"mac", std::nullopt, 162, 162},
      {"mac", false, 91, 91},           {"windows", std::nullopt, 91, 162}, {"windows", std::nullopt, 92, 163},
      {"windows", std::nullopt, 17, 17}, {"windows", true, 91, 162},    {"windows", json("nein"), 91, 162},
      {"windows", false, 91, 91},       {"linux", false, 92, 92},         {"tv", std::nullopt, 91, 91},
      {"android", true, 92, 92},        {"windows", std::nullopt, 65, 65},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(Sitzungsfenster::tasteUebersetzen(f.vk, f.typ, f.cmdAlsStrg), f.erwartet)
        << f.typ << " " << (f.cmdAlsStrg ? f.cmdAlsStrg->dump() : "-") << " " << f.vk;
  }
}

TEST(Sitzungsfenster, TheCombinationTableHas29NamesAndOnlyThose) {
  int namen = 0;
  for (const char* name : {"cad", "sperren", "win", "alttab", "taskmgr", "desktop", "explorer", "ausfuehren",
                           "einstellungen", "winx", "snip", "druck", "winv", "emoji", "altf4", "mac-cmdtab",
                           "mac-spotlight", "mac-mission", "mac-apps", "mac-schreibtisch", "mac-finder",
                           "mac-beenden", "mac-fenster", "mac-ausblenden", "mac-sofortbeenden",
                           "mac-bildschirmfoto", "mac-ausschnitt", "mac-einstellungen", "mac-sperren"}) {
    namen += Sitzungsfenster::kombiTasten(name).empty() ? 0 : 1;
  }
  EXPECT_EQ(namen, 29);
  const auto liste = [](const char* name) {
    const auto t = Sitzungsfenster::kombiTasten(name);
    return std::vector<int>(t.begin(), t.end());
  };
  EXPECT_EQ(liste("cad"), liste("sperren"));
  EXPECT_EQ(liste("mac-sperren"), (std::vector<int>{91, 162, 81}));
  EXPECT_EQ(liste("mac-finder"), (std::vector<int>{162, 164, 32}));
  EXPECT_EQ(liste("druck"), std::vector<int>{44});
  EXPECT_TRUE(liste("").empty());
  EXPECT_TRUE(liste("Win").empty());
}

// The local time a wall-clock time stands for, in this process's time zone.
Uhr::Wandzeit ortszeit(int jahr, int monat, int tag, int stunde, int minute, int sekunde) {
  std::tm t{};
  t.tm_year = jahr - 1900;
  t.tm_mon = monat - 1;
  t.tm_mday = tag;
  t.tm_hour = stunde;
  t.tm_min = minute;
  t.tm_sec = sekunde;
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

TEST(Sitzungsfenster, ScreenshotNamesNeverHoldAPathOrControlCharacters) {
  const auto zeit = ortszeit(2025, 3, 5, 14, 7, 9);
  EXPECT_EQ(Sitzungsfenster::screenshotName("Büro/PC:2", zeit), "Screenshot Büro_PC_2 2025-03-05 14-07-09.png");
  EXPECT_EQ(Sitzungsfenster::screenshotName(std::string("a\nb\0c\x7f", 6), zeit),
            "Screenshot a_b_c_ 2025-03-05 14-07-09.png");
  EXPECT_EQ(Sitzungsfenster::screenshotName("../..", zeit), "Screenshot .._.. 2025-03-05 14-07-09.png");
}

class AusschnittTest : public SitzungsfensterTest {
 protected:
  AusschnittTest() {
    zeit.uhr().wandzeitSetzen(ortszeit(2025, 3, 5, 14, 7, 9));
    std::filesystem::remove_all(ordner);
  }
  ~AusschnittTest() override { std::filesystem::remove_all(ordner); }

  std::optional<json> ausschnitt(const std::string& aktion, const std::string& png) {
    static int r = 500;
    ansichten->letzte().posten(json{{"m", "ausschnitt"}, {"p", {{"aktion", aktion}, {"png", png}}}, {"r", ++r}}.dump());
    return antwort(r);
  }

  static std::string lesen(const std::filesystem::path& pfad) { return ganzLesen(pfad).value_or("<fehlt>"); }

  std::vector<std::string> dateien() {
    std::vector<std::string> namen;
    std::error_code fehler;
    for (const auto& e : std::filesystem::directory_iterator(ordner, fehler)) namen.push_back(e.path().filename());
    std::sort(namen.begin(), namen.end());
    return namen;
  }

  const std::filesystem::path ordner = Pfade::gemeinsam().dokumente() / "VYN Remote" / "Screenshots";
  const std::string png = "\x89PNG\r\n\x1a\n-bild-";
  const std::string base64 = Base64::kodieren(alsBytes(png));
  std::shared_ptr<TestRueckfrage> rueckfrageTeil = std::make_shared<TestRueckfrage>();
  TestRueckfrage& rueckfrage = *rueckfrageTeil;
  std::shared_ptr<Rueckfrage> alteRueckfrage_ = Ablage<Rueckfrage>::einsetzen(rueckfrageTeil);

 public:
  void TearDown() override { Ablage<Rueckfrage>::einsetzen(alteRueckfrage_); }
};

TEST_F(AusschnittTest, KeptScreenshotsGetTheHostsNameAndTheTimeAndNeverReplaceOneAnother) {
  rechnerName = "Büro/PC:2";
  oeffnen();
  const std::string name = "Screenshot Büro_PC_2 2025-03-05 14-07-09";
  EXPECT_EQ(ausschnitt("ablegen", base64),
            (json{{"pfad", (ordner / (name + ".png")).string()}, {"name", name + ".png"}}));
  EXPECT_EQ(ausschnitt("ablegen", base64),
            (json{{"pfad", (ordner / (name + " (2).png")).string()}, {"name", name + " (2).png"}}));
  EXPECT_EQ(dateien(), (std::vector<std::string>{name + " (2).png", name + ".png"}));
  EXPECT_EQ(lesen(ordner / (name + ".png")), png);

  // A picture that does not decode, or none at all, writes nothing, whatever the action.
  for (const char* aktion : {"ablegen", "speichern", "senden", "anders"}) {
    EXPECT_EQ(ausschnitt(aktion, "kein base64!"), (json{{"fehler", "bild"}})) << aktion;
    EXPECT_EQ(ausschnitt(aktion, ""), (json{{"fehler", "bild"}})) << aktion;
  }
  EXPECT_EQ(ausschnitt("anders", base64), json(nullptr));
  EXPECT_EQ(dateien().size(), 2u);
  EXPECT_TRUE(rueckfrage.waehlen.empty());
}

TEST_F(AusschnittTest, AFolderThatCannotBeWrittenIsReported) {
  oeffnen();
  // A file where the folder should be: nothing can be created below it.
  std::filesystem::create_directories(ordner.parent_path());
  std::ofstream(ordner) << "im Weg";
  EXPECT_EQ(ausschnitt("ablegen", base64), (json{{"fehler", "schreiben"}}));
  std::filesystem::remove(ordner);
}

TEST_F(AusschnittTest, SavingAsksWhereAndWritesOnlyThere) {
  oeffnen();
  const std::string name = "Screenshot Anna's <b>Mac<_b> 2025-03-05 14-07-09.png";
  static int r = 700;
  ansichten->letzte().posten(json{{"m", "ausschnitt"}, {"p", {{"aktion", "speichern"}, {"png", base64}}}, {"r", ++r}}.dump());
  ASSERT_EQ(rueckfrage.waehlen.size(), 1u);
  const auto& panel = rueckfrage.waehlen[0].panel;
  EXPECT_EQ(panel.art, PanelArt::sichern);
  EXPECT_EQ(panel.vorschlag, name);
  EXPECT_EQ(panel.startordner, ordner);
  EXPECT_EQ(panel.endung, ".png");
  EXPECT_TRUE(panel.ueberschreibenFragen);
  ASSERT_EQ(panel.filter.size(), 1u);
  EXPECT_EQ(panel.filter[0].muster, std::vector<std::string>{"*.png"});
  EXPECT_FALSE(antwort(r)) << "the reply waits for the panel";
  EXPECT_TRUE(std::filesystem::is_directory(ordner));

  const auto ziel = test::wurzel() / "anderswo.png";
  std::ofstream(ziel) << "alt";
  rueckfrage.waehle(0, {ziel.string()});
  EXPECT_EQ(antwort(r), (json{{"pfad", ziel.string()}, {"name", "anderswo.png"}}));
  EXPECT_EQ(lesen(ziel), png);
  EXPECT_TRUE(dateien().empty());

  ansichten->letzte().posten(json{{"m", "ausschnitt"}, {"p", {{"aktion", "speichern"}, {"png", base64}}}, {"r", ++r}}.dump());
  rueckfrage.waehle(1, {});
  EXPECT_EQ(antwort(r), json(nullptr));
  std::filesystem::remove(ziel);
}

// Sent, the screenshot travels as a file of the kind "screenshot" and leaves nothing behind here.
TEST_F(AusschnittTest, ASentScreenshotReachesTheHostAndItsTemporaryFolderGoes) {
  const auto tmp = test::wurzel() / "tmp";
  std::filesystem::create_directories(tmp);
  const char* altesTmp = std::getenv("TMPDIR");
  const std::string altesTmpWert = altesTmp ? altesTmp : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  oeffnen();
  EXPECT_EQ(ausschnitt("senden", base64), (json{{"gesendet", true}}));
  if (altesTmp) {
    ::setenv("TMPDIR", altesTmpWert.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }

  const auto kopf = amHost();
  ASSERT_TRUE(kopf);
  ASSERT_EQ(kopf->art, Art::dateiKopf);
  const auto k = json::parse(alsText(kopf->inhalt));
  EXPECT_EQ(k["name"], "Screenshot Anna's <b>Mac<_b> 2025-03-05 14-07-09.png");
  EXPECT_EQ(k["groesse"], png.size());
  EXPECT_EQ(k["art"], "screenshot");
  const auto stueck = amHost();
  ASSERT_TRUE(stueck);
  ASSERT_EQ(stueck->art, Art::dateiStueck);
  EXPECT_EQ(alsText(BytesSicht(stueck->inhalt).subspan(4)), png);
  const auto schluss = amHost();
  ASSERT_TRUE(schluss);
  EXPECT_EQ(schluss->art, Art::dateiSchluss);
  EXPECT_TRUE(zeit.schleife().abarbeitenBis([&] { return std::filesystem::is_empty(tmp); }));
  EXPECT_TRUE(dateien().empty()) << "nothing is kept in the screenshot folder";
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
