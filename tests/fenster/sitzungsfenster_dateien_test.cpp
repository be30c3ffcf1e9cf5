// The viewer's files and folder browser with real files in the test's folders, the host the other end
// of an in-memory connection, the clock and main loop the test's.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "basis/netz.h"
#include "basis/sprache.h"
#include "plattform/test/test_arbeitsplatz.h"
#include "plattform/test/test_rueckfrage.h"
#include "dateigrenze.h"
#include "sitzungsfenster_fixture.h"
#include "testordner.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::namenIn;
using Art = NachrichtenArt;

Bytes jsonBytes(const json& wert) { return alsNutzlast(wert.dump()); }

Bytes stueck(std::int32_t nr, const std::string& inhalt) {
  // Sized at once: appending to four bytes draws g++ 12's false bounds warning at -O2.
  Bytes b(4 + inhalt.size());
  Netz::le32Schreiben(b, static_cast<std::uint32_t>(nr));
  std::copy(inhalt.begin(), inhalt.end(), b.begin() + 4);
  return b;
}

std::string lesen(const fs::path& pfad) {
  std::ifstream datei(pfad, std::ios::binary);
  return {std::istreambuf_iterator<char>(datei), {}};
}

class SitzungsfensterDateienTest : public SitzungsfensterTest {
 protected:
  SitzungsfensterDateienTest() {
    Sprache::setzen("de");
    alterArbeitsplatz_ = Arbeitsplatz::einsetzen(arbeitsplatz);
    alteRueckfrage_ = Rueckfrage::einsetzen(rueckfrage);
    fs::remove_all(ordner);
    fs::remove_all(quelle);
    fs::create_directories(quelle);
    daten.setzen("dateiOrdner", ordner.string());
  }
  ~SitzungsfensterDateienTest() override {
    Rueckfrage::einsetzen(alteRueckfrage_);
    Arbeitsplatz::einsetzen(alterArbeitsplatz_);
  }

  // The page's reports of transfers so far.
  std::vector<json> berichte() {
    std::vector<json> aus;
    for (const auto& e : ereignisse()) {
      if (e.value("e", "") == "datei") aus.push_back(e["d"]);
    }
    return aus;
  }

  // Sends the file as an upload does, on a thread of its own, and waits until it returns.
  void senden(Sitzungsfenster& f, const fs::path& pfad, std::optional<std::string> art, bool danachLoeschen) {
    std::thread([&] { f.dateiSenden(pfad.string(), std::move(art), danachLoeschen); }).join();
  }

  // Everything the window has queued for the host so far, without the settings. A bulk message queued
  // behind it all arrives last, after every message queued before it in either queue.
  std::vector<Verbindung::Nachricht> amHostAlle() {
    const std::string ende = "ende der probe";
    const bool offen = leitung.helfer->senden(Art::ordnerAntwort, alsNutzlast(ende));
    std::vector<Verbindung::Nachricht> aus;
    while (auto n = leitung.host->lesen(5s)) {
      if (offen && n->art == Art::ordnerAntwort && alsText(n->inhalt) == ende) break;
      if (n->art != Art::helferEinstellungen) aus.push_back(std::move(*n));
    }
    return aus;
  }

  const fs::path ordner = test::wurzel() / "Empfang";
  const fs::path quelle = test::wurzel() / "Quelle";
  std::shared_ptr<TestArbeitsplatz> arbeitsplatz = std::make_shared<TestArbeitsplatz>();
  std::shared_ptr<TestRueckfrage> rueckfrage = std::make_shared<TestRueckfrage>();

 private:
  std::shared_ptr<Arbeitsplatz> alterArbeitsplatz_;
  std::shared_ptr<Rueckfrage> alteRueckfrage_;
};

// ---- Receiving ----

