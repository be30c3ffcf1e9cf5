// The host session's file transfers against a helper over the in-memory transport, with real files in
// the test process's temporary folder and the manual clock. The helper's messages are handed to the
// session's dispatch on the test's thread; the session's own sends run on their sender threads as in a
// real session, and the helper's end records what arrives.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <future>

#include "basis/loslassen.h"
#include "basis/netz.h"
#include "basis/protokoll.h"
#include "basis/sprache.h"
#include "datei_gegenstelle.h"
#include "dienst/sitzung.h"
#include "plattform/datei.h"
#include "plattform/pfade.h"
#include "plattform/test/speicher_transport.h"
#include "plattform/test/test_eingabe.h"
#include "plattform/test/test_hauptschleife.h"
#include "testordner.h"
#include "warten_bis.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using Art = NachrichtenArt;
namespace fs = std::filesystem;

Bytes nutzlast(const std::string& t) { return Bytes(t.begin(), t.end()); }
Bytes nutzlast(const json& j) {
  const auto text = Json::text(j);
  return Bytes(text.begin(), text.end());
}

Bytes stueck(std::int32_t nr, std::string_view daten) {
  Bytes b(4 + daten.size());
  for (std::size_t i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(nr) >> (8 * i));
  std::copy(daten.begin(), daten.end(), b.begin() + 4);
  return b;
}

std::string protokoll() {
  Protokoll::leeren();
  return ganzLesen(Protokoll::datei()).value_or("");
}

bool enthaelt(const std::string& text, const std::string& zeile) {
  return text.find("  " + zeile + "\n") != std::string::npos;
}

std::string inhalt(const fs::path& pfad) { return ganzLesen(pfad).value_or("<fehlt>"); }

// Whether this process holds a descriptor open on `pfad`.
bool offenInDiesemProzess(const fs::path& pfad) {
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code fehler;
    if (fs::read_symlink(e.path(), fehler) == pfad) return true;
  }
  return false;
}

bool senderFadenDa() { return test::fadenDa({"vyn.datei"}); }

// The host service as far as the file transfers reach it: every report in the order of the calls,
// with the clock's time, and the list of rows as the service would show it.
struct Besitzer final : SitzungsBesitzer {
  struct Meldung {
    std::string id;
    bool zeile = false;
    std::int64_t fertig = 0;
    std::optional<std::string> zustand;
    Uhr::Zeitpunkt zeit;
  };

  void helferSprechen(bool) override {}
  void hilfefensterBefehl(Hilfefenster) override {}
  void chatEmpfangen(std::string) override {}
  void schwarzbildErkannt() override {}
  void uebertragung(Uebertragung zeile) override {
    std::function<void(const Uebertragung&)> haken;
    {
      std::scoped_lock lock(sperre);
      meldungen.push_back({zeile.id, true, zeile.fertig, zeile.zustand, Uhr::gemeinsam().jetzt()});
      zeilen.push_back(zeile);
      haken = beiZeile;
      neu.notify_all();
    }
    if (haken) haken(zeile);
  }
  void fortschritt(std::string id, std::int64_t fertig, std::optional<std::string> zustand) override {
    std::scoped_lock lock(sperre);
    meldungen.push_back({std::move(id), false, fertig, std::move(zustand), Uhr::gemeinsam().jetzt()});
    neu.notify_all();
  }

  // The rows after applying every report in order, as the service's list does.
  std::map<std::string, Uebertragung> liste() {
    std::scoped_lock lock(sperre);
    std::map<std::string, Uebertragung> rows;
    std::size_t z = 0;
    for (const auto& m : meldungen) {
      if (m.zeile) {
        rows[m.id] = zeilen[z++];
        continue;
      }
      const auto r = rows.find(m.id);
      if (r == rows.end()) continue;
      if (m.fertig >= 0) r->second.fertig = m.fertig;
      if (m.zustand) r->second.zustand = *m.zustand;
    }
    return rows;
  }
  std::optional<Uebertragung> zeile(const std::string& id) {
    auto l = liste();
    const auto r = l.find(id);
    if (r == l.end()) return std::nullopt;
    return r->second;
  }
  // Waits (real time) until the row `id` is in the state `zustand`.
  bool warte(const std::string& id, const std::string& zustand) {
    return test::warteBis([&] {
      auto z = zeile(id);
      return z && z->zustand == zustand;
    });
  }
  // How many reports set a state on `id` after its row was added: a transfer ends exactly once.
  int zustaende(const std::string& id) {
    std::scoped_lock lock(sperre);
    int n = 0;
    for (const auto& m : meldungen) n += !m.zeile && m.id == id && m.zustand;
    return n;
  }
  std::vector<Meldung> alle() {
    std::scoped_lock lock(sperre);
    return meldungen;
  }

