#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "basis/base64.h"
#include "basis/protokoll.h"
#include "basis/schluesselbund.h"
#include "plattform/test/test_geheimnisse.h"
#include "update_umgebung.h"
#include "updates/cloud_modul.h"
#include "vyn/bau.h"

namespace vyn {
namespace {

using nlohmann::json;
using test::HttpAnfrage;
using test::HttpAntwort;

constexpr const char* modulSchluessel = "mk-9f3a7c-geheim";
constexpr const char* kopplung = "KOPPL-7788";
constexpr const char* dienstName = "de.vynwerk.remote.macos";

TEST(CloudAdresse, IsTrimmedLosesTrailingSlashesAndGetsHttpsUnlessItNamesAScheme) {
  const std::pair<const char*, const char*> faelle[] = {
      {"", ""},
      {"  \n ", ""},
      {"///", ""},
      {" cloud.example.org/ \n", "https://cloud.example.org"},
      {"cloud.example.org//", "https://cloud.example.org"},
      {"HTTPS://Cloud.Example.org/", "HTTPS://Cloud.Example.org"},
      {"http://cloud.example.org", "http://cloud.example.org"},
      {"ftp://cloud.example.org", "https://ftp://cloud.example.org"},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(CloudModul::adresseNormal(ein), aus) << ein;
}

// One row of the token answer table: the answer's "ausweis" member, the stored instance, the clock.
struct AusweisFall {
  const char* beschreibung;
  std::string koerper;
  std::string instanz;
  bool angenommen;
  std::string nameOderWort;
};

TEST(CloudAusweisAntwort, FitsModuleInstanceTimeAndRoleInThatOrder) {
  constexpr std::int64_t jetzt = 1'800'000'000;
  const auto mit = [](const std::string& felder) {
    return R"({"ausweis":{"modul":"vyn-remote-123456789","rolle":"verwalter","name":"Anna")" + felder + "}}";
  };
  const AusweisFall faelle[] = {
      {"exp now", mit(R"(,"exp":1800000000)"), "", true, "Anna"},
      {"exp one second ago", mit(R"(,"exp":1799999999)"), "", false, "ausweis"},
      {"exp missing", mit(""), "", false, "ausweis"},
      {"exp as fraction", mit(R"(,"exp":1800000000.9)"), "", true, "Anna"},
      {"exp huge float", mit(R"(,"exp":1.5e300)"), "", false, "ausweis"},
      {"exp 2^64", mit(R"(,"exp":18446744073709551616)"), "", false, "ausweis"},
      {"exp 2^64-1", mit(R"(,"exp":18446744073709551615)"), "", false, "ausweis"},
      {"exp as text", mit(R"(,"exp":"1900000000")"), "", false, "ausweis"},
      {"garbage", "<html>", "", false, "ausweis"},
      {"array", "[]", "", false, "ausweis"},
      {"no ausweis", R"({"modul":"vyn-remote-123456789"})", "", false, "ausweis"},
      {"wrong module and role",
       R"({"ausweis":{"modul":"vyn-remote-1","rolle":"gast","exp":1900000000}})", "", false, "ausweis"},
      {"role with capital",
       R"({"ausweis":{"modul":"vyn-remote-123456789","rolle":"Verwalter","exp":1900000000}})", "", false, "rolle"},
      {"instance set and present", mit(R"(,"exp":1900000000,"instanz":"i-1")"), "i-1", true, "Anna"},
      {"instance set and wrong", mit(R"(,"exp":1900000000,"instanz":"i-2")"), "i-1", false, "ausweis"},
      {"instance set, answer has none", mit(R"(,"exp":1900000000)"), "i-1", false, "ausweis"},
      {"instance unset, answer has one", mit(R"(,"exp":1900000000,"instanz":"i-9")"), "", true, "Anna"},
      // Copying a value this deep would recurse once per level and overflow the stack.
      {"nested a million levels deep",
       mit(R"(,"exp":1900000000,"x":)" + std::string(1'000'000, '[') + std::string(1'000'000, ']')), "", false,
       "ausweis"},
  };
  for (const auto& fall : faelle) {
    const auto [urteil, exp] = CloudModul::ausweisAntwortLesen(fall.koerper, "vyn-remote-123456789", fall.instanz, jetzt);
    EXPECT_EQ(urteil.angenommen, fall.angenommen) << fall.beschreibung;
    EXPECT_EQ(urteil.angenommen ? urteil.name : urteil.wort, fall.nameOderWort) << fall.beschreibung;
  }
}

TEST(CloudVerknuepfAntwort, NeedsAKeyAndAKernAndTakesBaseAndInstanceOnlyAsText) {
  struct Fall {
    std::string koerper;
    std::optional<std::string> schluessel;  // none: unusable
    std::optional<std::string> basis;
    std::string instanz;
  };
  const Fall faelle[] = {
      {R"({"modul_schluessel":"k","kern":{"basis":"https://c.test/","instanz":"i-1"}})", "k", "https://c.test/",
       "i-1"},
      {R"({"modul_schluessel":"k","kern":{"basis":7,"instanz":false}})", "k", std::nullopt, ""},
      {R"({"modul_schluessel":"k","kern":{}})", "k", std::nullopt, ""},
      {R"({"modul_schluessel":"","kern":{}})", std::nullopt, std::nullopt, ""},
      {R"({"modul_schluessel":5,"kern":{}})", std::nullopt, std::nullopt, ""},
      {R"({"modul_schluessel":"k","kern":"https://c.test"})", std::nullopt, std::nullopt, ""},
      {R"({"modul_schluessel":"k"})", std::nullopt, std::nullopt, ""},
      {R"([{"modul_schluessel":"k","kern":{}}])", std::nullopt, std::nullopt, ""},
      {"", std::nullopt, std::nullopt, ""},
      {R"({"modul_schluessel":"k","kern":{"x":)" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}}",
       std::nullopt, std::nullopt, ""},
  };
  for (const auto& fall : faelle) {
    const auto link = CloudModul::verknuepfAntwortLesen(fall.koerper);
    const auto zeile = fall.koerper.substr(0, 80);
    ASSERT_EQ(link.has_value(), fall.schluessel.has_value()) << zeile;
    if (!link) continue;
    EXPECT_EQ(link->schluessel, *fall.schluessel) << zeile;
    EXPECT_EQ(link->basis, fall.basis) << zeile;
    EXPECT_EQ(link->instanz, fall.instanz) << zeile;
  }
}

TEST(CloudAusweisAntwort, NamesAreTrimmedOfBlanksAndCutAtFortyCharactersNeverInsideOne) {
  const auto lesen = [](const std::string& felder) {
    const auto koerper =
        R"({"ausweis":{"modul":"vyn-remote-1","rolle":"verwalter","exp":1900000000)" + felder + "}}";
    return CloudModul::ausweisAntwortLesen(koerper, "vyn-remote-1", "", 1).first.name;
  };
  const std::string fuenfzig(50, 'x');
  EXPECT_EQ(lesen(R"(,"name":")" + fuenfzig + "\""), std::string(40, 'x'));
  EXPECT_EQ(lesen(R"(,"name":" \t Anna \t")"), "Anna");
  EXPECT_EQ(lesen(R"(,"name":" An\nna ")"), "An\nna");
  // 39 letters, then an "e" with two combining marks: the whole cluster stays or goes as one.
  const std::string e = "e\u0301\u0308";
  EXPECT_EQ(lesen(R"(,"name":")" + std::string(39, 'a') + e + "zz\""), std::string(39, 'a') + e);
  EXPECT_EQ(lesen(R"(,"name":"","benutzer":"bob")"), "bob");
  EXPECT_EQ(lesen(R"(,"name":"","benutzer":"")"), "");
  EXPECT_EQ(lesen(R"(,"name":"")"), "VYN Cloud");
  EXPECT_EQ(CloudModul::protokollName("An\nna\r\x01 B\xe2\x80\xa8" "C"), "An na   B C");
}

