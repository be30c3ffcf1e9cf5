// The host session against a helper over the in-memory transport, with the capture, input, sound and
// clipboard doubles and the manual clock. Most tests drive the send loop round by round on the test's
// thread and hand messages to the dispatch directly, so every timing rule is checked on the fake clock;
// the lifecycle tests run the whole session on a thread of its own.
#include "dienst/sitzung.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "basis/loslassen.h"
#include "basis/protokoll.h"
#include "basis/rechner.h"
#include "basis/sprache.h"
#include "plattform/datei.h"
#include "plattform/test/speicher_transport.h"
#include "plattform/test/test_bildquelle.h"
#include "plattform/test/test_eingabe.h"
#include "plattform/test/test_hauptschleife.h"
#include "plattform/test/test_tonsystem.h"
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

// A frame of one value in a pool of its own (the frame keeps the pool's memory).
std::shared_ptr<Bild> bild(Bildformat format, int breite, int hoehe, std::uint8_t wert) {
  Bildvorrat vorrat(format, breite, hoehe, 1);
  auto b = vorrat.nehmen();
  const int zeilen = format == Bildformat::nv12 ? hoehe + (hoehe + 1) / 2 : hoehe;
  std::memset(b->ebene[0], wert, static_cast<std::size_t>(b->zeilenlaenge[0]) * static_cast<std::size_t>(zeilen));
  return b;
}

struct Besitzer final : SitzungsBesitzer {
  void helferSprechen(bool an) override { spricht.push_back(an); }
  void hilfefensterBefehl(Hilfefenster befehl) override { fenster.push_back(befehl); }
  void chatEmpfangen(std::string text) override {
    std::scoped_lock lock(sperre);
    chats.push_back(std::move(text));
  }
  void schwarzbildErkannt() override { ++schwarz; }
  void uebertragung(Uebertragung zeile) override {
    std::scoped_lock lock(sperre);
    zeilen.push_back(std::move(zeile));
  }
  void fortschritt(std::string id, std::int64_t fertig, std::optional<std::string> zustand) override {
    std::scoped_lock lock(sperre);
    fortschritte.push_back({std::move(id), fertig, std::move(zustand)});
  }
  struct Fortschritt {
    std::string id;
    std::int64_t fertig;
    std::optional<std::string> zustand;
  };
  std::vector<Uebertragung> zeilen;
  std::vector<Fortschritt> fortschritte;
  std::vector<bool> spricht;
  std::vector<Hilfefenster> fenster;
  std::mutex sperre;
  std::vector<std::string> chats;
  int schwarz = 0;
};

// The helper's end: a reading thread collects everything the host sends.
class Helfer {
 public:
  explicit Helfer(std::shared_ptr<Verbindung> v) : v_(std::move(v)) {
    leser_ = std::thread([this] {
      while (auto n = v_->lesen()) {
        std::scoped_lock lock(sperre_);
        nachrichten_.push_back(std::move(*n));
        neu_.notify_all();
      }
      std::scoped_lock lock(sperre_);
      zu_ = true;
      neu_.notify_all();
    });
  }
  ~Helfer() {
    v_->schliessen();
    leser_.join();
  }

  std::shared_ptr<Verbindung>& verbindung() { return v_; }
  // Waits (real time) until the messages satisfy `bedingung`.
  bool warte(const std::function<bool(const std::vector<Nachricht>&)>& bedingung) {
    std::unique_lock lock(sperre_);
    return neu_.wait_for(lock, 10s, [&] { return bedingung(nachrichten_); });
  }
  bool warteAufEnde() {
    std::unique_lock lock(sperre_);
    return neu_.wait_for(lock, 10s, [&] { return zu_; });
  }
  std::vector<Nachricht> von(Art art) {
    std::scoped_lock lock(sperre_);
    std::vector<Nachricht> treffer;
    for (const auto& n : nachrichten_) {
      if (n.art == art) treffer.push_back(n);
    }
    return treffer;
  }

 private:
  std::shared_ptr<Verbindung> v_;
  std::mutex sperre_;
  std::condition_variable neu_;
  std::vector<Nachricht> nachrichten_;
  bool zu_ = false;
  std::thread leser_;
};