  std::mutex sperre;
  std::condition_variable neu;
  std::vector<Meldung> meldungen;
  std::vector<Uebertragung> zeilen;
  std::function<void(const Uebertragung&)> beiZeile;
};

class SitzungDateien : public testing::Test {
 protected:
  SitzungDateien() {
    std::error_code fehler;
    fs::remove(Protokoll::datei(), fehler);
    // Every test starts with an empty receive folder, also when the tests of this file share a process.
    fs::remove_all(empfangsordner(), fehler);
    fs::remove_all(test::wurzel() / "helfer", fehler);
    Sprache::setzen("de");
    alteBildschirme_ = Bildschirme::einsetzen(bildschirme_);
    auto paar = speicherpaar();
    ventil_ = paar.ventilA;
    host_ = Verbindung::erstellen(std::make_unique<Kanal>(std::move(paar.a)), false);
    helfer_ = std::make_unique<test::DateiGegenstelle>(
        Verbindung::erstellen(std::make_unique<Kanal>(std::move(paar.b)), false), test::wurzel() / "helfer");
    Sitzung::Teile teile;
    teile.eingabe = std::make_unique<Eingabe>(std::make_shared<AufzeichnenderEingeber>(),
                                              std::make_shared<TestZeigerWache>(), bildschirme_);
    sitzung_ = Sitzung::erstellen(host_, "Anna", besitzer_, std::move(teile));
  }

  ~SitzungDateien() override {
    ventil_->freigeben();
    host_->schliessen();
    EXPECT_TRUE(test::warteBis([] { return !senderFadenDa(); })) << "a sender thread hangs";
    sitzung_.reset();
    auto helfer = helfer_->verbindung();
    helfer_.reset();
    EXPECT_TRUE(test::loslassen(host_, helfer));
    Bildschirme::einsetzen(alteBildschirme_);
  }

  void senden(Art art, Bytes inhalt = {}) { sitzung_->verarbeiten({art, std::move(inhalt)}); }
  void kopf(const json& j) { senden(Art::dateiKopf, nutzlast(j)); }

  static fs::path empfangsordner() { return Pfade::gemeinsam().downloads() / "VYN Remote"; }
  static fs::path quelle(const std::string& name, std::size_t groesse, std::uint64_t saat = 7) {
    const auto pfad = test::wurzel() / "quelle" / name;
    fs::create_directories(pfad.parent_path());
    EXPECT_TRUE(test::musterDatei(pfad, groesse, saat));
    return pfad;
  }
  // Waits until everything the host queued so far has reached the helper: once both queues are empty, a
  // ping's answer comes behind the last message taken.
  void abgleichen() {
    ASSERT_TRUE(test::warteBis([&] { return host_->messwerte().jetzt == 0; }));
    const std::string marke = std::to_string(++marke_);
    senden(Art::laufzeitPing, nutzlast(marke));
    ASSERT_TRUE(helfer_->warte([&] {
      for (const auto& e : helfer_->alle()) {
        if (e.art == Art::laufzeitPong && alsText(e.inhalt) == marke) return true;
      }
      return false;
    }));
  }
  // The chunk sizes (without the number) the helper got for `nr`, in order.
  std::vector<std::size_t> stuecke(std::int32_t nr) {
    std::vector<std::size_t> groessen;
    for (const auto& e : helfer_->von(Art::dateiStueck)) {
      if (Netz::le32(e.inhalt, 0) == nr) groessen.push_back(e.groesse - 4);
    }
    return groessen;
  }
  std::size_t zaehlen(Art art, std::int64_t nr) {
    std::size_t n = 0;
    for (const auto& e : helfer_->von(art)) n += Json::ganzzahl(Json::objekt(alsText(e.inhalt)), "nr").wert == nr;
    return n;
  }

  TestZeit zeit_;
  std::shared_ptr<Bildschirme> bildschirme_ = festeBildschirme({{7, 0, 0, 1280, 800, true, "A"}});
  std::shared_ptr<Besitzer> besitzer_ = std::make_shared<Besitzer>();
  std::shared_ptr<Schreibventil> ventil_;
  std::shared_ptr<Verbindung> host_;
  std::unique_ptr<test::DateiGegenstelle> helfer_;
  std::shared_ptr<Sitzung> sitzung_;
  int marke_ = 0;

 private:
  std::shared_ptr<Bildschirme> alteBildschirme_;
};

// ---- Names of received files ----