// The cloud on loopback over HTTPS: each path answers what the test set, and every request is kept.
class CloudTest : public test::UpdateUmgebung {
 protected:
  static constexpr const char* host = "cloud.vyn.test";

  CloudTest() {
    modul_.geaendert = [this] { ++geaendert_; };
    modul_.einrichten("123456789", "relais.vyn.test:47821");
  }
  ~CloudTest() override { modul_.leeren(); }

  void setzen(const std::string& pfad, HttpAntwort antwort) {
    std::scoped_lock lock(sperre_);
    antworten_[pfad] = std::move(antwort);
  }
  std::vector<HttpAnfrage> anfragen() const { return cloud_.anfragen(); }
  std::string basis() const { return std::string("https://") + host; }

  // Lets the queue of links and reports run dry while this thread runs the main loop.
  void abwarten() {
    aufArbeiter([&] {
      modul_.leeren();
      return true;
    });
  }
  std::pair<bool, std::string> verknuepfen(const std::string& adresse, const std::string& code = kopplung) {
    return aufArbeiter([&] { return modul_.verknuepfen(adresse, code); });
  }
  AusweisUrteil pruefen(const std::string& ausweis) {
    return aufArbeiter([&] { return modul_.ausweisPruefenWartend(ausweis); });
  }
  // Links with a key and waits for the first report.
  void verknuepfenErfolgreich() {
    setzen("/api/kern/melden", HttpAntwort::text(204, ""));
    setzen("/api/kern/verknuepfen", HttpAntwort::text(200, std::string(R"({"modul_schluessel":")") +
                                                              modulSchluessel +
                                                              R"(","kern":{"basis":")" + basis() +
                                                              R"(/","instanz":"inst-1"}})"));
    ASSERT_EQ(verknuepfen(basis()), std::make_pair(true, std::string()));
    aufArbeiter([&] {
      modul_.leeren();
      return true;
    });
  }
  static std::string ausweisAntwort(std::int64_t exp, const std::string& name = "Anna") {
    return json{{"ausweis",
                 {{"modul", "vyn-remote-123456789"}, {"instanz", "inst-1"}, {"exp", exp}, {"rolle", "verwalter"},
                  {"name", name}}}}
        .dump();
  }
  std::int64_t jetzt() { return static_cast<std::int64_t>(Uhr::gemeinsam().sekundenSeit1970()); }