class SitzungTest : public testing::Test {
 protected:
  SitzungTest() {
    std::filesystem::remove(Protokoll::datei());
    Sprache::setzen("de");
    alteQuelle_ = Bildquelle::einsetzen(quelle_);
    alteBildschirme_ = Bildschirme::einsetzen(bildschirme_);
    alteAblage_ = Zwischenablage::einsetzen(ablage_);
    alterTon_ = TonSystem::einsetzen(tonsystem_);
    tonsystem_->eingangsRateSetzen(16'000);
    ablage_->fremdKopieren("vor der Sitzung");
    auto paar = speicherpaar();
    host_ = Verbindung::erstellen(std::make_unique<Kanal>(std::move(paar.a)), false);
    helfer_ = std::make_unique<Helfer>(Verbindung::erstellen(std::make_unique<Kanal>(std::move(paar.b)), false));
    wache_ = std::make_shared<TestZeigerWache>();
  }

  ~SitzungTest() override {
    sitzung_.reset();
    host_->schliessen();
    auto helfer = helfer_->verbindung();
    helfer_.reset();
    EXPECT_TRUE(test::loslassen(host_, helfer));
    Bildquelle::einsetzen(alteQuelle_);
    Bildschirme::einsetzen(alteBildschirme_);
    Zwischenablage::einsetzen(alteAblage_);
    TonSystem::einsetzen(alterTon_);
  }

  void machen(Sitzung::KodiererMachen kodierer = {}) {
    Sitzung::Teile teile;
    teile.eingabe = std::make_unique<Eingabe>(eingeber_, wache_, bildschirme_);
    teile.kodiererMachen = std::move(kodierer);
    sitzung_ = Sitzung::erstellen(host_, "Anna", besitzer_, std::move(teile));
  }
  // Moves the clock in steps until `laufen` has returned (at most `schritte` steps); whether it did.
  bool laeuftAus(std::future<void>& lauf, Uhr::Dauer schritt, int schritte) {
    for (int i = 0; i < schritte; ++i) {
      zeit_.uhr().vorstellen(schritt);
      if (lauf.wait_for(1ms) == std::future_status::ready) return true;
    }
    return false;
  }

  void beginnen(Sitzung::KodiererMachen kodierer = {}) {
    machen(std::move(kodierer));
    ASSERT_TRUE(sitzung_->beginnen());
  }

  void senden(Art art, Bytes inhalt = {}) { sitzung_->verarbeiten({art, std::move(inhalt)}); }
  void einstellen(const json& j) { senden(Art::helferEinstellungen, nutzlast(j.dump())); }

  // One round of the send loop, then everything it queued has reached the helper.
  Sitzung::Runde runde() {
    auto r = sitzung_->runde();
    abgleichen();
    return r;
  }
  // Waits until everything the host queued so far has arrived: pictures first, then a ping's answer
  // behind the priority messages.
  void abgleichen() {
    for (int i = 0; i < 2000 && host_->wartendeBilder() > 0; ++i) std::this_thread::sleep_for(1ms);
    const std::string marke = std::to_string(++marke_);
    senden(Art::laufzeitPing, nutzlast(marke));
    ASSERT_TRUE(helfer_->warte([&](const std::vector<Nachricht>& n) {
      return !n.empty() && n.back().art == Art::laufzeitPong && alsText(n.back().inhalt) == marke;
    }));
  }

  // A frame of the latest start's size reaches the capture slot.
  void liefern(std::uint8_t wert = 200) {
    const auto& a = quelle_->auftraege().back();
    quelle_->liefern(bild(a.format, a.breite, a.hoehe, wert));
    sitzung_->aufnahme().leeren();
  }
  // Advance the clock, deliver a new frame, run one round: the number of pictures that arrived.
  std::size_t bilderNach(Uhr::Dauer dauer, bool neuesBild, Art art = Art::bildJpeg) {
    const auto vorher = helfer_->von(art).size();
    zeit_.uhr().vorstellen(dauer);
    if (neuesBild) liefern();
    runde();
    return helfer_->von(art).size() - vorher;
  }

  TestZeit zeit_;
  std::shared_ptr<TestBildquelle> quelle_ = std::make_shared<TestBildquelle>();
  // The main display is listed second.
  std::shared_ptr<Bildschirme> bildschirme_ =
      festeBildschirme({{9, 2560, 0, 1280, 1024, false, "B"}, {7, 0, 0, 2560, 1600, true, "A"}});
  std::shared_ptr<TestZwischenablage> ablage_ = std::make_shared<TestZwischenablage>();
  std::shared_ptr<TestTonSystem> tonsystem_ = std::make_shared<TestTonSystem>();
  std::shared_ptr<AufzeichnenderEingeber> eingeber_ = std::make_shared<AufzeichnenderEingeber>();
  std::shared_ptr<TestZeigerWache> wache_;
  std::shared_ptr<Besitzer> besitzer_ = std::make_shared<Besitzer>();
  std::shared_ptr<Verbindung> host_;
  std::unique_ptr<Helfer> helfer_;
  std::shared_ptr<Sitzung> sitzung_;
  int marke_ = 0;

 private:
  std::shared_ptr<Bildquelle> alteQuelle_;
  std::shared_ptr<Bildschirme> alteBildschirme_;
  std::shared_ptr<Zwischenablage> alteAblage_;
  std::shared_ptr<TonSystem> alterTon_;
};

TEST_F(SitzungTest, HelloListsTheMainDisplayFirst) {
  beginnen();
  ASSERT_TRUE(helfer_->warte([](const auto& n) { return !n.empty(); }));
  const auto hallo = helfer_->von(Art::anmeldeAntwort);
  ASSERT_EQ(hallo.size(), 1u);
  const auto j = json::parse(alsText(hallo[0].inhalt));
  EXPECT_EQ(j, Sitzung::hallo(sitzung_->bildschirme(), Rechner::name(), Rechner::vollerName()));
  EXPECT_EQ(j["ok"], true);
  EXPECT_EQ(j["breite"], 2560);
  EXPECT_EQ(j["hoehe"], 1600);
  EXPECT_EQ(j["rechner"], Rechner::name());
  EXPECT_EQ(j["benutzer"], Rechner::vollerName());
  const json monitore = json::array({{{"nr", 0}, {"breite", 2560}, {"hoehe", 1600}, {"haupt", true}},
                                     {{"nr", 1}, {"breite", 1280}, {"hoehe", 1024}, {"haupt", false}}});
  EXPECT_EQ(j["monitore"], monitore);
  EXPECT_NE(protokoll().find("  Verbunden mit Anna über Heimnetz (LAN), 2 Bildschirm(e)\n"), std::string::npos);
}

TEST_F(SitzungTest, WithoutDisplaysTheHelperIsRefused) {
  Bildschirme::einsetzen(festeBildschirme({}));
  machen();
  EXPECT_FALSE(sitzung_->beginnen());
  ASSERT_TRUE(helfer_->warteAufEnde());
  const auto antwort = helfer_->von(Art::anmeldeAntwort);
  ASSERT_EQ(antwort.size(), 1u);
  EXPECT_EQ(json::parse(alsText(antwort[0].inhalt)), json({{"ok", false}, {"grund", "nein"}}));
  EXPECT_NE(protokoll().find("Fehler: kein Bildschirm verfügbar (Bildschirmaufnahme-Freigabe?)"), std::string::npos);
  EXPECT_TRUE(quelle_->auftraege().empty());
}

TEST_F(SitzungTest, MalformedAndUnknownMessagesChangeNothing) {
  beginnen();
  runde();
  eingeber_->leeren();
  struct Fall {
    const char* name;
    Art art;
    Bytes inhalt;
  };
  const std::vector<Fall> faelle = {
      {"6-byte mouse message", Art::mausEreignis, {0, 0, 0, 0, 0, 0}},
      {"2-byte key message", Art::tastenEreignis, {0x41, 0}},
      {"empty mouse message", Art::mausEreignis, {}},
      {"settings that are no object", Art::helferEinstellungen, nutzlast("[1,2]")},
      {"settings that do not parse", Art::helferEinstellungen, nutzlast("{\"fps\":")},
      {"settings of the wrong types", Art::helferEinstellungen,
       nutzlast(R"({"qualitaet":5,"fps":"20","monitor":1.5,"h264":1,"zwischenablage":"ja"})")},
      {"app command", Art::appBefehl, nutzlast("{}")},
      {"a type nobody knows", static_cast<Art>(99), nutzlast("x")},
      {"microphone state without a Boolean", Art::mikrofonZustand, nutzlast(R"({"an":1})")},
  };
  const auto vorher = sitzung_->einstellungen();
  for (const auto& f : faelle) {
    senden(f.art, f.inhalt);
    const auto e = sitzung_->einstellungen();
    EXPECT_EQ(e.fps, vorher.fps) << f.name;
    EXPECT_EQ(e.qualitaet, vorher.qualitaet) << f.name;
    EXPECT_EQ(e.monitor, vorher.monitor) << f.name;
    EXPECT_EQ(e.h264, vorher.h264) << f.name;
    EXPECT_EQ(e.zwischenablage, vorher.zwischenablage) << f.name;
    EXPECT_FALSE(e.neuStarten) << f.name;
  }
  zeit_.schleife().abarbeiten();
  EXPECT_TRUE(eingeber_->ereignisse().empty());
  EXPECT_TRUE(besitzer_->spricht.empty());
  EXPECT_TRUE(host_->kanal().offen());
}

TEST_F(SitzungTest, InputIsTakenFromItsFirstBytes) {
  beginnen();
  eingeber_->leeren();
  // Move to the middle of the main display, with two extra bytes behind the 7 that count.
  senden(Art::mausEreignis, {0xff, 0x7f, 0xff, 0x7f, 0, 0, 0, 0xaa, 0xbb});
  // A key whose third byte is 2 goes up, 1 goes down.
  senden(Art::tastenEreignis, {0x41, 0x00, 1});
  senden(Art::tastenEreignis, {0x41, 0x00, 2});
  const auto e = eingeber_->ereignisse();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].art, AufzeichnenderEingeber::Ereignis::Art::maus);
  EXPECT_EQ(e[0].ort.x, 1279);
  EXPECT_EQ(e[0].ort.y, 799);
  EXPECT_EQ(e[1].art, AufzeichnenderEingeber::Ereignis::Art::taste);
  EXPECT_TRUE(e[1].runter);
  EXPECT_EQ(e[2].taste, e[1].taste);
  EXPECT_FALSE(e[2].runter);
}

