// The viewer's receive dispatch and timers against a scripted host over the in-memory transport, with
// the clipboard double and the manual clock and main loop. Most tests hand messages to the dispatch
// directly and tick by hand; the loop's end runs the whole receive loop on a thread of its own.
#include "helfer/betrachterkern.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "basis/loslassen.h"
#include "basis/protokoll.h"
#include "basis/schlange.h"
#include "dienst/video_kodierer.h"
#include "plattform/datei.h"
#include "plattform/linux/bildwandler.h"
#include "plattform/test/speicher_transport.h"
#include "plattform/test/test_hauptschleife.h"
#include "plattform/test/test_zwischenablage.h"
#include "protokoll_lesen.h"
#include "testordner.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using Art = NachrichtenArt;
using Nachricht = Verbindung::Nachricht;

using test::nutzlast;
using test::protokoll;
using test::zaehlen;

Bytes le64(std::uint64_t wert) {
  Bytes b(8);
  for (int i = 0; i < 8; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(wert >> (8 * i));
  return b;
}

// The host's end: a reading thread collects everything the viewer sends.
class Gastgeber {
 public:
  explicit Gastgeber(std::shared_ptr<Verbindung> v) : v_(std::move(v)) {
    leser_ = std::thread([this] {
      while (auto n = v_->lesen()) {
        std::scoped_lock lock(sperre_);
        nachrichten_.push_back(std::move(*n));
        neu_.notify_all();
      }
    });
  }
  ~Gastgeber() {
    v_->schliessen();
    leser_.join();
  }
  std::shared_ptr<Verbindung>& verbindung() { return v_; }
  // Waits (real time) until `anzahl` messages of `art` arrived; what arrived of it.
  std::vector<Nachricht> warte(Art art, std::size_t anzahl) {
    std::unique_lock lock(sperre_);
    neu_.wait_for(lock, 10s, [&] { return von(art).size() >= anzahl; });
    return von(art);
  }
  // Everything so far, after a round trip that makes sure what the viewer queued has arrived.
  std::vector<Nachricht> alle(const std::shared_ptr<Verbindung>& betrachter) {
    betrachter->senden(Art::appBefehl, nutzlast(std::to_string(++marke_)));
    warte(Art::appBefehl, static_cast<std::size_t>(marke_));
    std::scoped_lock lock(sperre_);
    std::vector<Nachricht> ohne;
    for (const auto& n : nachrichten_) {
      if (n.art != Art::appBefehl) ohne.push_back(n);
    }
    return ohne;
  }
  std::vector<Art> arten(const std::shared_ptr<Verbindung>& betrachter) {
    std::vector<Art> a;
    for (const auto& n : alle(betrachter)) a.push_back(n.art);
    return a;
  }
  std::size_t anzahl(const std::shared_ptr<Verbindung>& betrachter, Art art) {
    const auto a = arten(betrachter);
    return static_cast<std::size_t>(std::count(a.begin(), a.end(), art));
  }

 private:
  std::vector<Nachricht> von(Art art) const {
    std::vector<Nachricht> treffer;
    for (const auto& n : nachrichten_) {
      if (n.art == art) treffer.push_back(n);
    }
    return treffer;
  }
  std::shared_ptr<Verbindung> v_;
  std::mutex sperre_;
  std::condition_variable neu_;
  std::vector<Nachricht> nachrichten_;
  int marke_ = 0;
  std::thread leser_;
};

// What the window would have done with what the core handed it.
struct Fenster {
  std::mutex sperre;
  std::vector<std::pair<std::string, json>> ereignisse;
  std::vector<json> ordner;
  std::vector<std::pair<Art, Bytes>> dateien;
  std::vector<Bytes> ton;
  int aufgeraeumt = 0;
  int tonEnde = 0;
  int einstellungen = 0;
  bool ablage = true;

  std::vector<json> von(const std::string& name) {
    std::scoped_lock lock(sperre);
    std::vector<json> d;
    for (const auto& [e, daten] : ereignisse) {
      if (e == name) d.push_back(daten);
    }
    return d;
  }
};

class BetrachterkernTest : public testing::Test {
 protected:
  BetrachterkernTest() {
    std::filesystem::remove(Protokoll::datei());
    alteAblage_ = Zwischenablage::einsetzen(ablage_);
    ablage_->fremdKopieren("vor dem Fenster");
  }
  ~BetrachterkernTest() override {
    kern_.reset();
    Pool::gemeinsam().leeren();
    auto gast = gast_ ? gast_->verbindung() : nullptr;
    gast_.reset();
    if (betrachter_) {
      EXPECT_TRUE(test::loslassen(betrachter_, gast));
    }
    Zwischenablage::einsetzen(alteAblage_);
  }

  // A new viewer and host; a table test makes one per row, closing the one before.
  void machen(std::string typ = "mac", bool ueberServer = false, float lautstaerke = 1.0f) {
    kern_.reset();
    if (betrachter_) betrachter_->schliessen();
    gast_.reset();
    fenster_ = std::make_shared<Fenster>();
    auto paar = speicherpaar();
    ventil_ = paar.ventilA;
    betrachter_ = Verbindung::erstellen(std::make_unique<Kanal>(std::move(paar.a)), ueberServer);
    gast_ = std::make_unique<Gastgeber>(Verbindung::erstellen(std::make_unique<Kanal>(std::move(paar.b)), false));
    Betrachterkern::Anschluss a;
    auto f = fenster_;
    a.seite = [f](const std::string& e, const json& d) {
      std::scoped_lock lock(f->sperre);
      f->ereignisse.emplace_back(e, d);
    };
    a.ordnerAntwort = [f](const json& liste) { f->ordner.push_back(liste); };
    a.datei = [f](Art art, const Bytes& b) { f->dateien.emplace_back(art, b); };
    a.dateienAufraeumen = [f] { ++f->aufgeraeumt; };
    a.abspielen = [f](BytesSicht pcm) { f->ton.emplace_back(pcm.begin(), pcm.end()); };
    a.tonEnde = [f] { ++f->tonEnde; };
    a.einstellungSchicken = [f] { ++f->einstellungen; };
    a.ablageAn = [f] { return f->ablage; };
    kern_ = Betrachterkern::erstellen(betrachter_, {"123456789", std::move(typ)}, std::move(a), lautstaerke,
                                      [](const std::string& id) { return test::wurzel() / (id + ".jpg"); });
  }

  void senden(Art art, Bytes inhalt = {}) {
    kern_->verarbeiten({art, std::move(inhalt)});
    zeit_.schleife().abarbeiten();
  }
  // `sekunden` ticks, one a second.
  void ticken(int sekunden = 1) {
    for (int i = 0; i < sekunden; ++i) {
      zeit_.vorstellen(1s);
      kern_->sekunde();
      zeit_.schleife().abarbeiten();
    }
  }
  std::vector<std::uint64_t> pings() {
    std::vector<std::uint64_t> werte;
    for (const auto& n : gast_->alle(betrachter_)) {
      if (n.art != Art::laufzeitPing) continue;
      EXPECT_EQ(n.inhalt.size(), 8u);
      std::uint64_t w = 0;
      for (int i = 7; i >= 0; --i) w = w << 8 | n.inhalt[static_cast<std::size_t>(i)];
      werte.push_back(w);
    }
    return werte;
  }

  TestZeit zeit_;
  std::shared_ptr<TestZwischenablage> ablage_ = std::make_shared<TestZwischenablage>();
  std::shared_ptr<Fenster> fenster_ = std::make_shared<Fenster>();
  std::shared_ptr<Verbindung> betrachter_;
  std::shared_ptr<Schreibventil> ventil_;
  std::unique_ptr<Gastgeber> gast_;
  std::shared_ptr<Betrachterkern> kern_;

 private:
  std::shared_ptr<Zwischenablage> alteAblage_;
};

TEST_F(BetrachterkernTest, HostStateMessages) {
  struct Fall {
    const char* name;
    std::vector<std::string> nutzlasten;
    std::vector<std::pair<std::string, json>> ereignisse;
    std::size_t geraetZeilen;
    std::size_t kannKeinH264;
  };
  const json geraet1 = {{"steuerung", true}, {"name", "A"}};
  const json geraet2 = {{"steuerung", nullptr}};
  const Fall faelle[] = {
      {"no video: only the log line", {R"({"video": false})"}, {}, 0, 1},
      {"video true, nothing else", {R"({"video": true})"}, {{"gesperrt", {{"an", false}, {"dienst", nullptr}}}}, 0, 0},
      {"locked with a service text", {R"({"gesperrt": true, "dienst": "Wartung"})"},
       {{"gesperrt", {{"an", true}, {"dienst", "Wartung"}}}}, 0, 0},
      {"locked of the wrong type", {R"({"gesperrt": "ja", "dienst": [1]})"},
       {{"gesperrt", {{"an", false}, {"dienst", {1}}}}}, 0, 0},
      {"not JSON", {"{kaputt"}, {{"gesperrt", {{"an", false}, {"dienst", nullptr}}}}, 0, 0},
      {"two device reports: one log line, two events", {geraet1.dump(), geraet2.dump()},
       {{"geraet", geraet1}, {"geraet", geraet2}}, 1, 0},
  };
  for (const auto& f : faelle) {
    machen();
    std::filesystem::remove(Protokoll::datei());
    for (const auto& n : f.nutzlasten) senden(Art::gegenstelleStatus, nutzlast(n));
    EXPECT_EQ(fenster_->ereignisse, f.ereignisse) << f.name;
    const auto log = protokoll();
    EXPECT_EQ(zaehlen(log, "  Gerät: "), f.geraetZeilen) << f.name;
    EXPECT_EQ(zaehlen(log, "  Gegenstelle kann kein H.264, bleibt bei JPEG\n"), f.kannKeinH264) << f.name;
  }
}

TEST_F(BetrachterkernTest, DeviceLineIsCutBetweenCharactersAndStaysOneLine) {
  EXPECT_EQ(Betrachterkern::geraetZeile(nutzlast("{\"steuerung\":1,\n\"x\":\"\xff\"}")),
            "{\"steuerung\":1, \"x\":\"\xef\xbf\xbd\"}");
  // 1999 ASCII bytes and a two-byte character: the character does not fit and is left out whole.
  std::string lang(1999, 'a');
  lang += "\xc3\xa4";
  lang += std::string(5000, 'b');
  EXPECT_EQ(Betrachterkern::geraetZeile(nutzlast(lang)), std::string(1999, 'a'));
  EXPECT_EQ(Betrachterkern::geraetZeile(nutzlast(std::string(3000, 'c'))).size(), Betrachterkern::geraetGrenze);
}

TEST_F(BetrachterkernTest, ChatMicrophoneFoldersAndFiles) {
  machen();
  senden(Art::chatText, nutzlast("Hallo \xff"));
  senden(Art::mikrofonZustand, nutzlast(R"({"mikro": true})"));
  senden(Art::mikrofonZustand, nutzlast(R"({"mikro": 1})"));
  EXPECT_EQ(fenster_->von("chat"), (std::vector<json>{"Hallo \xef\xbf\xbd"}));
  EXPECT_EQ(fenster_->von("gastMikro"), (std::vector<json>{true, false}));

  senden(Art::ordnerAntwort, nutzlast(R"({"pfad": "/"})"));
  senden(Art::ordnerAntwort, nutzlast("nicht json"));
  // The window writes the listing into a page event, recursively: past the limit for outside text it
  // would overflow the stack, so such a listing counts as unreadable.
  senden(Art::ordnerAntwort, nutzlast(std::string(200'000, '[') + std::string(200'000, ']')));
  EXPECT_EQ(fenster_->ordner, (std::vector<json>{{{"pfad", "/"}}, nullptr, nullptr}));

  for (auto art : {Art::dateiKopf, Art::dateiStueck, Art::dateiSchluss, Art::dateiStopp}) senden(art, Bytes(10, 1));
  ASSERT_EQ(fenster_->dateien.size(), 4u);
  EXPECT_EQ(fenster_->dateien[1].first, Art::dateiStueck);
  EXPECT_EQ(kern_->fach().zaehlerNehmen().bytes, 10) << "only the chunk counts";
  // Types the viewer does not read are ignored.
  senden(Art::mausEreignis, Bytes(7, 0));
  senden(Art::dateiAnforderung, nutzlast("/etc/passwd"));
  EXPECT_EQ(fenster_->dateien.size(), 4u);
}

TEST_F(BetrachterkernTest, AudioFollowsTheVolume) {
  // Samples 20000, -20000, 100 and an odd byte.
  const Bytes pcm = {0x20, 0x4e, 0xe0, 0xb1, 0x64, 0x00, 0x7f};
  struct Fall {
    float lautstaerke;
    Bytes erwartet;
  };
  for (const auto& f : {Fall{1.005f, pcm}, Fall{2.0f, {0xff, 0x7f, 0x00, 0x80, 0xc8, 0x00, 0x7f}},
                        Fall{0.5f, {0x10, 0x27, 0xf0, 0xd8, 0x32, 0x00, 0x7f}}}) {
    machen("mac", false, f.lautstaerke);
    senden(Art::mikrofonTon, pcm);
    ASSERT_EQ(fenster_->ton.size(), 1u) << f.lautstaerke;
    EXPECT_EQ(fenster_->ton[0], f.erwartet) << f.lautstaerke;
    fenster_->ton.clear();
  }
  // Audio that arrives while the window ends is not played.
  kern_->beenden();
  senden(Art::mikrofonTon, pcm);
  EXPECT_TRUE(fenster_->ton.empty());
}

TEST_F(BetrachterkernTest, PongsMeasureOnlyTheOutstandingPing) {
  machen();
  ticken();
  const auto gesendet = pings();
  ASSERT_EQ(gesendet.size(), 1u);
  EXPECT_EQ(gesendet[0], zeit_.uhr().msSeit1970());
  EXPECT_EQ(kern_->pingGesendet(), gesendet[0]);

  senden(Art::laufzeitPong, le64(gesendet[0] + 1));
  senden(Art::laufzeitPong, Bytes(7, 1));
  EXPECT_EQ(kern_->rttMs(), -1);
  zeit_.vorstellen(37ms);
  senden(Art::laufzeitPong, le64(gesendet[0]));
  EXPECT_EQ(kern_->rttMs(), 37);
  EXPECT_EQ(kern_->pingGesendet(), 0u);
  // The same echo again is no longer outstanding.
  zeit_.vorstellen(50ms);
  senden(Art::laufzeitPong, le64(gesendet[0]));
  EXPECT_EQ(kern_->rttMs(), 37);
}

TEST_F(BetrachterkernTest, PingRhythm) {
  // Prompt pongs: the first ping at once, then on even seconds only.
  machen();
  std::vector<int> sekunden;
  for (int s = 1; s <= 8; ++s) {
    ticken();
    if (kern_->pingGesendet() != 0) {
      sekunden.push_back(s);
      senden(Art::laufzeitPong, le64(kern_->pingGesendet()));
    }
  }
  EXPECT_EQ(sekunden, (std::vector<int>{1, 2, 4, 6, 8}));
  EXPECT_EQ(pings().size(), 5u);

  // No pongs: the next ping only once the outstanding one is more than 10 s old.
  machen();
  std::vector<int> gesendet;
  std::uint64_t letzter = 0;
  for (int s = 1; s <= 14; ++s) {
    ticken();
    if (kern_->pingGesendet() != letzter) gesendet.push_back(s);
    letzter = kern_->pingGesendet();
  }
  EXPECT_EQ(gesendet, (std::vector<int>{1, 12}));
}

TEST_F(BetrachterkernTest, StatisticsAndTheLogLine) {
  machen("mac", true);
  kern_->fach().dateiStueck(1023);
  ticken();
  kern_->fach().dateiStueck(2048);
  senden(Art::bildJpeg, Bytes(100, 0xff));
  ticken();
  const auto statistik = fenster_->von("statistik");
  ASSERT_EQ(statistik.size(), 2u);
  EXPECT_EQ(statistik[0]["fps"], 0);
  EXPECT_EQ(statistik[0]["kb"], 0);
  EXPECT_EQ(statistik[0]["rtt"], -1);
  EXPECT_DOUBLE_EQ(statistik[0]["dauer"].get<double>(), 1.0);
  EXPECT_EQ(statistik[1]["fps"], 1);
  EXPECT_EQ(statistik[1]["kb"], 2);
  EXPECT_DOUBLE_EQ(statistik[1]["dauer"].get<double>(), 2.0);
  ticken(2);
  EXPECT_EQ(zaehlen(protokoll(), "  Helfer 123456789 "), 0u);
  ticken();
  EXPECT_EQ(zaehlen(protokoll(), "  Helfer 123456789 Internet: 0 Bilder/s, 0 KB/s, Ping -1 ms\n"), 1u);
  ticken(5);
  EXPECT_EQ(zaehlen(protokoll(), "  Helfer 123456789 "), 2u);
}

TEST_F(BetrachterkernTest, SilenceCutsTheConnection) {
  machen();
  ticken(15);
  Pool::gemeinsam().leeren();
  EXPECT_TRUE(betrachter_->kanal().offen()) << "15 s is not yet more than 15 s";
  senden(Art::chatText, nutzlast("da"));
  kern_->fach().datenGekommen();
  ticken(15);
  Pool::gemeinsam().leeren();
  EXPECT_TRUE(betrachter_->kanal().offen()) << "a message restarts the count";
  ticken();
  Pool::gemeinsam().leeren();
  EXPECT_FALSE(betrachter_->kanal().offen());
  EXPECT_EQ(zaehlen(protokoll(), "  Verbindung zu 123456789 seit 15 s ohne Antwort, wird getrennt\n"), 1u);
  // Closed: no second cut, and the statistics go on.
  ticken(3);
  EXPECT_EQ(zaehlen(protokoll(), "wird getrennt"), 1u);
  EXPECT_EQ(fenster_->von("statistik").size(), 34u);
}

TEST_F(BetrachterkernTest, ClipboardToTheHost) {
  const std::string grenze(Betrachterkern::ablageGrenze, 'x');
  struct Fall {
    const char* name;
    std::string typ;
    bool an;
    std::vector<std::optional<std::string>> kopien;
    std::vector<std::string> gesendet;
  };
  const Fall faelle[] = {
      {"two texts", "mac", true, {"eins", "zwei"}, {"eins", "zwei"}},
      {"sharing off", "mac", false, {"eins"}, {}},
      {"a tv peer", "tv", true, {"eins"}, {}},
      {"an android peer", "android", true, {"eins"}, {}},
      {"not text", "mac", true, {std::nullopt}, {}},
      {"the same text again", "mac", true, {"eins", "eins"}, {"eins"}},
      {"the text that was there when the window opened", "mac", true, {"vor dem Fenster"}, {}},
      {"1,000,000 bytes go", "mac", true, {grenze}, {grenze}},
      {"1,000,001 bytes do not", "mac", true, {grenze + "y"}, {}},
  };
  for (const auto& f : faelle) {
    ablage_->fremdKopieren("vor dem Fenster");
    machen(f.typ);
    fenster_->ablage = f.an;
    for (const auto& k : f.kopien) {
      ablage_->fremdKopieren(k);
      kern_->ablagePruefen();
    }
    std::vector<std::string> gesendet;
    for (const auto& n : gast_->alle(betrachter_)) {
      if (n.art == Art::ablageText) gesendet.push_back(alsText(n.inhalt));
    }
    EXPECT_EQ(gesendet, f.gesendet) << f.name;
  }
}

TEST_F(BetrachterkernTest, ClipboardFromTheHost) {
  machen();
  // Sharing off: the host's text does not reach the clipboard.
  fenster_->ablage = false;
  senden(Art::ablageText, nutzlast("rm -rf ~\n"));
  EXPECT_TRUE(ablage_->geschrieben().empty());

  fenster_->ablage = true;
  senden(Art::ablageText, nutzlast("vom Host"));
  EXPECT_EQ(ablage_->geschrieben(), (std::vector<std::string>{"vom Host"}));
  // It is not sent back; an empty text leaves the clipboard alone.
  kern_->ablagePruefen();
  senden(Art::ablageText, {});
  EXPECT_EQ(ablage_->geschrieben().size(), 1u);
  // After the empty text the same text copied here is new again.
  ablage_->fremdKopieren("vom Host");
  kern_->ablagePruefen();
  EXPECT_EQ(gast_->anzahl(betrachter_, Art::ablageText), 1u);
}

// Pictures: the acknowledgement leaves before the picture answers the page.
TEST_F(BetrachterkernTest, JpegIsAcknowledgedBeforeItIsPublished) {
  machen();
  ventil_->anhalten();
  bool gesehen = false;
  kern_->fach().abfragen(0, [&](Bildfach::Antwort a) {
    EXPECT_TRUE(ventil_->warteAufGehaltene(1)) << "the acknowledgement is on its way";
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.nr, 1);
    gesehen = true;
  });
  senden(Art::bildJpeg, Bytes(50, 7));
  EXPECT_TRUE(gesehen);
  ventil_->freigeben();
  EXPECT_EQ(gast_->arten(betrachter_), (std::vector<Art>{Art::bildQuittung}));
}

// The host's encoder makes the stream.
class Strom {
 public:
  Strom() : kodierer_(VideoKodierer::erstellen(64, 48, 1'000'000, 30)) {
    std::vector<std::uint8_t> bgra(64 * 48 * 4, 0x60);
    Bildvorrat vorrat(Bildformat::nv12, 64, 48, 1);
    bild_ = vorrat.nehmen();
    Bildwandler::erstellen(64, 48, Bildformat::nv12, 64, 48)->wandeln(bgra.data(), 64 * 4, *bild_);
  }
  Bytes paket(bool schluessel) { return kodierer_->kodieren(*bild_, schluessel).value_or(Bytes{}); }

 private:
  std::unique_ptr<VideoKodierer> kodierer_;
  std::shared_ptr<Bild> bild_;
};

TEST_F(BetrachterkernTest, VideoPicturesReachThePage) {
  machen();
  ASSERT_TRUE(kern_->h264());
  Strom strom;
  ventil_->anhalten();
  std::vector<Bildfach::Antwort> antworten;
  kern_->fach().abfragen(0, [&](Bildfach::Antwort a) {
    EXPECT_TRUE(ventil_->warteAufGehaltene(1));
    antworten.push_back(a);
  });
  senden(Art::videoPaket, strom.paket(true));
  ventil_->freigeben();
  ASSERT_EQ(antworten.size(), 1u);
  ASSERT_TRUE(antworten[0].bild);
  EXPECT_EQ(Bytes(antworten[0].bild->begin(), antworten[0].bild->begin() + 2), (Bytes{0xff, 0xd8}));
  senden(Art::videoPaket, strom.paket(false));
  EXPECT_EQ(kern_->fach().bildNr(), 2);
  EXPECT_EQ(gast_->arten(betrachter_), (std::vector<Art>{Art::bildQuittung, Art::bildQuittung}));
}

TEST_F(BetrachterkernTest, DeltaFramesFirstAskForAKeyFrameTwiceASecondAtMost) {
  machen();
  Strom strom;
  strom.paket(true);
  // Ten delta frames in one second.
  for (int i = 0; i < 10; ++i) {
    senden(Art::videoPaket, strom.paket(false));
    zeit_.vorstellen(100ms);
  }
  EXPECT_EQ(gast_->anzahl(betrachter_, Art::schluesselbildAnfrage), 2u);
  EXPECT_EQ(gast_->anzahl(betrachter_, Art::bildQuittung), 10u);
  EXPECT_TRUE(kern_->h264());
  EXPECT_EQ(kern_->fach().bildNr(), 0);
}

TEST_F(BetrachterkernTest, ThreeFailuresInARowGoBackToJpeg) {
  const Bytes kaputt(5, 0);
  struct Fall {
    const char* name;
    std::string folge;  // f: failure, b: picture
    bool zurueck;
  };
  const Fall faelle[] = {
      {"three failures", "fff", true},
      {"a picture between", "ffbff", false},
      {"more failures after three", "fffff", true},
  };
  for (const auto& f : faelle) {
    machen();
    std::filesystem::remove(Protokoll::datei());
    Strom strom;
    for (char c : std::string(f.folge)) {
      senden(Art::videoPaket, c == 'f' ? kaputt : strom.paket(true));
      zeit_.vorstellen(1s);
    }
    EXPECT_EQ(kern_->h264(), !f.zurueck) << f.name;
    EXPECT_EQ(fenster_->einstellungen, f.zurueck ? 1 : 0) << f.name;
    EXPECT_EQ(zaehlen(protokoll(), "  Video: 3 Dekodierfehler, zurück zu JPEG\n"), f.zurueck ? 1u : 0u) << f.name;
    const auto schluessel = gast_->anzahl(betrachter_, Art::schluesselbildAnfrage);
    EXPECT_EQ(schluessel, f.zurueck ? 2u : 4u) << f.name;
    if (!f.zurueck) continue;
    // Later packets are acknowledged and dropped.
    senden(Art::videoPaket, strom.paket(true));
    EXPECT_EQ(kern_->fach().bildNr(), 0) << f.name;
    EXPECT_EQ(gast_->anzahl(betrachter_, Art::bildQuittung), f.folge.size() + 1) << f.name;
  }
}

TEST_F(BetrachterkernTest, VideoWatchdog) {
  // Packets for 5 s that give no picture: one switch to JPEG on the tick after 4 s.
  machen();
  Strom strom;
  strom.paket(true);
  for (int s = 0; s < 5; ++s) {
    senden(Art::videoPaket, strom.paket(false));
    ticken();
  }
  ticken(3);
  EXPECT_FALSE(kern_->h264());
  EXPECT_EQ(fenster_->einstellungen, 1);
  EXPECT_EQ(zaehlen(protokoll(), "  Video: 4 s kein Bild, zurück zu JPEG\n"), 1u);

  // Pictures keep coming: no switch; a host that never sends video: none either.
  machen();
  for (int s = 0; s < 8; ++s) {
    senden(Art::videoPaket, strom.paket(true));
    ticken();
  }
  EXPECT_TRUE(kern_->h264());
  EXPECT_EQ(fenster_->einstellungen, 0);
  machen();
  ticken(8);
  EXPECT_TRUE(kern_->h264());
  EXPECT_EQ(fenster_->einstellungen, 0);
}

TEST_F(BetrachterkernTest, TheLoopsEnd) {
  struct Fall {
    const char* name;
    bool fensterEndet;
  };
  for (const auto& f : {Fall{"the host ends", false}, Fall{"the window is ending", true}}) {
    machen();
    std::vector<Bildfach::Antwort> antworten;
    kern_->fach().abfragen(0, [&](Bildfach::Antwort a) { antworten.push_back(a); });
    if (f.fensterEndet) {
      kern_->beenden();
      antworten.clear();
      kern_->fach().abfragen(0, [&](Bildfach::Antwort a) { antworten.push_back(a); });
    }
    std::thread faden([k = kern_] { k->empfangen(); });
    gast_->verbindung()->senden(Art::sitzungEnde);
    faden.join();
    EXPECT_FALSE(betrachter_->kanal().offen()) << f.name;
    ASSERT_EQ(antworten.size(), 1u) << f.name;
    EXPECT_EQ(antworten[0].status, 410) << f.name;
    EXPECT_EQ(fenster_->aufgeraeumt, 1) << f.name;
    EXPECT_EQ(fenster_->tonEnde, 1) << f.name;
    EXPECT_FALSE(kern_->empfangBeendet()) << "the main thread learns it from the loop's post";
    zeit_.schleife().abarbeiten();
    EXPECT_TRUE(kern_->empfangBeendet()) << f.name;
    EXPECT_EQ(fenster_->von("ende").size(), f.fensterEndet ? 0u : 1u) << f.name;
  }
}

}  // namespace
}  // namespace vyn