  std::shared_ptr<TestGeheimnisse> geheimnisse_ = std::make_shared<TestGeheimnisse>();
  test::Ersetzt<Geheimnisse> geheimnisseDa_{geheimnisse_};
  mutable std::mutex sperre_;
  std::map<std::string, HttpAntwort> antworten_;
  test::HttpsTestServer cloud_{ca_, {host}, [this](const HttpAnfrage& anfrage) {
                                 std::scoped_lock lock(sperre_);
                                 auto it = antworten_.find(anfrage.ziel);
                                 return it == antworten_.end() ? HttpAntwort::text(404, "") : it->second;
                               }};
  test::Ersetzt<Webzugang> cloudWeb_{curlWebzugang(cloud_.verbindenZu())};
  CloudModul modul_;
  int geaendert_ = 0;
};


TEST_F(CloudTest, LinkStoresKeyAndAddressesThenReportsTheSixKeys) {
  verknuepfenErfolgreich();
  EXPECT_EQ(geheimnisse_->eintrag(dienstName, "cloudSchluessel")->first, modulSchluessel);
  EXPECT_EQ(vorgaben_->text("cloudBasis"), basis());
  EXPECT_EQ(vorgaben_->text("cloudAdresse"), basis());
  EXPECT_EQ(vorgaben_->text("cloudInstanz"), "inst-1");
  EXPECT_EQ(modul_.zustand(), (json{{"verknuepft", true}, {"basis", basis()}, {"fehler", ""}}));
  EXPECT_EQ(geaendert_, 2);  // the link, then its first report

  const auto gesendet = anfragen();
  ASSERT_EQ(gesendet.size(), 2u);
  const auto& link = gesendet[0];
  EXPECT_EQ(link.methode, "POST");
  EXPECT_EQ(link.ziel, "/api/kern/verknuepfen");
  EXPECT_FALSE(link.kopfWert("X-VYN-Modul-Schluessel"));
  EXPECT_EQ(link.kopfWert("Content-Type"), "application/json");
  EXPECT_EQ(link.kopfWert("User-Agent"), "VYN Remote macOS " + std::string(bau::version));
  const auto angaben = json::parse(link.koerper);
  EXPECT_EQ(angaben.size(), 12u);
  EXPECT_EQ(angaben["code"], kopplung);
  EXPECT_EQ(angaben["kennung"], "vyn-remote-123456789");
  EXPECT_EQ(angaben["url"], "https://relais.vyn.test:47821/cloud/123456789");
  EXPECT_EQ(angaben["sperrmodus"], json::array({"steuern"}));

  const auto& bericht = gesendet[1];
  EXPECT_EQ(bericht.ziel, "/api/kern/melden");
  EXPECT_EQ(bericht.kopfWert("X-VYN-Modul-Schluessel"), modulSchluessel);
  const auto sechs = json::parse(bericht.koerper);
  EXPECT_EQ(sechs.size(), 6u);
  for (const char* schluessel : {"version", "name", "logo", "url", "symbol", "sperrmodus"}) {
    EXPECT_TRUE(sechs.contains(schluessel)) << schluessel;
  }
}