TEST_F(SitzungsfensterDateienTest, AFileArrivesWholeUnderAFreeNameAndIsReported) {
  auto f = oeffnen();
  for (int i = 0; i < 3; ++i) {
    f->dateiVerarbeiten(Art::dateiKopf, jsonBytes({{"nr", 7 + i}, {"name", "bericht.pdf"}, {"groesse", 5}}));
    f->dateiVerarbeiten(Art::dateiStueck, stueck(7 + i, "hal"));
    f->dateiVerarbeiten(Art::dateiStueck, stueck(7 + i, "lo"));
    f->dateiVerarbeiten(Art::dateiSchluss, jsonBytes({{"nr", 7 + i}}));
  }
  EXPECT_EQ(namenIn(ordner), (std::vector<std::string>{"bericht (2).pdf", "bericht (3).pdf", "bericht.pdf"}));
  EXPECT_EQ(lesen(ordner / "bericht (3).pdf"), "hallo");
  const auto b = berichte();
  ASSERT_EQ(b.size(), 6u);
  const auto pfad = (ordner / "bericht (2).pdf").string();
  EXPECT_EQ(b[2], (json{{"nr", 8}, {"name", "bericht (2).pdf"}, {"groesse", 5}, {"fertig", 0}, {"richtung", "rein"},
                        {"zustand", "laeuft"}, {"pfad", pfad}, {"art", nullptr}}));
  EXPECT_EQ(b[3], (json{{"nr", 8}, {"name", "bericht (2).pdf"}, {"groesse", 5}, {"fertig", 5}, {"richtung", "rein"},
                        {"zustand", "fertig"}, {"pfad", pfad}, {"art", nullptr}}));
}

TEST_F(SitzungsfensterDateienTest, AnnouncedNamesAreCleanedAndNeverFollowALink) {
  fs::create_directories(ordner);
  fs::create_symlink(test::wurzel() / "nirgends" / "ziel.txt", ordner / "ziel.txt");
  const std::string lang = std::string(296, 'x') + ".txt";
  struct Fall {
    json kopf;
    std::string erwartet;
  };
  const Fall faelle[] = {
      {{{"name", "..\\..\\evil:x.txt"}}, "evil_x.txt"},
      {json::object(), "datei"},
      {{{"name", 42}}, "datei (2)"},
      {{{"name", ".."}}, "datei (3)"},
      {{{"name", ".bashrc"}}, "_bashrc"},
      {{{"name", std::string("a\0b.txt", 7)}}, "a_b.txt"},
      {{{"name", lang}}, std::string(251, 'x') + ".txt"},
      {{{"name", "ziel.txt"}}, "ziel (2).txt"},
  };
  auto f = oeffnen();
  int nr = 0;
  for (const auto& fall : faelle) {
    auto kopf = fall.kopf;
    kopf["nr"] = ++nr;
    f->dateiVerarbeiten(Art::dateiKopf, jsonBytes(kopf));
    f->dateiVerarbeiten(Art::dateiSchluss, jsonBytes({{"nr", nr}}));
    const auto b = berichte();
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.back()["zustand"], "fertig") << kopf;
    EXPECT_EQ(b.back()["name"], fall.erwartet) << kopf;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(ordner / fall.erwartet))) << kopf;
  }
  EXPECT_FALSE(fs::exists(test::wurzel() / "nirgends"));
}

TEST_F(SitzungsfensterDateienTest, AScreenshotGoesToTheScreenshotFolder) {
  auto f = oeffnen();
  f->dateiVerarbeiten(Art::dateiKopf, jsonBytes({{"nr", 1}, {"name", "s.png"}, {"art", "screenshot"}}));
  f->dateiVerarbeiten(Art::dateiSchluss, jsonBytes({{"nr", 1}}));
  const auto pfad = fs::path(Daten::screenshotOrdner()) / "s.png";
  EXPECT_TRUE(fs::exists(pfad));
  EXPECT_TRUE(namenIn(ordner).empty());
  EXPECT_EQ(berichte().back()["art"], "screenshot");
  EXPECT_EQ(berichte().back()["pfad"], pfad.string());
}