TEST(FreierName, EachAnnouncedNameGetsAFileOfItsOwnInTheFolder) {
  const auto ordner = test::wurzel() / "namen";
  fs::remove_all(ordner);
  fs::create_directories(ordner);
  std::ofstream(ordner / "a") << "schon da";
  fs::create_symlink(test::wurzel() / "nirgends" / "ziel", ordner / "link.txt");
  const std::string ue = "\xC3\xBC";  // ü, two bytes
  std::string lang;
  for (int i = 0; i < 148; ++i) lang += ue;
  lang += ".txt";  // 300 bytes
  std::string lang1, lang2;
  for (int i = 0; i < 125; ++i) lang1 += ue;  // 250 bytes + ".txt" = 254
  for (int i = 0; i < 123; ++i) lang2 += ue;  // 246 bytes + " (2).txt" = 254

  struct Fall {
    std::string angekuendigt;
    std::string ergebnis;
  };
  const std::vector<Fall> faelle = {
      {"bericht.pdf", "bericht.pdf"},
      {"bericht.pdf", "bericht (2).pdf"},
      {"bericht.pdf", "bericht (3).pdf"},
      {"notizen", "notizen"},
      {"notizen", "notizen (2)"},
      {"../geheim/a:b.txt", "a_b.txt"},
      {"", "Datei"},
      {"/", "Datei (2)"},
      {std::string("a\0b", 3), "a_b"},
      {std::string("a\0", 2), "a_"},
      {"x/", "x"},
      {"ordner/unter/", "unter"},
      {"link.txt", "link (2).txt"},
      {".bashrc", ".bashrc"},
      {".bashrc", ".bashrc (2)"},
      {"archiv.tar.gz", "archiv.tar.gz"},
      {"archiv.tar.gz", "archiv.tar (2).gz"},
      {lang, lang1 + ".txt"},
      {lang, lang2 + " (2).txt"},
  };
  for (const auto& f : faelle) {
    auto datei = Sitzung::freierName(ordner, f.angekuendigt);
    ASSERT_TRUE(datei) << f.ergebnis;
    EXPECT_EQ(datei->pfad, ordner / f.ergebnis);
    EXPECT_TRUE(datei->griff.offen()) << f.ergebnis;
    EXPECT_LE(datei->pfad.filename().string().size(), 255u);
    EXPECT_TRUE(datei->griff.schreiben(alsBytes("neu"))) << f.ergebnis;
  }
  // Nothing outside the folder, no link followed, and the file that was there kept its content.
  EXPECT_FALSE(fs::exists(test::wurzel() / "geheim"));
  EXPECT_FALSE(fs::exists(test::wurzel() / "nirgends"));
  EXPECT_TRUE(fs::is_symlink(ordner / "link.txt"));
  EXPECT_EQ(inhalt(ordner / "a"), "schon da");
  EXPECT_EQ(inhalt(ordner / "bericht (2).pdf"), "neu");
}

TEST(FreierName, AFolderThatCannotHoldFilesGivesNothing) {
  const auto keinOrdner = test::wurzel() / "keinOrdner";
  fs::remove(keinOrdner);
  std::ofstream(keinOrdner) << "eine Datei";
  EXPECT_FALSE(Sitzung::freierName(keinOrdner, "x.txt"));
}

// ---- Sending ----