TEST_F(CloudTest, LinkRefusalsStoreNothing) {
  struct Fall {
    const char* adresse;
    const char* code;
    std::optional<HttpAntwort> antwort;
    std::string wort;
  };
  const Fall faelle[] = {
      {"", "12345678", std::nullopt, "eingabe"},
      {"cloud.vyn.test", "1234567", std::nullopt, "eingabe"},
      {"http://cloud.vyn.test", "12345678", std::nullopt, "eingabe"},
      {"cloud.vyn.test", "12345678", HttpAntwort::text(401, "{}"), "kopplungscode"},
      {"cloud.vyn.test", "12345678", HttpAntwort::text(500, "{}"), "server"},
      {"cloud.vyn.test", "12345678", HttpAntwort::umleitung("https://anderswo.test/"), "server"},
      {"cloud.vyn.test", "12345678", HttpAntwort::text(200, R"({"modul_schluessel":"k"})"), "server"},
      {"cloud.vyn.test", "12345678", HttpAntwort::text(200, R"({"modul_schluessel":"","kern":{}})"), "server"},
      {"cloud.vyn.test", "12345678", HttpAntwort::text(200, "kein json"), "server"},
      {"unerreichbar.vyn.test", "12345678", std::nullopt, "nichtErreichbar"},
  };
  for (const auto& fall : faelle) {
    const auto vorher = anfragen().size();
    if (fall.antwort) setzen("/api/kern/verknuepfen", *fall.antwort);
    EXPECT_EQ(verknuepfen(fall.adresse, fall.code), std::make_pair(false, fall.wort)) << fall.adresse << fall.code;
    EXPECT_EQ(anfragen().size(), vorher + (fall.antwort ? 1 : 0)) << fall.adresse << fall.code;
    EXPECT_FALSE(vorgaben_->text("cloudBasis")) << fall.adresse;
    EXPECT_FALSE(geheimnisse_->eintrag(dienstName, "cloudSchluessel"));
  }
  EXPECT_EQ(geaendert_, 0);
}

TEST_F(CloudTest, KernWithoutBasisKeepsTheTypedAddress) {
  setzen("/api/kern/verknuepfen", HttpAntwort::text(200, R"({"modul_schluessel":"k1","kern":{}})"));
  EXPECT_EQ(verknuepfen(" cloud.vyn.test/ "), std::make_pair(true, std::string()));
  EXPECT_EQ(vorgaben_->text("cloudBasis"), basis());
  EXPECT_EQ(vorgaben_->text("cloudInstanz"), "");
}