TEST_F(SitzungTest, PingIsEchoedWithItsPayload) {
  beginnen();
  senden(Art::laufzeitPing, {1, 2, 3});
  ASSERT_TRUE(helfer_->warte([](const auto& n) { return n.size() >= 2; }));
  const auto pongs = helfer_->von(Art::laufzeitPong);
  ASSERT_EQ(pongs.size(), 1u);
  EXPECT_EQ(pongs[0].inhalt, (Bytes{1, 2, 3}));
}

TEST_F(SitzungTest, ViewingSettingsAreClampedAndRestartOnlyOnChange) {
  beginnen();
  runde();
  struct Fall {
    const char* name;
    json einstellung;
    int fps;
    int monitor;
    bool neuStarten;
  };
  const Fall faelle[] = {
      {"fps 0", {{"fps", 0}}, 2, 0, true},
      {"fps -5 is still 2", {{"fps", -5}}, 2, 0, false},
      {"fps 31", {{"fps", 31}}, 30, 0, true},
      {"fps 45 while 30", {{"fps", 45}}, 30, 0, false},
      {"fps 3", {{"fps", 3}}, 3, 0, true},
      {"monitor out of range", {{"monitor", 2}}, 3, 0, false},
      {"monitor -1", {{"monitor", -1}}, 3, 0, false},
      {"second monitor", {{"monitor", 1}}, 3, 1, true},
      {"same quality", {{"qualitaet", "mittel"}}, 3, 1, false},
      {"design is not read", {{"design", "nacht"}}, 3, 1, false},
      {"other quality", {{"qualitaet", "hoch"}}, 3, 1, true},
  };
  for (const auto& f : faelle) {
    einstellen(f.einstellung);
    const auto e = sitzung_->einstellungen();
    EXPECT_EQ(e.fps, f.fps) << f.name;
    EXPECT_EQ(e.monitor, f.monitor) << f.name;
    EXPECT_EQ(e.neuStarten, f.neuStarten) << f.name;
    runde();
    EXPECT_FALSE(sitzung_->einstellungen().neuStarten) << f.name;
  }
  // The last restart captures the second display at the high preset, with mouse coordinates on it.
  const auto& a = quelle_->auftraege().back();
  EXPECT_EQ(a.bildschirm.id, 9u);
  EXPECT_EQ(a.bildrate, 3);
  EXPECT_EQ(sitzung_->aufnahme().guete, 0.85);
  EXPECT_EQ(a.breite, 1280);
  EXPECT_NE(protokoll().find("Aufnahme: Weg JPEG, Bildschirm 2 (1280×1024), gesendet 1280×1024, Qualität hoch, 3 fps"),
            std::string::npos);
  eingeber_->leeren();
  senden(Art::mausEreignis, {0, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(eingeber_->ereignisse().size(), 1u);
  EXPECT_EQ(eingeber_->ereignisse()[0].ort.x, 2560);
}

TEST_F(SitzungTest, PresetsByQualityWord) {
  struct Fall {
    const char* wort;
    int seite;
    double guete;
    int bitrate;
  };
  const Fall faelle[] = {{"hoch", 2560, 0.85, 8'000'000},  {"schnell", 1280, 0.55, 2'000'000},
                         {"mittel", 1920, 0.70, 4'000'000}, {"", 1920, 0.70, 4'000'000},
                         {"Hoch", 1920, 0.70, 4'000'000}};
  for (const auto& f : faelle) {
    const auto& v = Sitzung::vorgabe(f.wort);
    EXPECT_EQ(v.laengsteSeite, f.seite) << f.wort;
    EXPECT_EQ(v.guete, f.guete) << f.wort;
    EXPECT_EQ(v.bitrate, f.bitrate) << f.wort;
  }
}

TEST_F(SitzungTest, HelpWindowCommandIsExactlyMin) {
  beginnen();
  for (const char* befehl : {"min", "Min", "min ", "zeigen", ""}) senden(Art::gastFensterBefehl, nutzlast(befehl));
  EXPECT_TRUE(besitzer_->fenster.empty()) << "the window is worked on the main thread";
  zeit_.schleife().abarbeiten();
  using H = SitzungsBesitzer::Hilfefenster;
  EXPECT_EQ(besitzer_->fenster, (std::vector<H>{H::minimieren, H::zeigen, H::zeigen, H::zeigen, H::zeigen}));
}

TEST_F(SitzungTest, HelperTalkingAndChatReachTheOwner) {
  beginnen();
  senden(Art::mikrofonZustand, nutzlast(R"({"an":true})"));
  senden(Art::mikrofonZustand, nutzlast(R"({"an":false})"));
  senden(Art::chatText, {'H', 'a', 0xff, 'l'});
  zeit_.schleife().abarbeiten();
  EXPECT_EQ(besitzer_->spricht, (std::vector<bool>{true, false}));
  EXPECT_EQ(besitzer_->chats, (std::vector<std::string>{"Ha\xEF\xBF\xBDl"}));
  // An owner that is gone is skipped.
  besitzer_.reset();
  senden(Art::chatText, nutzlast("niemand"));
  senden(Art::mikrofonZustand, nutzlast(R"({"an":true})"));
  zeit_.schleife().abarbeiten();
}

TEST_F(SitzungTest, HelperAudioIsPlayed) {
  beginnen();
  senden(Art::mikrofonTon, {0x00, 0x40, 0x00, 0xc0});
  EXPECT_EQ(tonsystem_->gespielt(), (std::vector<float>{0.5f, -0.5f}));
}

TEST_F(SitzungTest, FolderRequestsFromSeveralThreadsAreEachAnswered) {
  // Fifty folders, each holding one file named after it.
  const auto ordner = test::wurzel() / "sitzung-ordner";
  std::filesystem::remove_all(ordner);
  // Appended to the path, not `"o" + ...`: g++ 12 at -O3 takes that for an overlapping copy.
  const auto pfad = [&](int i) { return ((ordner / "o") += std::to_string(i)).string(); };
  for (int i = 0; i < 50; ++i) {
    std::filesystem::create_directories(pfad(i));
    std::ofstream(pfad(i) + "/datei-" + std::to_string(i)) << std::string(static_cast<std::size_t>(i), 'x');
  }
  machen();
  auto lauf = std::async(std::launch::async, [s = sitzung_] { s->laufen(); });
  ASSERT_TRUE(helfer_->warte([](const auto& n) { return !n.empty(); }));

  std::vector<std::thread> faeden;
  for (int t = 0; t < 5; ++t) {
    faeden.emplace_back([&, t] {
      for (int i = t; i < 50; i += 5) helfer_->verbindung()->senden(Art::ordnerAnfrage, nutzlast(pfad(i)));
    });
  }
  for (auto& f : faeden) f.join();
  // The empty request asks for the starting points.
  helfer_->verbindung()->senden(Art::ordnerAnfrage);
  ASSERT_TRUE(helfer_->warte([](const auto& n) {
    return std::count_if(n.begin(), n.end(), [](const auto& x) { return x.art == Art::ordnerAntwort; }) >= 51;
  }));

  std::map<std::string, json> antworten;
  for (const auto& n : helfer_->von(Art::ordnerAntwort)) {
    auto j = json::parse(alsText(n.inhalt));
    const auto p = j.at("pfad").get<std::string>();
    EXPECT_TRUE(antworten.emplace(p, std::move(j)).second) << "answered twice: " << p;
  }
  ASSERT_EQ(antworten.size(), 51u);
  for (int i = 0; i < 50; ++i) {
    const auto& j = antworten[pfad(i)];
    EXPECT_EQ(j.at("eltern"), ordner.string());
    ASSERT_EQ(j.at("eintraege").size(), 1u) << j;
    const auto& e = j["eintraege"][0];
    EXPECT_EQ(e.at("n"), "datei-" + std::to_string(i));
    EXPECT_EQ(e.at("p"), pfad(i) + "/datei-" + std::to_string(i));
    EXPECT_EQ(e.at("g"), i);
  }
  EXPECT_TRUE(antworten[""].at("eltern").is_null());
  EXPECT_TRUE(antworten[""].at("eintraege").is_array());

  helfer_->verbindung()->senden(Art::sitzungEnde);
  ASSERT_TRUE(laeuftAus(lauf, 10ms, 2000));
}

TEST_F(SitzungTest, ClipboardIsForwardedOnlyWhenItChangesAndFits) {
  beginnen();
  einstellen({{"zwischenablage", true}});
  runde();
  EXPECT_TRUE(helfer_->von(Art::ablageText).empty()) << "text copied before the session";

  struct Fall {
    std::string text;
    bool gesendet;
  };
  const Fall faelle[] = {
      {std::string(999'999, 'a'), true},
      {std::string(1'000'000, 'b'), false},
      {"kurz", true},
      {"kurz", false},  // copied again: the same text is not sent twice
  };
  for (const auto& f : faelle) {
    const auto vorher = helfer_->von(Art::ablageText).size();
    ablage_->fremdKopieren(f.text);
    runde();
    const auto jetzt = helfer_->von(Art::ablageText);
    ASSERT_EQ(jetzt.size(), vorher + (f.gesendet ? 1 : 0)) << f.text.size();
    if (f.gesendet) {
      EXPECT_EQ(alsText(jetzt.back().inhalt), f.text);
    }
  }

  // A text from the helper lands on the clipboard and is not sent back.
  senden(Art::ablageText, nutzlast("vom Helfer"));
  EXPECT_EQ(ablage_->geschrieben(), (std::vector<std::string>{"vom Helfer"}));
  runde();
  runde();
  EXPECT_EQ(helfer_->von(Art::ablageText).size(), 2u);

  // Sharing off: nothing goes.
  einstellen({{"zwischenablage", false}});
  ablage_->fremdKopieren("privat");
  runde();
  EXPECT_EQ(helfer_->von(Art::ablageText).size(), 2u);
}

TEST_F(SitzungTest, JpegFlowControlWaitsForAcknowledgements) {
  beginnen();
  einstellen({{"bildOk", true}});
  runde();
  EXPECT_EQ(bilderNach(100ms, true), 1u);
  EXPECT_EQ(bilderNach(100ms, true), 1u);
  // Two unacknowledged: nothing more, although new pictures arrive.
  EXPECT_EQ(bilderNach(100ms, true), 0u);
  EXPECT_EQ(bilderNach(2500ms, true), 0u);
  // An acknowledgement frees one place.
  senden(Art::bildQuittung);
  EXPECT_EQ(bilderNach(100ms, true), 1u);
  EXPECT_EQ(bilderNach(100ms, true), 0u);
  // No acknowledgement for more than 3 s after the last one (0.2 s ago): released, count back to 0.
  EXPECT_EQ(bilderNach(2700ms, true), 0u);
  EXPECT_EQ(bilderNach(200ms, true), 1u);
  EXPECT_EQ(bilderNach(100ms, true), 1u);
  EXPECT_EQ(bilderNach(100ms, true), 0u);
  // Acknowledgements off: only the pacing limits.
  einstellen({{"bildOk", false}});
  EXPECT_EQ(bilderNach(100ms, true), 1u);
  EXPECT_EQ(bilderNach(100ms, true), 1u);
  EXPECT_EQ(bilderNach(100ms, true), 1u);
}

TEST_F(SitzungTest, StillScreenRepeatsJpegEveryTwoSeconds) {
  beginnen();
  runde();
  EXPECT_EQ(bilderNach(100ms, true), 1u);
  std::size_t bilder = 0;
  // 10 s in rounds of 0.1 s without a new frame.
  for (int i = 0; i < 100; ++i) bilder += bilderNach(100ms, false);
  EXPECT_EQ(bilder, 4u) << "one every 2 s (more than 2 s since the last, at 0.1 s steps: every 2.1 s)";
}

TEST_F(SitzungTest, AcknowledgementWithNothingOpenStaysAtZeroButRestartsTheWait) {
  beginnen();
  einstellen({{"bildOk", true}});
  runde();
  senden(Art::bildQuittung);
  EXPECT_EQ(bilderNach(100ms, true), 1u);
  EXPECT_EQ(bilderNach(100ms, true), 1u) << "the extra acknowledgement left no credit";
  EXPECT_EQ(bilderNach(100ms, true), 0u);
}

// The video path with the real encoder at the fast preset (1280 × 800 from the main display).
class SitzungVideoTest : public SitzungTest {
 protected:
  void videoBeginnen(Sitzung::KodiererMachen kodierer = {}) {
    beginnen(std::move(kodierer));
    einstellen({{"h264", true}, {"qualitaet", "schnell"}, {"fps", 10}});
    runde();
    ASSERT_TRUE(sitzung_->aufnahme().video);
  }
  // Video packets that arrived, and how many of them were key frames.
  std::pair<std::size_t, std::size_t> pakete() {
    const auto p = helfer_->von(Art::videoPaket);
    std::size_t keys = 0;
    for (const auto& n : p) keys += !n.inhalt.empty() && n.inhalt[0] == 1;
    return {p.size(), keys};
  }
};

TEST_F(SitzungVideoTest, VideoAllowsThreeUnacknowledgedFrames) {
  videoBeginnen();
  einstellen({{"bildOk", true}});
  std::size_t gesendet = 0;
  for (int i = 0; i < 5; ++i) gesendet += bilderNach(100ms, true, Art::videoPaket);
  EXPECT_EQ(gesendet, 3u);
  EXPECT_EQ(bilderNach(3100ms, true, Art::videoPaket), 1u);
  EXPECT_EQ(pakete().second, 1u) << "only the first frame after the start is a key frame";
  EXPECT_NE(protokoll().find("Video: H.264 Software, 2 Mbit/s"), std::string::npos);
}

TEST_F(SitzungVideoTest, StillScreenSendsNothingUntilAKeyFrameIsAsked) {
  videoBeginnen();
  EXPECT_EQ(bilderNach(100ms, true, Art::videoPaket), 1u);
  std::size_t bilder = 0;
  for (int i = 0; i < 30; ++i) bilder += bilderNach(100ms, false, Art::videoPaket);
  EXPECT_EQ(bilder, 0u);
  senden(Art::schluesselbildAnfrage);
  bilder = 0;
  for (int i = 0; i < 3; ++i) bilder += bilderNach(100ms, false, Art::videoPaket);
  EXPECT_EQ(bilder, 1u);
  EXPECT_EQ(pakete().second, 2u);
}

TEST_F(SitzungVideoTest, KeyFrameRequestsAreGrantedOnceASecond) {
  videoBeginnen();
  ASSERT_EQ(bilderNach(100ms, true, Art::videoPaket), 1u);
  const auto schluesselZeit = zeit_.uhr().jetzt();
  ASSERT_EQ(pakete().second, 1u);
  // Two requests 0.3 s apart, the first 0.5 s after the key frame; new frames all the while.
  std::optional<Uhr::Dauer> erzwungen;
  for (int i = 1; i <= 15; ++i) {
    if (i == 5 || i == 8) senden(Art::schluesselbildAnfrage);
    bilderNach(100ms, true, Art::videoPaket);
    if (!erzwungen && pakete().second == 2) erzwungen = zeit_.uhr().jetzt() - schluesselZeit;
  }
  EXPECT_EQ(pakete().second, 2u) << "one forced key frame for both requests";
  ASSERT_TRUE(erzwungen);
  EXPECT_GE(*erzwungen, 1000ms);
  EXPECT_LE(*erzwungen, 1100ms);
}

TEST_F(SitzungVideoTest, EncoderFailureFallsBackToJpegWithOneNotice) {
  int versuche = 0;
  videoBeginnen([&](int, int, int, int) {
    ++versuche;
    return std::unique_ptr<VideoKodierer>();
  });
  bilderNach(100ms, true, Art::videoPaket);
  runde();
  EXPECT_FALSE(sitzung_->aufnahme().video);
  EXPECT_FALSE(sitzung_->einstellungen().videoGeht);
  EXPECT_EQ(bilderNach(100ms, true), 1u) << "JPEG now";
  // Asking for video again changes the wish and logs it, but nothing restarts.
  einstellen({{"h264", false}});
  einstellen({{"h264", true}});
  EXPECT_FALSE(sitzung_->einstellungen().neuStarten);
  for (int i = 0; i < 5; ++i) bilderNach(100ms, true);
  EXPECT_EQ(versuche, 1);
  const auto status = helfer_->von(Art::gegenstelleStatus);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(json::parse(alsText(status[0].inhalt)), json({{"video", false}}));
  const auto text = protokoll();
  EXPECT_EQ(zaehlen(text, "Video: H.264 nicht möglich, weiter mit JPEG"), 1u);
  EXPECT_EQ(zaehlen(text, "Helfer: H.264 an"), 2u);
  EXPECT_EQ(zaehlen(text, "Helfer: H.264 aus"), 1u);
}

TEST_F(SitzungVideoTest, StatisticsLinesEveryTenSeconds) {
  videoBeginnen();
  senden(Art::schluesselbildAnfrage);
  for (int i = 0; i < 50; ++i) bilderNach(200ms, true, Art::videoPaket);
  const auto text = protokoll();
  EXPECT_EQ(zaehlen(text, "Bilder in 10 s: "), 1u) << text;
  // 50 frames in 10 s (the window opened at the start, one round before the first frame).
  EXPECT_NE(text.find("Bilder in 10 s: 50 (5.0/s, H.264)"), std::string::npos) << text;
  EXPECT_NE(text.find("VideoKey-Anfragen 1, ausgelassen 0, Sende-Schlange max "), std::string::npos) << text;
  EXPECT_NE(text.find("Leitung 10 s: Key 2 ("), std::string::npos) << text;
}

TEST_F(SitzungTest, StatisticsInJpegModeHaveNoVideoPart) {
  beginnen();
  runde();
  for (int i = 0; i < 20; ++i) bilderNach(500ms, i % 2 == 0);
  const auto text = protokoll();
  EXPECT_NE(text.find("Bilder in 10 s: 10 (1.0/s, JPEG)"), std::string::npos) << text;
  EXPECT_NE(text.find("Leitung 10 s: ausgelassen 0, Sende-Schlange max "), std::string::npos) << text;
}

TEST_F(SitzungTest, BlackCaptureWarnsOncePerSession) {
  beginnen();
  runde();
  for (int i = 0; i < 6; ++i) {
    zeit_.uhr().vorstellen(100ms);
    liefern(0);
    runde();
  }
  EXPECT_EQ(besitzer_->schwarz, 1);
  auto chats = helfer_->von(Art::chatText);
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_EQ(alsText(chats[0].inhalt),
            "Hinweis vom Rechner: Die Bildschirmaufnahme liefert nur ein schwarzes Bild. Bitte am Rechner VYN Remote "
            "neu starten lassen (Hinweis dort) oder prüfen, ob der Bildschirm gesperrt ist.");
  // A restart checks again, but the warning is not repeated.
  einstellen({{"fps", 20}});
  runde();
  for (int i = 0; i < 8; ++i) {
    zeit_.uhr().vorstellen(100ms);
    liefern(0);
    runde();
  }
  EXPECT_EQ(besitzer_->schwarz, 1);
  EXPECT_EQ(helfer_->von(Art::chatText).size(), 1u);
  EXPECT_EQ(zaehlen(protokoll(), "Warnung: die ersten Aufnahmen sind komplett schwarz"), 1u);
}

TEST_F(SitzungTest, CaptureThatFailsOrEndsIsRetriedAfterASecond) {
  beginnen();
  quelle_->scheitern(Bildquelle::Stufe::aufnahme, {"weg", 1});
  const auto r = runde();
  EXPECT_EQ(r.schlaf, 1s);
  EXPECT_TRUE(sitzung_->einstellungen().neuStarten);
  EXPECT_TRUE(quelle_->auftraege().empty());
  runde();
  ASSERT_EQ(quelle_->auftraege().size(), 1u);
  // The stream ends by itself: logged, a second's pause, then a new start.
  quelle_->beenden({"verloren", 7});
  sitzung_->aufnahme().leeren();
  EXPECT_EQ(runde().schlaf, 1s);
  runde();
  EXPECT_EQ(quelle_->auftraege().size(), 2u);
  const auto text = protokoll();
  EXPECT_NE(text.find("Fehler: Bildschirmaufnahme startet nicht, neuer Versuch"), std::string::npos);
  EXPECT_NE(text.find("Fehler: Bildschirmaufnahme beendet, neuer Versuch"), std::string::npos);
}

TEST_F(SitzungTest, PacingFollowsTheFrameRate) {
  beginnen();
  runde();
  struct Fall {
    int fps;
    Uhr::Dauer runde;
  };
  const Fall faelle[] = {{2, 500ms}, {30, std::chrono::duration_cast<Uhr::Dauer>(std::chrono::duration<double>(1.0 / 30))}};
  for (const auto& f : faelle) {
    einstellen({{"fps", f.fps}});
    runde();
    EXPECT_EQ(runde().schlaf, f.runde) << f.fps;
  }
}

TEST_F(SitzungTest, MicrophoneSwitchesAndSendsItsAudio) {
  beginnen();
  ASSERT_TRUE(sitzung_->mikro(true));
  std::vector<float> block(Ton::blockFrames, 0.5f);
  ASSERT_TRUE(tonsystem_->liefern(block));
  EXPECT_TRUE(sitzung_->mikro(false));
  EXPECT_EQ(tonsystem_->laufendeAufnahmen(), 0);
  abgleichen();
  const auto zustand = helfer_->von(Art::mikrofonZustand);
  ASSERT_EQ(zustand.size(), 2u);
  EXPECT_EQ(json::parse(alsText(zustand[0].inhalt)), json({{"mikro", true}}));
  EXPECT_EQ(json::parse(alsText(zustand[1].inhalt)), json({{"mikro", false}}));
  const auto ton = helfer_->von(Art::mikrofonTon);
  ASSERT_EQ(ton.size(), 1u);
  EXPECT_EQ(ton[0].inhalt.size(), Ton::blockFrames * 2);

  tonsystem_->aufnahmeScheitern(true);
  EXPECT_FALSE(sitzung_->mikro(true));
  abgleichen();
  EXPECT_EQ(helfer_->von(Art::mikrofonZustand).size(), 2u);
  const auto text = protokoll();
  EXPECT_NE(text.find("  Mikrofon an\n"), std::string::npos);
  EXPECT_NE(text.find("  Mikrofon aus\n"), std::string::npos);
  EXPECT_NE(text.find("  Fehler: Mikrofon startet nicht\n"), std::string::npos);
}

TEST_F(SitzungTest, MicrophoneAnsweredAfterTheEndStartsNothing) {
  beginnen();
  sitzung_->abbauen();
  EXPECT_FALSE(sitzung_->mikro(true));
  EXPECT_EQ(tonsystem_->aufnahmeStarts(), 0);
}

TEST_F(SitzungTest, SilentHelperIsCutOffAndEverythingIsReleased) {
  machen();
  auto lauf = std::async(std::launch::async, [s = sitzung_] { s->laufen(); });
  ASSERT_TRUE(helfer_->warte([](const auto& n) { return !n.empty(); }));
  // The helper holds a key and a button; then it falls silent.
  helfer_->verbindung()->senden(Art::tastenEreignis, {0x38, 0x00, 1});
  helfer_->verbindung()->senden(Art::mausEreignis, {0, 0, 0, 0, 1, 0, 0});
  for (int i = 0; i < 1000 && eingeber_->ereignisse().size() < 2; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(eingeber_->ereignisse().size(), 2u);
  EXPECT_EQ(wache_->starts(), 1);
  // 14 s of silence: still running.
  for (int i = 0; i < 140; ++i) zeit_.uhr().vorstellen(100ms);
  EXPECT_EQ(lauf.wait_for(0s), std::future_status::timeout);
  ASSERT_TRUE(laeuftAus(lauf, 100ms, 600));
  EXPECT_FALSE(host_->kanal().offen());
  EXPECT_FALSE(wache_->laeuft());
  EXPECT_FALSE(quelle_->laeuft());
  EXPECT_EQ(eingeber_->aktuelleFlaggen(), 0u);
  const auto e = eingeber_->ereignisse();
  ASSERT_GE(e.size(), 4u);
  // Both released after the session, the left button up and the held key up.
  const bool knopfLos = std::any_of(e.begin() + 2, e.end(), [](const auto& x) {
    return x.art == AufzeichnenderEingeber::Ereignis::Art::maus && x.maus == Eingeber::Maus::linksHoch;
  });
  const bool tasteLos = std::any_of(e.begin() + 2, e.end(), [&](const auto& x) {
    return x.art == AufzeichnenderEingeber::Ereignis::Art::taste && !x.runter;
  });
  EXPECT_TRUE(knopfLos);
  EXPECT_TRUE(tasteLos);
  const auto text = protokoll();
  const auto getrennt = text.rfind("  Getrennt von Anna\n");
  ASSERT_NE(getrennt, std::string::npos) << text;
  EXPECT_EQ(getrennt + std::strlen("  Getrennt von Anna\n"), text.size()) << "the last line";
  EXPECT_FALSE(sitzung_->mikro(true));
}

TEST_F(SitzungTest, AFrameArrivingWhileTheLoopSleepsGoesOutAtOnce) {
  machen();
  auto lauf = std::async(std::launch::async, [s = sitzung_] { s->laufen(); });
  // The clock stands still from here on: only a frame can end the loop's sleep.
  for (int i = 0; i < 2000 && quelle_->starts() == 0; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(quelle_->starts(), 1u);
  for (int runde = 1; runde <= 2; ++runde) {
    quelle_->liefern(bild(Bildformat::bgra, 64, 48, 200));
    EXPECT_TRUE(helfer_->warte([&](const std::vector<Nachricht>& n) {
      return std::count_if(n.begin(), n.end(), [](const Nachricht& x) { return x.art == Art::bildJpeg; }) == runde;
    })) << "picture " << runde;
  }
  helfer_->verbindung()->senden(Art::sitzungEnde);
  ASSERT_TRUE(laeuftAus(lauf, 10ms, 2000));
}

TEST_F(SitzungTest, EndMessageEndsTheSession) {
  machen();
  auto lauf = std::async(std::launch::async, [s = sitzung_] { s->laufen(); });
  ASSERT_TRUE(helfer_->warte([](const auto& n) { return !n.empty(); }));
  helfer_->verbindung()->senden(Art::sitzungEnde);
  ASSERT_TRUE(laeuftAus(lauf, 10ms, 2000));
  EXPECT_TRUE(helfer_->warteAufEnde());
  EXPECT_NE(protokoll().find("  Getrennt von Anna\n"), std::string::npos);
}

}  // namespace
}  // namespace vyn