TEST_F(SitzungDateien, AFileTravelsAsStartChunksAndEndBehindTheBulkQueue) {
  const auto datei = quelle("daten.bin", 600'000);
  // The sender is busy with one picture at a held valve and another waits in the bulk queue: the start
  // overtakes it, the chunks and the end queue behind it.
  ventil_->anhalten();
  host_->senden(Art::bildJpeg, Bytes(10, 1));
  ASSERT_TRUE(ventil_->warteAufGehaltene(1));
  host_->senden(Art::bildJpeg, Bytes(20, 2));
  sitzung_->dateiSenden(datei.string());
  ASSERT_TRUE(besitzer_->warte("aus-1", "fertig"));
  ventil_->freigeben();
  ASSERT_TRUE(helfer_->warte([&] { return helfer_->empfangen(1) && helfer_->empfangen(1)->stand == test::DateiGegenstelle::Stand::fertig; }));

  std::vector<Art> folge;
  for (const auto& e : helfer_->alle()) folge.push_back(e.art);
  EXPECT_EQ(folge, (std::vector<Art>{Art::bildJpeg, Art::dateiKopf, Art::bildJpeg, Art::dateiStueck, Art::dateiStueck,
                                     Art::dateiStueck, Art::dateiSchluss}));
  const auto kopf = helfer_->von(Art::dateiKopf);
  ASSERT_EQ(kopf.size(), 1u);
  EXPECT_EQ(json::parse(alsText(kopf[0].inhalt)),
            json({{"nr", 1}, {"name", "daten.bin"}, {"groesse", 600'000}, {"art", nullptr}}));
  EXPECT_EQ(stuecke(1), (std::vector<std::size_t>{262'144, 262'144, 75'712}));
  EXPECT_EQ(json::parse(alsText(helfer_->von(Art::dateiSchluss)[0].inhalt)), json({{"nr", 1}}));
  EXPECT_EQ(test::dateiHash(helfer_->empfangen(1)->pfad), test::dateiHash(datei));

  const auto zeile = besitzer_->zeile("aus-1");
  ASSERT_TRUE(zeile);
  EXPECT_EQ(zeile->nr, 1);
  EXPECT_EQ(zeile->name, "daten.bin");
  EXPECT_FALSE(zeile->eingehend);
  EXPECT_EQ(zeile->groesse, 600'000);
  EXPECT_EQ(zeile->fertig, 600'000);
  EXPECT_EQ(zeile->ziel, datei);
  EXPECT_EQ(besitzer_->zustaende("aus-1"), 1);
  const auto text = protokoll();
  EXPECT_TRUE(enthaelt(text, "Sende Datei " + datei.string() + " (600000 Bytes)")) << text;
  EXPECT_TRUE(enthaelt(text, "Datei gesendet: daten.bin")) << text;
}

TEST_F(SitzungDateien, AnEmptyFileIsStartAndEndOnly) {
  const auto datei = quelle("leer", 0);
  sitzung_->dateiSenden(datei.string());
  ASSERT_TRUE(besitzer_->warte("aus-1", "fertig"));
  abgleichen();
  ASSERT_TRUE(helfer_->warte([&] { return helfer_->empfangen(1) && helfer_->empfangen(1)->stand == test::DateiGegenstelle::Stand::fertig; }));
  EXPECT_EQ(json::parse(alsText(helfer_->von(Art::dateiKopf)[0].inhalt))["groesse"], 0);
  EXPECT_TRUE(helfer_->von(Art::dateiStueck).empty());
  EXPECT_EQ(zaehlen(Art::dateiSchluss, 1), 1u);
  EXPECT_EQ(besitzer_->zeile("aus-1")->fertig, 0);
}

TEST_F(SitzungDateien, SendsAreNumberedInTurn) {
  const auto a = quelle("a", 10);
  const auto b = quelle("b", 20);
  const auto c = quelle("c", 30);
  for (const auto& p : {a, b, c}) sitzung_->dateiSenden(p.string());
  for (const auto* id : {"aus-1", "aus-2", "aus-3"}) ASSERT_TRUE(besitzer_->warte(id, "fertig")) << id;
  EXPECT_EQ(besitzer_->zeile("aus-2")->name, "b");
  EXPECT_EQ(besitzer_->zeile("aus-3")->fertig, 30);
}

TEST_F(SitzungDateien, SendProgressIsReportedAtMostFourTimesASecond) {
  // Every frame the host writes moves the clock on by a tenth of a second; the bulk queue's limit keeps
  // the sender from running far ahead of the writes.
  ventil_->beimSchreiben([this] { zeit_.uhr().vorstellen(100ms); });
  const auto datei = quelle("gross", 40 * 262'144);
  const auto beginn = zeit_.uhr().jetzt();
  sitzung_->dateiSenden(datei.string());
  ASSERT_TRUE(besitzer_->warte("aus-1", "fertig"));
  std::vector<Besitzer::Meldung> zwischen;
  Uhr::Zeitpunkt ende{};
  for (const auto& m : besitzer_->alle()) {
    if (m.id == "aus-1" && !m.zeile && !m.zustand) zwischen.push_back(m);
    if (m.id == "aus-1" && m.zustand) ende = m.zeit;
  }
  // The reports are taken when they arrive, which may be a write later than the sender decided; so
  // their number is checked against the time that passed: each one needs more than 0.25 s of its own.
  const auto vergangen = ende - beginn;
  ASSERT_GE(vergangen, 2s) << "the clock moved a tenth of a second per chunk written";
  EXPECT_GE(zwischen.size(), 3u);
  EXPECT_LE(zwischen.size(), static_cast<std::size_t>(vergangen / 250ms));
  std::int64_t bytesVorher = 0;
  for (const auto& m : zwischen) {
    EXPECT_GT(m.fertig, bytesVorher);
    bytesVorher = m.fertig;
  }
  EXPECT_EQ(besitzer_->zeile("aus-1")->fertig, 40 * 262'144);
}

TEST_F(SitzungDateien, UnreadableRequestsGetTheNoticeAndNoRow) {
  const auto ordner = test::wurzel() / "ein ordner";
  fs::create_directories(ordner);
  const auto datei = quelle("lesbar", 10);
  const auto fifo = test::wurzel() / "fifo";
  fs::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Fall {
    std::string pfad;
    std::string sprache;
    std::string hinweis;
  };
  const std::vector<Fall> faelle = {
      {ordner.string(), "de", "Datei kann auf dem Rechner nicht gelesen werden: ein ordner"},
      {(test::wurzel() / "fehlt.txt").string(), "de", "Datei kann auf dem Rechner nicht gelesen werden: fehlt.txt"},
      {fifo.string(), "en", "File cannot be read on the computer: fifo"},
      {"/dev/null", "de", "Datei kann auf dem Rechner nicht gelesen werden: null"},
      // A file exists at the part before the NUL; it is not the one asked for.
      {datei.string() + std::string("\0.txt", 5), "de",
       "Datei kann auf dem Rechner nicht gelesen werden: lesbar" + std::string("\0.txt", 5)},
  };
  for (const auto& f : faelle) {
    Sprache::setzen(f.sprache);
    senden(Art::dateiAnforderung, nutzlast(f.pfad));
    ASSERT_TRUE(helfer_->warte([&] {
      const auto chats = helfer_->von(Art::chatText);
      return !chats.empty() && alsText(chats.back().inhalt) == f.hinweis;
    })) << f.pfad;
    ASSERT_TRUE(test::warteBis([] { return !senderFadenDa(); })) << f.pfad;
  }
  EXPECT_TRUE(besitzer_->alle().empty());
  EXPECT_TRUE(helfer_->von(Art::dateiKopf).empty());
  const auto text = protokoll();
  for (const auto& f : faelle) EXPECT_TRUE(enthaelt(text, "Fehler: Datei nicht lesbar " + f.pfad)) << f.pfad;
}

TEST_F(SitzungDateien, AFileThatFailsToReadTellsTheHelperAndFails) {
  // Reading this file at its start fails on Linux (nothing is mapped at address 0).
  sitzung_->dateiSenden("/proc/self/mem");
  ASSERT_TRUE(besitzer_->warte("aus-1", "fehler"));
  abgleichen();
  EXPECT_EQ(zaehlen(Art::dateiKopf, 1), 1u);
  EXPECT_EQ(zaehlen(Art::dateiStopp, 1), 1u);
  EXPECT_EQ(zaehlen(Art::dateiSchluss, 1), 0u);
  EXPECT_TRUE(enthaelt(protokoll(), "Fehler: Datei nicht lesbar /proc/self/mem"));
}

TEST_F(SitzungDateien, ASendEndsInFailureWhenTheSessionEnds) {
  ventil_->anhalten();
  sitzung_->dateiSenden(quelle("gross", 8 * 262'144).string());
  ASSERT_TRUE(test::warteBis([&] { return host_->messwerte().jetzt >= 4; }));
  // Closing waits for the stuck write on the clock, which this thread moves on meanwhile.
  auto ende = std::async(std::launch::async, [s = sitzung_] { s->abbauen(); });
  while (ende.wait_for(1ms) != std::future_status::ready) zeit_.uhr().vorstellen(100ms);
  ASSERT_TRUE(besitzer_->warte("aus-1", "fehler"));
  EXPECT_EQ(besitzer_->zustaende("aus-1"), 1);
}

// ---- Receiving ----

TEST_F(SitzungDateien, AFileIsReceivedUnderItsCleanNameWithPacedProgress) {
  kopf({{"nr", 12}, {"name", "../geheim/a:b.txt"}, {"groesse", 1000}, {"art", "irgendwas"}});
  const auto ziel = empfangsordner() / "a_b.txt";
  ASSERT_TRUE(fs::exists(ziel));
  std::string erwartet;
  for (int i = 0; i < 6; ++i) {
    zeit_.uhr().vorstellen(100ms);
    const std::string teil(100, static_cast<char>('a' + i));
    erwartet += teil;
    senden(Art::dateiStueck, stueck(12, teil));
  }
  senden(Art::dateiSchluss, nutzlast(json{{"nr", 12}}));
  // Chunks after the end are dropped.
  senden(Art::dateiStueck, stueck(12, "spaet"));
  EXPECT_EQ(inhalt(ziel), erwartet);
  EXPECT_FALSE(offenInDiesemProzess(ziel));

  const auto zeile = besitzer_->zeile("ein-12");
  ASSERT_TRUE(zeile);
  EXPECT_EQ(zeile->nr, 12);
  EXPECT_EQ(zeile->name, "a_b.txt");
  EXPECT_TRUE(zeile->eingehend);
  EXPECT_EQ(zeile->groesse, 1000);
  EXPECT_EQ(zeile->fertig, 600) << "received bytes are not checked against the announced size";
  EXPECT_EQ(zeile->zustand, "fertig");
  EXPECT_EQ(zeile->ziel, ziel);
  // Progress after more than 0.25 s: at 0.3 s and 0.6 s, then the final report.
  std::vector<std::pair<std::int64_t, std::optional<std::string>>> meldungen;
  for (const auto& m : besitzer_->alle()) {
    if (!m.zeile) meldungen.emplace_back(m.fertig, m.zustand);
  }
  EXPECT_EQ(meldungen, (std::vector<std::pair<std::int64_t, std::optional<std::string>>>{
                           {300, std::nullopt}, {600, std::nullopt}, {600, "fertig"}}));
  const auto text = protokoll();
  EXPECT_TRUE(enthaelt(text, "Empfange Datei ../geheim/a:b.txt (1000 Bytes)")) << text;
  EXPECT_TRUE(enthaelt(text, "Datei empfangen: " + ziel.string())) << text;
}

TEST_F(SitzungDateien, StartMessagesAreCheckedFieldByField) {
  struct Fall {
    const char* name;
    std::string kopf;
    std::optional<std::string> datei;  // none: ignored
    std::int64_t groesse;
  };
  const std::vector<Fall> faelle = {
      {"number as text", R"({"nr":"7","name":"sieben.txt"})", std::nullopt, 0},
      {"no number", R"({"name":"ohne.txt"})", std::nullopt, 0},
      {"fractional number", R"({"nr":7.5,"name":"halb.txt"})", std::nullopt, 0},
      {"number beyond the chunk field", R"({"nr":4294967296,"name":"weit.txt"})", std::nullopt, 0},
      {"not an object", R"([1,2])", std::nullopt, 0},
      {"size as text", R"({"nr":1,"name":"t.txt","groesse":"12"})", "t.txt", 0},
      {"negative size", R"({"nr":2,"name":"n.txt","groesse":-5})", "n.txt", 0},
      {"fractional size", R"({"nr":3,"name":"f.txt","groesse":1.5})", "f.txt", 1},
      {"large fractional size", R"({"nr":9,"name":"l.txt","groesse":600000.99})", "l.txt", 600'000},
      {"negative fractional size", R"({"nr":10,"name":"m.txt","groesse":-0.5})", "m.txt", 0},
      {"size beyond 64 bits", R"({"nr":4,"name":"g.txt","groesse":18446744073709551615})", "g.txt", 0},
      {"huge size", R"({"nr":5,"name":"h.txt","groesse":1e300})", "h.txt", 0},
      {"no name", R"({"nr":6,"groesse":3})", "Datei", 3},
      {"name not text", R"({"nr":8,"name":5})", "Datei (2)", 0},
      {"negative number", R"({"nr":-3,"name":"minus.txt","groesse":9})", "minus.txt", 9},
  };
  for (const auto& f : faelle) {
    const auto vorher = besitzer_->zeilen.size();
    senden(Art::dateiKopf, nutzlast(f.kopf));
    if (!f.datei) {
      EXPECT_EQ(besitzer_->zeilen.size(), vorher) << f.name;
      continue;
    }
    ASSERT_EQ(besitzer_->zeilen.size(), vorher + 1) << f.name;
    const auto& z = besitzer_->zeilen.back();
    EXPECT_EQ(z.name, *f.datei) << f.name;
    EXPECT_EQ(z.groesse, f.groesse) << f.name;
    EXPECT_TRUE(fs::exists(empfangsordner() / *f.datei)) << f.name;
  }
  for (const char* nie : {"sieben.txt", "ohne.txt", "halb.txt", "weit.txt"}) {
    EXPECT_FALSE(fs::exists(empfangsordner() / nie)) << nie;
  }
  senden(Art::dateiStueck, stueck(-3, "abc"));
  senden(Art::dateiSchluss, nutzlast(json{{"nr", -3}}));
  EXPECT_EQ(inhalt(empfangsordner() / "minus.txt"), "abc");
}

TEST_F(SitzungDateien, AFileThatCannotBeCreatedIsRefusedWithoutARow) {
  // Where the receive folder should be lies a file: nothing can be created in it.
  fs::create_directories(empfangsordner().parent_path());
  std::ofstream(empfangsordner()) << "kein Ordner";
  kopf({{"nr", 9}, {"name", "bild.png"}, {"groesse", 5}});
  abgleichen();
  EXPECT_EQ(zaehlen(Art::dateiStopp, 9), 1u);
  EXPECT_TRUE(besitzer_->alle().empty());
  EXPECT_TRUE(enthaelt(protokoll(), "Fehler: Datei bild.png kann nicht angelegt werden"));
}

TEST_F(SitzungDateien, ASecondStartUnderOneNumberClosesTheFirstFileAsItCame) {
  kopf({{"nr", 5}, {"name", "a.txt"}});
  senden(Art::dateiStueck, stueck(5, "abc"));
  kopf({{"nr", 5}, {"name", "a.txt"}});
  senden(Art::dateiStueck, stueck(5, "xyz"));
  senden(Art::dateiSchluss, nutzlast(json{{"nr", 5}}));
  EXPECT_EQ(inhalt(empfangsordner() / "a.txt"), "abc");
  EXPECT_EQ(inhalt(empfangsordner() / "a (2).txt"), "xyz");
  EXPECT_FALSE(offenInDiesemProzess(empfangsordner() / "a.txt"));
  EXPECT_EQ(besitzer_->zeile("ein-5")->name, "a (2).txt");
  EXPECT_EQ(besitzer_->zeile("ein-5")->zustand, "fertig");
}

TEST_F(SitzungDateien, AChunkThatCannotBeWrittenStopsTheTransferAndRemovesTheFile) {
  kopf({{"nr", 4}, {"name", "voll.bin"}, {"groesse", 100}});
  const auto ziel = empfangsordner() / "voll.bin";
  senden(Art::dateiStueck, stueck(4, "erstes"));
  // The first chunk has reached the file (chunks are written on a thread of their own).
  ASSERT_TRUE(test::warteBis([&] { return fs::file_size(ziel) == 6; }));
  // The disk fills up: the file's descriptor now writes to a device that is always full.
  int fd = -1;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code fehler;
    if (fs::read_symlink(e.path(), fehler) == ziel) fd = std::stoi(e.path().filename().string());
  }
  ASSERT_GE(fd, 0);
  const int voll = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(voll, 0);
  ASSERT_EQ(::dup3(voll, fd, O_CLOEXEC), fd);
  ::close(voll);
  senden(Art::dateiStueck, stueck(4, "zweites"));
  senden(Art::dateiStueck, stueck(4, "drittes"));
  senden(Art::dateiSchluss, nutzlast(json{{"nr", 4}}));
  abgleichen();
  EXPECT_FALSE(fs::exists(ziel));
  EXPECT_EQ(zaehlen(Art::dateiStopp, 4), 1u);
  const auto zeile = besitzer_->zeile("ein-4");
  EXPECT_EQ(zeile->zustand, "fehler");
  EXPECT_EQ(zeile->fertig, 6);
  EXPECT_EQ(besitzer_->zustaende("ein-4"), 1);
  EXPECT_TRUE(enthaelt(protokoll(), "Fehler: Datei " + ziel.string() + " kann nicht geschrieben werden"));
}

TEST_F(SitzungDateien, TheSessionsEndRemovesHalfReceivedFiles) {
  kopf({{"nr", 3}, {"name", "halb.bin"}, {"groesse", 1000}});
  kopf({{"nr", 8}, {"name", "ganz.bin"}, {"groesse", 3}});
  senden(Art::dateiStueck, stueck(3, "1234"));
  senden(Art::dateiStueck, stueck(8, "abc"));
  senden(Art::dateiSchluss, nutzlast(json{{"nr", 8}}));
  sitzung_->abbauen();
  EXPECT_FALSE(fs::exists(empfangsordner() / "halb.bin"));
  EXPECT_EQ(inhalt(empfangsordner() / "ganz.bin"), "abc");
  EXPECT_EQ(besitzer_->zeile("ein-3")->zustand, "abgebrochen");
  EXPECT_EQ(besitzer_->zeile("ein-3")->fertig, 4);
  EXPECT_EQ(besitzer_->zeile("ein-8")->zustand, "fertig");
  EXPECT_EQ(besitzer_->zustaende("ein-8"), 1);
}

// ---- Cancelling ----

// An incoming and an outgoing transfer that share the number 1, the outgoing one held mid-way by the
// connection's back-pressure; then one cancel.
enum class Wer { helfer, lokalEin, lokalAus };
struct AbbruchFall {
  const char* name;
  Wer wer;
  const char* ein;  // how the incoming row ends
  bool dateiBleibt;
  const char* aus;  // how the outgoing row ends
  const char* zeile;
};

void PrintTo(const AbbruchFall& fall, std::ostream* aus) { *aus << fall.name; }

class SitzungDateienAbbruch : public SitzungDateien, public testing::WithParamInterface<AbbruchFall> {};

TEST_P(SitzungDateienAbbruch, ACancelStopsTheSidesItNames) {
  const auto& f = GetParam();
  constexpr std::int64_t groesse = 12 * 262'144;
  const auto quelldatei = quelle("gross", groesse);
  kopf({{"nr", 1}, {"name", "rein.bin"}, {"groesse", 6}});
  const auto rein = empfangsordner() / "rein.bin";
  senden(Art::dateiStueck, stueck(1, "abc"));
  ventil_->anhalten();
  sitzung_->dateiSenden(quelldatei.string());
  // The start is held at the valve, and four chunks (more than the bulk queue's limit) wait behind it.
  ASSERT_TRUE(test::warteBis([&] { return host_->messwerte().jetzt >= 4; }));

  switch (f.wer) {
    case Wer::helfer:
      senden(Art::dateiStopp, nutzlast(json{{"nr", 1}}));
      break;
    case Wer::lokalEin:
      sitzung_->uebertragungAbbrechen(1, true);
      break;
    case Wer::lokalAus:
      sitzung_->uebertragungAbbrechen(1, false);
      break;
  }
  // The helper's file goes on, and the connection frees up.
  senden(Art::dateiStueck, stueck(1, "def"));
  senden(Art::dateiSchluss, nutzlast(json{{"nr", 1}}));
  ventil_->freigeben();

  ASSERT_TRUE(besitzer_->warte("aus-1", f.aus));
  ASSERT_TRUE(besitzer_->warte("ein-1", f.ein));
  ASSERT_TRUE(test::warteBis([] { return !senderFadenDa(); }));
  abgleichen();
  EXPECT_EQ(fs::exists(rein), f.dateiBleibt);
  if (f.dateiBleibt) {
    EXPECT_EQ(inhalt(rein), "abcdef");
  }
  EXPECT_EQ(besitzer_->zustaende("aus-1"), 1);
  EXPECT_EQ(besitzer_->zustaende("ein-1"), 1);
  const auto teile = stuecke(1);
  std::int64_t gesendet = 0;
  for (auto n : teile) gesendet += static_cast<std::int64_t>(n);
  if (std::string(f.aus) == "abgebrochen") {
    // The send stops after the chunk it was waiting to queue, without an end.
    EXPECT_LE(teile.size(), 5u);
    EXPECT_EQ(zaehlen(Art::dateiSchluss, 1), 0u);
  } else {
    EXPECT_EQ(gesendet, groesse);
    EXPECT_EQ(zaehlen(Art::dateiSchluss, 1), 1u);
    EXPECT_EQ(besitzer_->zeile("aus-1")->fertig, groesse);
  }
  EXPECT_EQ(zaehlen(Art::dateiStopp, 1), f.wer == Wer::helfer ? 0u : 1u) << "only a local cancel tells the helper";
  EXPECT_TRUE(enthaelt(protokoll(), f.zeile));
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, SitzungDateienAbbruch,
    testing::Values(AbbruchFall{"VomHelferBeide", Wer::helfer, "abgebrochen", false, "abgebrochen",
                                "Dateiübertragung 1 abgebrochen (vom Helfer)"},
                    AbbruchFall{"LokalNurEingehend", Wer::lokalEin, "abgebrochen", false, "fertig",
                                "Dateiübertragung 1 abgebrochen"},
                    AbbruchFall{"LokalNurAusgehend", Wer::lokalAus, "fertig", true, "abgebrochen",
                                "Dateiübertragung 1 abgebrochen"}),
    [](const testing::TestParamInfo<AbbruchFall>& info) { return std::string(info.param.name); });

TEST_F(SitzungDateien, ACancelledIncomingNumberDoesNotStopALaterOwnSend) {
  kopf({{"nr", 1}, {"name", "x.bin"}});
  senden(Art::dateiStopp, nutzlast(json{{"nr", 1}}));
  EXPECT_EQ(besitzer_->zeile("ein-1")->zustand, "abgebrochen");
  sitzung_->dateiSenden(quelle("spaeter", 1000).string());
  ASSERT_TRUE(besitzer_->warte("aus-1", "fertig"));
}

TEST_F(SitzungDateien, ACancelForAnUnknownNumberChangesNoRow) {
  senden(Art::dateiStopp, nutzlast(json{{"nr", 77}}));
  senden(Art::dateiStopp, nutzlast(json{{"nr", "77"}}));
  senden(Art::dateiStueck, stueck(77, "nichts"));
  senden(Art::dateiSchluss, nutzlast(json{{"nr", 77}}));
  EXPECT_TRUE(besitzer_->alle().empty());
  const auto text = protokoll();
  EXPECT_TRUE(enthaelt(text, "Dateiübertragung 77 abgebrochen (vom Helfer)"));
  EXPECT_EQ(text.find("Dateiübertragung 77 abgebrochen (vom Helfer)"), text.rfind("Dateiübertragung 77"))
      << "the cancel with a text number is ignored";
}

TEST_F(SitzungDateien, ACancelBeforeTheStartIsAnnouncedSendsNothing) {
  // The helper's cancel for number 1 arrives just after the row was made, before the announcement.
  besitzer_->beiZeile = [this](const Uebertragung& z) {
    if (z.id == "aus-1") senden(Art::dateiStopp, nutzlast(json{{"nr", 1}}));
  };
  sitzung_->dateiSenden(quelle("frueh", 1000).string());
  ASSERT_TRUE(besitzer_->warte("aus-1", "abgebrochen"));
  ASSERT_TRUE(test::warteBis([] { return !senderFadenDa(); }));
  abgleichen();
  EXPECT_EQ(zaehlen(Art::dateiKopf, 1), 0u);
  EXPECT_TRUE(stuecke(1).empty());
  EXPECT_EQ(besitzer_->zustaende("aus-1"), 1);
}

}  // namespace
}  // namespace vyn