TEST_F(CloudTest, AKeychainThatRefusesKeepsThePreviousLink) {
  verknuepfenErfolgreich();
  geheimnisse_->schreibenErzwingen(Geheimnisse::Antwort::unerreichbar);
  setzen("/api/kern/verknuepfen",
         HttpAntwort::text(200, R"({"modul_schluessel":"neu","kern":{"basis":"https://neu.vyn.test"}})"));
  EXPECT_EQ(verknuepfen(basis()), std::make_pair(false, std::string("server")));
  EXPECT_EQ(Schluesselbund::lesen("cloudSchluessel"), modulSchluessel);
  EXPECT_EQ(vorgaben_->text("cloudBasis"), basis());
  EXPECT_NE(protokoll().find("VYN Cloud verknüpfen: Schlüsselbund nicht erreichbar"), std::string::npos);
}

TEST_F(CloudTest, ReportsFollowTheDailyTimerAndTheirAnswers) {
  verknuepfenErfolgreich();
  setzen("/api/kern/melden", HttpAntwort::text(204, ""));
  const auto vorher = anfragen().size();
  zeit_.vorstellen(std::chrono::seconds(86399));
  abwarten();
  EXPECT_EQ(anfragen().size(), vorher);
  zeit_.vorstellen(std::chrono::seconds(1));
  abwarten();
  EXPECT_EQ(anfragen().size(), vorher + 1);
  EXPECT_EQ(modul_.zustand()["fehler"], "");

  setzen("/api/kern/melden", HttpAntwort::text(500, ""));
  modul_.melden();
  abwarten();
  EXPECT_EQ(modul_.zustand()["fehler"], "server");

  const int geaendertVorher = geaendert_;
  setzen("/api/kern/melden", HttpAntwort::text(401, ""));
  modul_.melden();
  abwarten();
  EXPECT_EQ(geaendert_, geaendertVorher + 1);
  EXPECT_EQ(modul_.zustand(), (json{{"verknuepft", false}, {"basis", ""}, {"fehler", ""}}));
  EXPECT_FALSE(geheimnisse_->eintrag(dienstName, "cloudSchluessel"));

  // Unlinked: nothing is sent and nothing changes.
  const auto danach = anfragen().size();
  modul_.melden();
  abwarten();
  EXPECT_EQ(anfragen().size(), danach);
  EXPECT_EQ(geaendert_, geaendertVorher + 1);
}

TEST_F(CloudTest, UnlinkClearsEvenWhenTheCloudIsGone) {
  verknuepfenErfolgreich();
  vorgaben_->setzen("cloudAdresse", "https://unerreichbar.vyn.test");
  aufArbeiter([&] {
    modul_.trennen();
    return true;
  });
  EXPECT_FALSE(vorgaben_->text("cloudBasis"));
  EXPECT_FALSE(vorgaben_->text("cloudAdresse"));
  EXPECT_FALSE(geheimnisse_->eintrag(dienstName, "cloudSchluessel"));
  EXPECT_EQ(modul_.zustand()["verknuepft"], false);
}

TEST_F(CloudTest, TokenChecksAskTheCloudOnceAndRememberUsedTokens) {
  EXPECT_EQ(pruefen("t").wort, "cloud");  // unlinked
  verknuepfenErfolgreich();
  const auto vorher = anfragen().size();
  setzen("/api/kern/ausweis", HttpAntwort::text(200, ausweisAntwort(jetzt())));
  const std::string token = "tok-" + std::string(7996, 'a');
  const auto urteil = pruefen(token);
  EXPECT_TRUE(urteil.angenommen);
  EXPECT_EQ(urteil.name, "Anna");
  ASSERT_EQ(anfragen().size(), vorher + 1);
  const auto anfrage = anfragen().back();
  EXPECT_EQ(json::parse(anfrage.koerper), (json{{"ausweis", token}}));
  EXPECT_EQ(anfrage.kopfWert("X-VYN-Modul-Schluessel"), modulSchluessel);
  EXPECT_NE(protokoll().find("VYN Cloud: Ausweis von Anna angenommen"), std::string::npos);

  // Reused: refused without asking, until "exp" + 60 s have passed.
  EXPECT_EQ(pruefen(token).wort, "ausweis");
  EXPECT_EQ(anfragen().size(), vorher + 1);
  zeit_.vorstellen(std::chrono::seconds(61));
  setzen("/api/kern/ausweis", HttpAntwort::text(200, ausweisAntwort(jetzt())));
  EXPECT_TRUE(pruefen(token).angenommen);
  EXPECT_EQ(anfragen().size(), vorher + 2);

  EXPECT_EQ(pruefen(token + "ab").wort, "ausweis");  // 8,001 characters
  EXPECT_EQ(anfragen().size(), vorher + 2);
}

TEST_F(CloudTest, TokenCheckStatusesDecideTheWord) {
  verknuepfenErfolgreich();
  const std::pair<HttpAntwort, std::string> faelle[] = {
      {HttpAntwort::text(500, ""), "cloudFehler"},
      {HttpAntwort::text(404, ""), "cloudFehler"},
      {HttpAntwort::umleitung("https://anderswo.vyn.test/"), "cloudFehler"},
      {HttpAntwort::text(200, "garbage"), "ausweis"},
      {HttpAntwort::text(200, std::string((1 << 20) + 1, ' ')), "cloudFehler"},
      {HttpAntwort::text(401, R"({"fehler":modul})"), "ausweis"},
  };
  for (const auto& [antwort, wort] : faelle) {
    setzen("/api/kern/ausweis", antwort);
    EXPECT_EQ(pruefen("t-" + wort).wort, wort);
  }
  EXPECT_EQ(modul_.zustand()["verknuepft"], true);
  setzen("/api/kern/ausweis", HttpAntwort::text(401, R"({"fehler":"modul"})"));
  EXPECT_EQ(pruefen("x").wort, "cloud");
  const auto danach = anfragen().size();
  EXPECT_EQ(pruefen("y").wort, "cloud");
  EXPECT_EQ(anfragen().size(), danach);
  EXPECT_EQ(modul_.zustand()["verknuepft"], false);
}

TEST_F(CloudTest, TheLoginWaitsTwentyFiveSecondsOnTheClockAndALateAcceptanceStillCounts) {
  verknuepfenErfolgreich();
  auto antwort = HttpAntwort::text(200, ausweisAntwort(jetzt() + 3600, "Spaet"));
  antwort.verzoegerung = std::chrono::milliseconds(1500);
  setzen("/api/kern/ausweis", antwort);
  const auto timerVorher = zeit_.uhr().ausstehend();
  auto urteil = nebenher([&] { return modul_.ausweisPruefenWartend("spaet"); });
  while (zeit_.uhr().ausstehend() == timerVorher) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  zeit_.vorstellen(std::chrono::seconds(25));
  warteAuf(urteil);
  EXPECT_EQ(urteil.get().wort, "cloudFehler");
  // The check runs on; once the cloud answered, the token is used.
  for (int i = 0; i < 400 && protokoll().find("Ausweis von Spaet angenommen") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto vorher = anfragen().size();
  EXPECT_EQ(pruefen("spaet").wort, "ausweis");
  EXPECT_EQ(anfragen().size(), vorher);
}

// One row of the request limits: what the cloud does, the limits in force, and the token check's word.
struct GrenzFall {
  const char* beschreibung;
  std::function<HttpAntwort(const std::string& gueltig)> antwort;
  CloudModul::Grenzen grenzen;
  std::string wort;  // "" for an acceptance
};

CloudModul::Grenzen kurz(std::chrono::milliseconds leerlauf, std::chrono::milliseconds gesamt,
                         std::uint64_t hoechstens = 1 << 20) {
  CloudModul::Grenzen g;
  g.leerlauf = leerlauf;
  g.gesamt = gesamt;
  g.antwortHoechstens = hoechstens;
  return g;
}

TEST_F(CloudTest, SlowBrokenAndOversizeAnswersFailTheRequestWithinItsLimits) {
  using namespace std::chrono_literals;
  verknuepfenErfolgreich();
  const auto mit = [](auto aendern) {
    return [aendern](const std::string& gueltig) {
      auto a = HttpAntwort::text(200, gueltig);
      aendern(a);
      return a;
    };
  };
  // The limits a case must not reach are far above what a loaded machine needs for a TLS start on
  // loopback (with 2 s the test failed once on a machine running builds on the same cores); those a
  // case must reach lie far below the server's stalls.
  // The valid answer is padded to exactly this many bytes, so the size limit is met to the byte.
  constexpr std::size_t groesse = 400;
  const GrenzFall faelle[] = {
      {"answer in time", mit([](HttpAntwort&) {}), kurz(30s, 60s), ""},
      {"stalls after two bytes: the idle limit ends it", mit([](HttpAntwort& a) { a.stockenNach = 2; }),
       kurz(300ms, 60s), "cloudFehler"},
      {"silent before its head: the idle limit ends it", mit([](HttpAntwort& a) { a.verzoegerung = 5s; }),
       kurz(300ms, 60s), "cloudFehler"},
      {"slower than the whole request may take", mit([](HttpAntwort& a) { a.verzoegerung = 5s; }),
       kurz(10s, 500ms), "cloudFehler"},
      {"breaks off inside the body", mit([](HttpAntwort& a) { a.abbrechenNach = 20; }), kurz(30s, 60s),
       "cloudFehler"},
      {"exactly at the size limit", mit([](HttpAntwort&) {}), kurz(30s, 60s, groesse), ""},
      {"one byte over the size limit", mit([](HttpAntwort&) {}), kurz(30s, 60s, groesse - 1), "cloudFehler"},
      {"over the limit without a length", mit([](HttpAntwort& a) { a.laenge = HttpAntwort::Laenge::keine; }),
       kurz(30s, 60s, groesse - 1), "cloudFehler"},
  };
  int nr = 0;
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.beschreibung);
    auto gueltig = ausweisAntwort(jetzt() + 3600);
    ASSERT_LT(gueltig.size(), groesse);
    gueltig.append(groesse - gueltig.size(), ' ');
    setzen("/api/kern/ausweis", fall.antwort(gueltig));
    modul_.grenzenSetzen(fall.grenzen);
    const auto urteil = pruefen("grenze-" + std::to_string(++nr));
    EXPECT_EQ(urteil.wort, fall.wort);
    EXPECT_EQ(urteil.angenommen, fall.wort.empty());
  }
  // Link and report fail the same way: "nichtErreichbar", and the link stays.
  modul_.grenzenSetzen(kurz(300ms, 60s));
  auto stockt = HttpAntwort::text(204, "");
  stockt.verzoegerung = 5s;
  setzen("/api/kern/melden", stockt);
  modul_.melden();
  abwarten();
  EXPECT_EQ(modul_.zustand(), (json{{"verknuepft", true}, {"basis", basis()}, {"fehler", "nichtErreichbar"}}));
  setzen("/api/kern/verknuepfen", stockt);
  EXPECT_EQ(verknuepfen(basis()), std::make_pair(false, std::string("nichtErreichbar")));
  EXPECT_NE(protokoll().find("VYN Cloud verknüpfen: "), std::string::npos);
  EXPECT_EQ(Schluesselbund::lesen("cloudSchluessel"), modulSchluessel);
}

TEST_F(CloudTest, AnUnreachableCloudFailsReportsAndChecksButKeepsTheLink) {
  verknuepfenErfolgreich();
  const auto vorher = anfragen().size();
  const int geaendertVorher = geaendert_;
  // Loopback port 1: nobody listens, the connection is refused at once.
  vorgaben_->setzen("cloudAdresse", "https://127.0.0.1:1");
  modul_.melden();
  abwarten();
  EXPECT_EQ(modul_.zustand(), (json{{"verknuepft", true}, {"basis", basis()}, {"fehler", "nichtErreichbar"}}));
  EXPECT_EQ(geaendert_, geaendertVorher + 1);
  EXPECT_EQ(pruefen("abgewiesen").wort, "cloudFehler");
  EXPECT_EQ(anfragen().size(), vorher);
  EXPECT_EQ(Schluesselbund::lesen("cloudSchluessel"), modulSchluessel);
}

TEST_F(CloudTest, AMissingKeyCountsAsUnlinkedAndSendsNothing) {
  verknuepfenErfolgreich();
  ASSERT_TRUE(Schluesselbund::schreiben("cloudSchluessel", std::nullopt));
  ASSERT_TRUE(vorgaben_->text("cloudBasis"));
  const auto vorher = anfragen().size();
  const int geaendertVorher = geaendert_;
  modul_.melden();
  abwarten();
  EXPECT_EQ(geaendert_, geaendertVorher);
  EXPECT_EQ(pruefen("ohne-schluessel").wort, "cloud");
  aufArbeiter([&] {
    modul_.trennen();
    return true;
  });
  EXPECT_EQ(anfragen().size(), vorher);
  EXPECT_FALSE(vorgaben_->text("cloudBasis"));
  EXPECT_EQ(modul_.zustand()["verknuepft"], false);
}

TEST_F(CloudTest, TheDescriptionNamesTheRelayPortAndCarriesTheIconAsA128PixelPng) {
  const std::string eingebaut = "https://" + std::string(bau::relaisHost) + ":47820/cloud/123456789";
  const std::pair<const char*, std::string> faelle[] = {
      {"relais.vyn.test", "https://relais.vyn.test:47820/cloud/123456789"},
      {"relais.vyn.test:443", "https://relais.vyn.test:443/cloud/123456789"},
      {"relais.vyn.test::443:9", "https://relais.vyn.test:443/cloud/123456789"},
      {"", eingebaut},
      {":::", eingebaut},
  };
  for (const auto& [vermittlung, url] : faelle) {
    modul_.einrichten("123456789", vermittlung);
    EXPECT_EQ(modul_.angaben(std::nullopt)["url"], url) << vermittlung;
  }

  const std::string logo = modul_.angaben(std::nullopt)["logo"];
  const std::string anfang = "data:image/png;base64,";
  ASSERT_EQ(logo.substr(0, anfang.size()), anfang);
  const auto png = Base64::dekodieren(logo.substr(anfang.size()));
  ASSERT_TRUE(png);
  ASSERT_GT(png->size(), 33u);
  const Bytes signatur = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_TRUE(std::equal(signatur.begin(), signatur.end(), png->begin()));
  const auto zahl = [&](std::size_t stelle) {
    return (std::uint32_t{(*png)[stelle]} << 24) | (std::uint32_t{(*png)[stelle + 1]} << 16) |
           (std::uint32_t{(*png)[stelle + 2]} << 8) | std::uint32_t{(*png)[stelle + 3]};
  };
  // The header chunk: width, height, 8 bits per sample, colour with alpha.
  EXPECT_EQ(alsText(BytesSicht(*png).subspan(12, 4)), "IHDR");
  EXPECT_EQ(zahl(16), 128u);
  EXPECT_EQ(zahl(20), 128u);
  EXPECT_EQ((*png)[24], 8);
  EXPECT_EQ((*png)[25], 6);
}

TEST_F(CloudTest, NoSecretReachesTheLogOrAnyBodyButItsOwnPlace) {
  verknuepfenErfolgreich();
  setzen("/api/kern/ausweis", HttpAntwort::text(200, ausweisAntwort(jetzt() + 100)));
  const std::string token = "tok-unverwechselbar-42";
  EXPECT_TRUE(pruefen(token).angenommen);
  setzen("/api/kern/ausweis", HttpAntwort::text(403, ""));
  EXPECT_EQ(pruefen("anderes-tok-77").wort, "cloudFehler");
  const auto log = protokoll();
  for (const auto& geheim : {std::string(modulSchluessel), std::string(kopplung), token}) {
    EXPECT_EQ(log.find(geheim), std::string::npos) << geheim;
  }
  for (const auto& anfrage : anfragen()) {
    EXPECT_EQ(anfrage.koerper.find(modulSchluessel), std::string::npos);
    if (anfrage.ziel != "/api/kern/verknuepfen") {
      EXPECT_EQ(anfrage.koerper.find(kopplung), std::string::npos);
    }
    if (anfrage.ziel != "/api/kern/ausweis") {
      EXPECT_EQ(anfrage.koerper.find(token), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace vyn