TEST_F(SitzungsfensterDateienTest, MalformedFileMessagesChangeNothing) {
  auto f = oeffnen();
  f->dateiVerarbeiten(Art::dateiKopf, jsonBytes({{"nr", 5}, {"name", "a.txt"}}));
  const auto vorher = berichte().size();
  const std::pair<Art, Bytes> faelle[] = {
      {Art::dateiKopf, alsNutzlast("{kaputt")},
      {Art::dateiKopf, jsonBytes({{"name", "b.txt"}})},
      {Art::dateiKopf, jsonBytes({{"nr", "6"}, {"name", "b.txt"}})},
      {Art::dateiKopf, jsonBytes({{"nr", 2.5}, {"name", "b.txt"}})},
      {Art::dateiKopf, jsonBytes({{"nr", 1LL << 40}, {"name", "b.txt"}})},
      {Art::dateiStueck, Bytes{5, 0, 0}},
      {Art::dateiStueck, stueck(6, "fremd")},
      {Art::dateiSchluss, jsonBytes({{"nr", 6}})},
      {Art::dateiSchluss, alsNutzlast("[5]")},
      {Art::dateiStopp, jsonBytes({{"nr", "5"}})},
      {Art::ordnerAntwort, stueck(5, "x")},
  };
  for (const auto& [art, inhalt] : faelle) f->dateiVerarbeiten(art, inhalt);
  EXPECT_EQ(berichte().size(), vorher);
  EXPECT_EQ(namenIn(ordner), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(lesen(ordner / "a.txt"), "");
  f->dateiVerarbeiten(Art::dateiSchluss, jsonBytes({{"nr", 5}}));
  EXPECT_EQ(berichte().back()["zustand"], "fertig");
}

TEST_F(SitzungsfensterDateienTest, ACancelFromEitherSideOrTheEndLeavesNoPartialFile) {
  auto f = oeffnen();
  auto& seite = ansichten->letzte();
  const auto anfangen = [&](int nr) {
    f->dateiVerarbeiten(Art::dateiKopf, jsonBytes({{"nr", nr}, {"name", "teil.bin"}, {"groesse", 10}}));
    f->dateiVerarbeiten(Art::dateiStueck, stueck(nr, "12345"));
  };

  // The host stops: nothing goes back.
  anfangen(1);
  f->dateiVerarbeiten(Art::dateiStopp, jsonBytes({{"nr", 1}}));
  EXPECT_EQ(berichte().back(), (json{{"nr", 1}, {"name", "teil.bin"}, {"groesse", 10}, {"fertig", 5}, {"richtung", "rein"},
                                     {"zustand", "abgebrochen"}, {"pfad", nullptr}, {"art", nullptr}}));
  EXPECT_TRUE(namenIn(ordner).empty());

  // The user cancels (a whole number written with a point counts): the host is told.
  anfangen(2);
  seite.posten(R"({"m":"abbrechen","p":{"nr":2.0},"r":1})");
  EXPECT_EQ(antwort(1), json(nullptr));
  EXPECT_EQ(berichte().back()["zustand"], "abgebrochen");
  EXPECT_TRUE(namenIn(ordner).empty());
  const auto stopp = amHostAlle();
  ASSERT_EQ(stopp.size(), 1u);
  EXPECT_EQ(stopp[0].art, Art::dateiStopp);
  EXPECT_EQ(alsText(stopp[0].inhalt), R"({"nr":2})");

  // Later pieces of a cancelled transfer are dropped and create nothing.
  const auto berichtet = berichte().size();
  f->dateiVerarbeiten(Art::dateiStueck, stueck(2, "678"));
  f->dateiVerarbeiten(Art::dateiSchluss, jsonBytes({{"nr", 2}}));
  EXPECT_TRUE(namenIn(ordner).empty());
  EXPECT_EQ(berichte().size(), berichtet);

  // A second start under a running number replaces the first file.
  anfangen(3);
  f->dateiVerarbeiten(Art::dateiKopf, jsonBytes({{"nr", 3}, {"name", "neu.bin"}}));
  EXPECT_EQ(namenIn(ordner), std::vector<std::string>{"neu.bin"});

  // The connection ends: what was arriving goes, without a report.
  anfangen(4);
  EXPECT_EQ(namenIn(ordner), (std::vector<std::string>{"neu.bin", "teil.bin"}));
  f->dateienAufraeumen();
  EXPECT_TRUE(namenIn(ordner).empty());
  EXPECT_EQ(berichte().back()["zustand"], "laeuft");
}

TEST_F(SitzungsfensterDateienTest, APieceThatCannotBeWrittenEndsItsTransfer) {
  auto f = oeffnen();
  f->dateiVerarbeiten(Art::dateiKopf, jsonBytes({{"nr", 9}, {"name", "gross.bin"}, {"groesse", 200'000}}));
  const std::string teil(40'000, 'v');
  test::Dateigrenze grenze(100'000);
  ASSERT_TRUE(grenze.gesetzt());
  for (int i = 0; i < 3; ++i) f->dateiVerarbeiten(Art::dateiStueck, stueck(9, teil));
  // The pieces are written on a thread of their own: the failure shows at the next piece or, here,
  // at the end, which waits for every write (under the limit still).
  f->dateiVerarbeiten(Art::dateiSchluss, jsonBytes({{"nr", 9}}));
  grenze.aufheben();

  EXPECT_TRUE(namenIn(ordner).empty());
  const auto b = berichte();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[1], (json{{"nr", 9}, {"name", "gross.bin"}, {"groesse", 200'000}, {"fertig", 80'000}, {"richtung", "rein"},
                        {"zustand", "fehler"}, {"pfad", nullptr}, {"art", nullptr}, {"fehler", "Datei nicht schreibbar"}}));
  const auto stopp = amHostAlle();
  ASSERT_EQ(stopp.size(), 1u);
  EXPECT_EQ(alsText(stopp[0].inhalt), R"({"nr":9})");
  f->dateiVerarbeiten(Art::dateiStueck, stueck(9, "mehr"));
  EXPECT_TRUE(namenIn(ordner).empty());
}

TEST_F(SitzungsfensterDateienTest, AFileThatCannotBeCreatedIsRefused) {
  // The receive folder lies below a file: it can be neither made nor written, whoever runs the test.
  test::dateiSchreiben(quelle / "datei", "x");
  daten.setzen("dateiOrdner", (quelle / "datei" / "Empfang").string());
  auto f = oeffnen();
  f->dateiVerarbeiten(Art::dateiKopf, jsonBytes({{"nr", 4}, {"name", "a.txt"}}));
  EXPECT_TRUE(berichte().empty());
  const auto stopp = amHostAlle();
  ASSERT_EQ(stopp.size(), 1u);
  EXPECT_EQ(stopp[0].art, Art::dateiStopp);
  EXPECT_EQ(alsText(stopp[0].inhalt), R"({"nr":4})");
}

TEST_F(SitzungsfensterDateienTest, TheReceiveLoopHandsTheHostsFilesOver) {
  auto f = oeffnen();
  f->zeigen();
  leitung.host->senden(Art::dateiKopf, jsonBytes({{"nr", 3}, {"name", "vom host.txt"}, {"groesse", 4}}));
  leitung.host->senden(Art::dateiStueck, stueck(3, "text"));
  leitung.host->senden(Art::dateiSchluss, jsonBytes({{"nr", 3}}));
  ASSERT_TRUE(zeit.schleife().abarbeitenBis([&] {
    const auto b = berichte();
    return !b.empty() && b.back()["zustand"] == "fertig";
  }));
  EXPECT_EQ(lesen(ordner / "vom host.txt"), "text");
}

// ---- Sending ----

TEST_F(SitzungsfensterDateienTest, AFileIsSentInPiecesThenItsEnd) {
  struct Fall {
    std::size_t groesse;
    std::optional<std::string> art;
    std::vector<std::size_t> stuecke;
  };
  const Fall faelle[] = {
      {65'536, std::nullopt, {32'768, 32'768}},
      {40'000, "screenshot", {32'768, 7'232}},
      {0, std::nullopt, {}},
  };
  auto f = oeffnen();
  for (const auto& fall : faelle) {
    const auto pfad = quelle / ("d" + std::to_string(fall.groesse) + ".bin");
    std::string inhalt(fall.groesse, '\0');
    for (std::size_t i = 0; i < inhalt.size(); ++i) inhalt[i] = static_cast<char>(i * 7);
    test::dateiSchreiben(pfad, inhalt);
    senden(*f, pfad, fall.art, false);

    const auto n = amHostAlle();
    ASSERT_EQ(n.size(), fall.stuecke.size() + 2) << fall.groesse;
    EXPECT_EQ(n.front().art, Art::dateiKopf);
    const auto kopf = json::parse(alsText(n.front().inhalt));
    const auto nr = kopf["nr"].get<std::int64_t>();
    EXPECT_GE(nr, 1);
    EXPECT_LE(nr, 2'147'483'646);
    EXPECT_EQ(kopf, (json{{"nr", nr}, {"name", pfad.filename().string()}, {"groesse", fall.groesse},
                          {"art", fall.art ? json(*fall.art) : json(nullptr)}}));
    std::string angekommen;
    for (std::size_t i = 0; i < fall.stuecke.size(); ++i) {
      const auto& s = n[1 + i];
      EXPECT_EQ(s.art, Art::dateiStueck);
      ASSERT_EQ(s.inhalt.size(), 4 + fall.stuecke[i]);
      EXPECT_EQ(Netz::le32(s.inhalt, 0), nr);
      angekommen += alsText(BytesSicht(s.inhalt).subspan(4));
    }
    EXPECT_EQ(angekommen, inhalt);
    EXPECT_EQ(n.back().art, Art::dateiSchluss);
    EXPECT_EQ(alsText(n.back().inhalt), json({{"nr", nr}}).dump());

    const auto b = berichte();
    ASSERT_GE(b.size(), 2u);
    const json art = fall.art ? json(*fall.art) : json(nullptr);
    EXPECT_EQ(b[b.size() - 2], (json{{"nr", nr}, {"name", pfad.filename().string()}, {"groesse", fall.groesse}, {"fertig", 0},
                                     {"richtung", "raus"}, {"zustand", "laeuft"}, {"pfad", pfad.string()}, {"art", art}}));
    EXPECT_EQ(b.back(), (json{{"nr", nr}, {"name", pfad.filename().string()}, {"groesse", fall.groesse},
                              {"fertig", fall.groesse}, {"richtung", "raus"}, {"zustand", "fertig"},
                              {"pfad", pfad.string()}, {"art", art}}));
    EXPECT_TRUE(fs::exists(pfad));
  }
}

TEST_F(SitzungsfensterDateienTest, FailuresAreReportedAndAFileToDeleteGoesOnEveryWayOut) {
  auto f = oeffnen();
  const auto unlesbar = quelle / "rohr";
  ASSERT_EQ(::mkfifo(unlesbar.c_str(), 0600), 0);
  senden(*f, unlesbar, "screenshot", true);
  EXPECT_EQ(berichte().back(), (json{{"nr", berichte().back()["nr"]}, {"name", "rohr"}, {"groesse", 0}, {"fertig", 0},
                                     {"richtung", "raus"}, {"zustand", "fehler"}, {"pfad", unlesbar.string()},
                                     {"art", nullptr}, {"fehler", "Datei nicht lesbar"}}));
  EXPECT_FALSE(fs::exists(fs::symlink_status(unlesbar)));
  EXPECT_TRUE(amHostAlle().empty());

  // A sent file goes afterwards too.
  const auto gesendet = quelle / "gesendet.png";
  test::dateiSchreiben(gesendet, "png");
  senden(*f, gesendet, "screenshot", true);
  EXPECT_EQ(berichte().back()["zustand"], "fertig");
  EXPECT_FALSE(fs::exists(gesendet));
  EXPECT_EQ(amHostAlle().size(), 3u);

  // The connection is gone: the first piece cannot be queued.
  const auto getrennt = quelle / "getrennt.bin";
  test::dateiSchreiben(getrennt, std::string(1000, 'g'));
  leitung.helfer->schliessen();
  senden(*f, getrennt, std::nullopt, true);
  const auto b = berichte().back();
  EXPECT_EQ(b["zustand"], "fehler");
  EXPECT_EQ(b["fehler"], "Verbindung getrennt");
  EXPECT_EQ(b["fertig"], 0);
  EXPECT_EQ(b["groesse"], 1000);
  EXPECT_FALSE(fs::exists(getrennt));
}

TEST_F(SitzungsfensterDateienTest, AStopFromTheHostOrTheUserEndsASendAtItsNextPiece) {
  struct Fall {
    const char* name;
    bool vomHost;
    bool danachLoeschen;
  };
  const Fall faelle[] = {{"host", true, true}, {"user", false, false}};
  auto f = oeffnen();
  const std::string inhalt(4'000'000, 'u');
  for (const auto& fall : faelle) {
    const auto pfad = quelle / "viel.bin";
    test::dateiSchreiben(pfad, inhalt);
    // The host stops reading: the connection's queue fills and the sender waits at a piece.
    leitung.helferVentil->anhalten();
    const auto vorher = berichte().size();
    std::thread sender([&] { f->dateiSenden(pfad.string(), std::nullopt, fall.danachLoeschen); });
    ASSERT_TRUE(leitung.helferVentil->warteAufGehaltene(1)) << fall.name;
    std::optional<std::int64_t> nr;
    ASSERT_TRUE(zeit.schleife().abarbeitenBis([&] {
      const auto b = berichte();
      if (b.size() > vorher) nr = b[vorher]["nr"];
      return nr.has_value();
    }));
    if (fall.vomHost) {
      f->dateiVerarbeiten(Art::dateiStopp, jsonBytes({{"nr", *nr}}));
    } else {
      ansichten->letzte().posten(json{{"m", "abbrechen"}, {"p", {{"nr", *nr}}}}.dump());
    }
    leitung.helferVentil->freigeben();
    sender.join();

    // The stop leaves ahead of the pieces still queued (none, when it came before the first); the end
    // never comes.
    const auto n = amHostAlle();
    ASSERT_GE(n.size(), 2u) << fall.name;
    EXPECT_EQ(n.front().art, Art::dateiKopf);
    std::int64_t bytes = 0;
    int stopps = 0;
    for (const auto& s : n) {
      EXPECT_NE(s.art, Art::dateiSchluss) << fall.name;
      if (s.art == Art::dateiStueck) bytes += static_cast<std::int64_t>(s.inhalt.size()) - 4;
      if (s.art == Art::dateiStopp) {
        ++stopps;
        EXPECT_EQ(alsText(s.inhalt), json({{"nr", *nr}}).dump());
      }
    }
    EXPECT_EQ(stopps, 1) << fall.name;
    EXPECT_LT(bytes, static_cast<std::int64_t>(inhalt.size()));
    const auto b = berichte().back();
    EXPECT_EQ(b["zustand"], "abgebrochen") << fall.name;
    EXPECT_EQ(b["fertig"], bytes) << fall.name;
    EXPECT_EQ(b["art"], nullptr);
    EXPECT_EQ(fs::exists(pfad), !fall.danachLoeschen) << fall.name;
  }
}

// Clicks and keys made while a big file is on its way reach the host ahead of the file's pieces still
// waiting, never behind the whole file.
TEST_F(SitzungsfensterDateienTest, InputQueuedDuringASendOvertakesTheFilesWaitingPieces) {
  auto f = oeffnen();
  const auto pfad = quelle / "viel.bin";
  test::dateiSchreiben(pfad, std::string(4'000'000, 'v'));
  // The host reads nothing for now: the first write is held, the rest waits in the connection's queues.
  leitung.helferVentil->anhalten();
  const auto vorher = berichte().size();
  std::atomic<bool> gesendet = false;
  std::thread sender([&] {
    f->dateiSenden(pfad.string(), std::nullopt, false);
    gesendet = true;
  });
  ASSERT_TRUE(leitung.helferVentil->warteAufGehaltene(1));
  ASSERT_TRUE(zeit.schleife().abarbeitenBis([&] { return berichte().size() > vorher; }));
  f->eingabe().schicken(Art::tastenEreignis, Eingabeschlange::taste(65, true));
  f->eingabe().schicken(Art::mausEreignis, Eingabeschlange::maus(100, 200, 1, 0));
  f->eingabe().abwarten();
  leitung.helferVentil->freigeben();
  // While input waits, the sender pauses on the test clock, which only this thread moves.
  const auto grenze = std::chrono::steady_clock::now() + 30s;
  while (!gesendet && std::chrono::steady_clock::now() < grenze) {
    zeit.vorstellen(Sitzungsfenster::vorlassenPause);
    std::this_thread::sleep_for(1ms);
  }
  sender.join();

  const auto n = amHostAlle();
  const auto stelle = [&](Art art) {
    return std::find_if(n.begin(), n.end(), [art](const auto& m) { return m.art == art; }) - n.begin();
  };
  const auto taste = stelle(Art::tastenEreignis);
  const auto maus = stelle(Art::mausEreignis);
  const auto ende = stelle(Art::dateiSchluss);
  ASSERT_LT(ende, static_cast<std::ptrdiff_t>(n.size())) << "the file arrived whole";
  EXPECT_LT(taste, maus);
  EXPECT_LT(maus, ende);
  // Only what was already being written when the input came may arrive before it.
  const auto stueckeDavor = std::count_if(n.begin(), n.begin() + taste, [](const auto& m) { return m.art == Art::dateiStueck; });
  EXPECT_LE(stueckeDavor, 1) << "of " << std::count_if(n.begin(), n.end(), [](const auto& m) { return m.art == Art::dateiStueck; });
  EXPECT_EQ(berichte().back()["zustand"], "fertig");
}

TEST_F(SitzungsfensterDateienTest, TheUploadPickerSendsTheChosenFilesOneAfterTheOther) {
  auto f = oeffnen();
  auto& seite = ansichten->letzte();
  test::dateiSchreiben(quelle / "eins.txt", "1");
  test::dateiSchreiben(quelle / "zwei.txt", "22");
  seite.posten(R"({"m":"hochladen","r":1})");
  EXPECT_EQ(antwort(1), json(nullptr));
  ASSERT_EQ(rueckfrage->waehlen.size(), 1u);
  const auto& panel = rueckfrage->waehlen[0].panel;
  EXPECT_EQ(panel.art, PanelArt::oeffnen);
  EXPECT_TRUE(panel.mehrere);
  EXPECT_EQ(panel.knopf, "Senden");
  EXPECT_EQ(panel.eltern, seite.einheimisch());
  rueckfrage->waehle(0, {(quelle / "zwei.txt").string(), (quelle / "eins.txt").string()});
  ASSERT_TRUE(zeit.schleife().abarbeitenBis([&] {
    int fertig = 0;
    for (const auto& b : berichte()) fertig += b["zustand"] == "fertig";
    return fertig == 2;
  }));
  std::vector<std::string> koepfe;
  for (const auto& n : amHostAlle()) {
    if (n.art == Art::dateiKopf) koepfe.push_back(json::parse(alsText(n.inhalt))["name"]);
  }
  EXPECT_EQ(koepfe, (std::vector<std::string>{"zwei.txt", "eins.txt"}));

  // A cancelled picker sends nothing.
  seite.posten(R"({"m":"hochladen"})");
  rueckfrage->waehle(1, {});
  zeit.schleife().abarbeiten();
  EXPECT_TRUE(amHostAlle().empty());
}

// ---- Folders and the desktop ----

TEST_F(SitzungsfensterDateienTest, TheReceiveFolderAndAFileAreShownNeverOpened) {
  auto f = oeffnen();
  auto& seite = ansichten->letzte();
  const auto datei = quelle / "da.txt";
  test::dateiSchreiben(datei, "x");
  seite.posten(R"({"m":"empfangOrdner"})");
  seite.posten(json{{"m", "zeigeDatei"}, {"p", {{"pfad", datei.string()}}}}.dump());
  seite.posten(json{{"m", "zeigeDatei"}, {"p", {{"pfad", (quelle / "weg.txt").string()}}}}.dump());
  seite.posten(R"({"m":"zeigeDatei","p":{"pfad":7}})");
  EXPECT_EQ(arbeitsplatz->auftraege(), (std::vector<std::string>{"ordner " + ordner.string(), "datei " + datei.string(),
                                                                 "ordner " + quelle.string(), "ordner " + ordner.string()}));
  EXPECT_TRUE(fs::is_directory(ordner));
  EXPECT_FALSE(fs::exists(quelle / "weg.txt"));

  seite.posten(json{{"m", "holen"}, {"p", {{"pfad", "/Users/anna/Bericht.pdf"}}}}.dump());
  const auto n = amHostAlle();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].art, Art::dateiAnforderung);
  EXPECT_EQ(alsText(n[0].inhalt), "/Users/anna/Bericht.pdf");
}

TEST_F(SitzungsfensterDateienTest, AFolderRequestIsAnsweredByItsOwnListingOrItsOwnTimeOut) {
  // Without the receive thread and the timers: the test hands the listings to the window's core as the
  // receive loop would, and only the folder time-outs run on the clock.
  auto f = oeffnen();
  auto& seite = ansichten->letzte();
  const auto fragen = [&](int r, const std::string& pfad) {
    seite.posten(json{{"m", "ordner"}, {"p", {{"pfad", pfad}}}, {"r", r}}.dump());
    const auto n = amHostAlle();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].art, Art::ordnerAnfrage);
    EXPECT_EQ(alsText(n[0].inhalt), pfad);
  };
  const auto liste = [&](const std::string& pfad) {
    f->kern().verarbeiten({Art::ordnerAntwort, jsonBytes({{"pfad", pfad}, {"eltern", "/"}, {"eintraege", json::array()}})});
    zeit.schleife().abarbeiten();
  };

  // Answered by its listing.
  fragen(1, "/a");
  liste("/a");
  ASSERT_TRUE(antwort(1));
  EXPECT_EQ((*antwort(1))["pfad"], "/a");

  // Superseded: the first is never answered; the listings come in reverse order, only "/c" answers.
  fragen(2, "/b");
  fragen(3, "/c");
  liste("/c");
  liste("/b");
  ASSERT_TRUE(antwort(3));
  EXPECT_EQ((*antwort(3))["pfad"], "/c");
  zeit.vorstellen(16s);
  EXPECT_FALSE(antwort(2));

  // Timed out after 15 s with its own path; a listing after that finds nothing pending.
  fragen(4, "/d");
  zeit.vorstellen(14'999ms);
  EXPECT_FALSE(antwort(4));
  zeit.vorstellen(1ms);
  EXPECT_EQ(antwort(4), (json{{"pfad", "/d"}, {"fehler", "Keine Antwort"}, {"eintraege", json::array()}}));
  liste("/d");

  // A new request's time-out is its own: an older timer that fires meanwhile takes nothing.
  fragen(5, "");
  zeit.vorstellen(10s);
  fragen(6, "/e");
  zeit.vorstellen(6s);
  EXPECT_FALSE(antwort(6));
  liste("/e");
  ASSERT_TRUE(antwort(6));
  EXPECT_EQ((*antwort(6))["pfad"], "/e");
  EXPECT_FALSE(antwort(5));

  // A listing that names no path (here: none that parses) answers what is pending.
  fragen(7, "/f");
  f->kern().verarbeiten({Art::ordnerAntwort, alsNutzlast("{kaputt")});
  zeit.schleife().abarbeiten();
  EXPECT_EQ(antwort(7), json(nullptr));
}

}  // namespace
}  // namespace vyn
