// The real main page in WebKitGTK on a private X display, with a host service on loopback: scripts run
// in the page read its DOM and click its controls as a user would, and real helpers log in over TCP.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <future>

#include "ansichten/bytezahl.h"
#include "basis/heimnetz.h"
#include "basis/kanal.h"
#include "basis/schluesselbund.h"
#include "basis/sprache.h"
#include "dienst/dienst.h"
#include "dienst/sitzungen.h"
#include "fenster/hauptfenster.h"
#include "dienst_hilfe.h"
#include "glib_warten.h"
#include "gtk_anzeige.h"
#include "sitzungsattrappe.h"
#include "webkit_suche.h"
#include "helfer/helfer.h"
#include "helfer/helfer_relais.h"
#include "helfer/verbindungsaufbau.h"
#include "plattform/autostart.h"
#include "plattform/linux/hauptschleife_glib.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/linux/web_ansicht_webkit.h"
#include "plattform/ressourcen.h"
#include "plattform/uhr.h"
#include "plattform/test/test_arbeitsplatz.h"
#include "plattform/test/test_freigaben.h"
#include "plattform/test/test_hinweisflaeche.h"
#include "plattform/test/test_neustart.h"
#include "plattform/test/test_rueckfrage.h"
#include "plattform/test/test_wachhalter.h"
#include "plattform/vorgaben.h"
#include "plattform/datei.h"
#include "testordner.h"
#include "updates/cloud_modul.h"
#include "updates/updates.h"

namespace vyn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::laufenBis;

struct HauptseiteGtk : testing::Test {
  static inline std::unique_ptr<test::GtkAnwendung> gtk;

  static void SetUpTestSuite() {
    gtk = test::gtkAnwendungAufXvfb(1400, 900, "de.vynwerk.remote.hauptseitentest");
    ASSERT_TRUE(gtk);
  }
  static void TearDownTestSuite() { gtk.reset(); }

  void SetUp() override {
    if (!std::getenv("VYN_TEST_SCHLUESSELBUND")) GTEST_SKIP() << "needs the test run's keyring (scripts/umgebung)";
    Ressourcen::uiOrdnerSetzen(fs::path(VYN_QUELL_UI));
    std::error_code egal;
    fs::remove(Daten::ordner() / "einstellungen.json", egal);
    Sprache::setzen("de");
    daten = std::make_unique<Daten>();
    daten->setzen("sprache", "de");
    Dienst::Testwerte werte;
    werte.lanPort = 0;
    werte.suchPort = 0;
    werte.mitRelais = false;
    // One keyring serves every test of the run, and these tests run side by side: a password that
    // another test's page makes new must not replace this one's.
    werte.schluesselbundDienst = "de.vynwerk.remote.hauptseitentest." + std::to_string(::getpid());
    dienst = Dienst::fuerTest(werte);
    Updates::Einstellungen e;
    e.version = "1.0.0";
    e.programm = test::wurzel() / "programm" / "bin" / "vyn-remote";
    e.ladeOrdner = test::wurzel() / "updates";
    updates = std::make_unique<Updates>(e);
    fenster = Hauptfenster::erstellen(webkitAnsichten(gtk->anwendung), {*daten, *dienst, *updates, CloudModul::gemeinsam()});
    fenster->starten();
    web = test::webAnsichtIn(GTK_WIDGET(fenster->fenster().einheimisch()));
    ASSERT_NE(web, nullptr);
    // The page has drawn its first state once the grouped ID stands in it.
    ASSERT_TRUE(warteAuf("/^\\d{3} \\d{3} \\d{3}$/.test(document.getElementById('id-text').textContent)"));
  }

  void TearDown() override {
    if (fenster) fenster->entfernen();
    fenster.reset();
    if (dienst) dienst->stoppen();
    laufenBis([] { return false; }, 50ms);
    dienst.reset();
    Ressourcen::uiOrdnerSetzen(std::nullopt);
  }

  // The result of a script in the page as JSON; nothing when it threw or gave no JSON value.
  std::optional<json> js(const std::string& skript) { return test::skriptWert(web, skript); }
  bool warteAuf(const std::string& bedingung, std::chrono::milliseconds grenze = 15s) {
    const auto ende = std::chrono::steady_clock::now() + grenze;
    while (std::chrono::steady_clock::now() < ende) {
      if (js(bedingung) == json(true)) return true;
      laufenBis([] { return false; }, 20ms);
    }
    return false;
  }
  std::string text(const std::string& id) {
    return js("document.getElementById('" + id + "').textContent").value_or(json("")).get<std::string>();
  }
  void klicken(const std::string& selektor) { js("(document.querySelector('" + selektor + "').click(), true)"); }

  // A helper's login on a thread of its own while this thread runs the main loop.
  std::future<HelferErgebnis> anmelden(const std::string& passwort, const std::string& name = "Hans") {
    return std::async(std::launch::async, [port = dienst->lanPort(), passwort, name] {
      auto kanal = Kanal::tcp("127.0.0.1", port);
      if (!kanal->starten(10s)) {
        HelferErgebnis e;
        e.fehler = "nichtErreichbar";
        return e;
      }
      return Helfer::anmelden(Verbindung::erstellen(std::move(kanal), false), {passwort, name, "111222333", "vyn", "127.0.0.1"});
    });
  }
  HelferErgebnis ergebnis(std::future<HelferErgebnis>& zukunft) {
    EXPECT_TRUE(laufenBis([&] { return zukunft.wait_for(0s) == std::future_status::ready; }, 30s));
    return zukunft.get();
  }

  test::Eingesetzt<Hauptschleife> schleife{glibHauptschleife()};
  test::Eingesetzt<Uhr> uhr{systemuhr()};
  test::Eingesetzt<Geheimnisse> geheimnisse{secretServiceGeheimnisse()};
  test::Eingesetzt<Vorgaben> vorgaben{speicherVorgaben()};
  test::Eingesetzt<Freigaben> freigaben{std::make_shared<TestFreigaben>(true, true)};
  test::Eingesetzt<Wachhalter> wach{std::make_shared<TestWachhalter>()};
  test::Eingesetzt<Hinweisflaeche> hinweise{std::make_shared<TestHinweisflaeche>()};
  test::Eingesetzt<Rueckfrage> rueckfrage{std::make_shared<TestRueckfrage>()};
  test::Eingesetzt<Neustart> neustart{std::make_shared<TestNeustart>()};
  test::Eingesetzt<Arbeitsplatz> arbeitsplatz{std::make_shared<TestArbeitsplatz>()};
  test::Eingesetzt<Netzzugang> netz{linuxNetzzugang()};
  test::Eingesetzt<Sitzungen> sitzungen{std::make_shared<test::Sitzungsattrappe>()};
  test::Eingesetzt<Autostart> autostart{xdgAutostart("/opt/vyn/bin/vyn-remote", "de.test.hauptseite")};
  std::unique_ptr<Daten> daten;
  std::shared_ptr<Dienst> dienst;
  std::unique_ptr<Updates> updates;
  std::shared_ptr<Hauptfenster> fenster;
  WebKitWebView* web = nullptr;
};

TEST_F(HauptseiteGtk, IdAndPasswordStandInThePageAndANewPasswordReplacesIt) {
  EXPECT_EQ(text("id-text"), Kennung::formatiert(dienst->id()));
  EXPECT_EQ(text("passwort-text"), dienst->passwort());
  const auto alt = dienst->passwort();
  klicken("#passwort-neu");
  ASSERT_TRUE(laufenBis([&] { return dienst->passwort() != alt; }, 10s));
  EXPECT_TRUE(warteAuf("document.getElementById('passwort-text').textContent === " + json(dienst->passwort()).dump()));
}

TEST_F(HauptseiteGtk, AFavouriteRenamedInThePageStandsInTheSettingsFile) {
  daten->setzen("favoriten", json::array({{{"id", "123456789"}, {"name", "Alt"}, {"geraetename", "PC"}}}));
  js("(seite = 'start', zeigen(), true)");
  fenster->senden("favoriten", fenster->favoritenOhnePasswort());
  ASSERT_TRUE(warteAuf("document.querySelectorAll('#favoriten li').length === 1"));
  EXPECT_EQ(js("document.querySelector('#favoriten .leise').textContent.startsWith('123 456 789')"), json(true));
  js("(document.querySelectorAll('#favoriten li .knopf')[1].click(), true)");
  js("(function(){ var e = document.querySelector('#favoriten li input'); e.value = '  Neuer Name '; "
     "document.querySelector('#favoriten li .knopf.haupt').click(); return true; })()");
  ASSERT_TRUE(laufenBis([&] {
    return json::parse(ganzLesen(daten->datei()).value_or("{}"))["favoriten"][0]["name"] == "Neuer Name";
  }, 10s));
  EXPECT_TRUE(warteAuf("document.querySelector('#favoriten .name').textContent === 'Neuer Name'"));
}

TEST_F(HauptseiteGtk, RemoteAccessSwitchedInThePageGovernsLoginsAndSearches) {
  const auto suchen = [&] {
    auto antwort = std::async(std::launch::async, [port = dienst->suchPort(), id = dienst->id()] {
      return Heimnetz::suchen(id, 1200, std::vector<std::uint32_t>{0x7f000001}, port);
    });
    laufenBis([&] { return antwort.wait_for(0s) == std::future_status::ready; }, 10s);
    return antwort.get().has_value();
  };
  klicken("#erlauben");
  ASSERT_TRUE(laufenBis([&] { return !dienst->erlauben(); }, 10s));
  auto zukunft = anmelden(dienst->passwort());
  EXPECT_EQ(ergebnis(zukunft).fehler, std::optional<std::string>("aus"));
  EXPECT_FALSE(suchen());

  klicken("#erlauben");
  ASSERT_TRUE(laufenBis([&] { return dienst->erlauben(); }, 10s));
  EXPECT_TRUE(suchen());
  zukunft = anmelden(dienst->passwort());
  ASSERT_TRUE(warteAuf("!document.getElementById('karte-anfrage').hidden"));
  klicken("#anfrage-ja");
  auto helfer = ergebnis(zukunft);
  EXPECT_FALSE(helfer.fehler) << helfer.fehler.value_or("");
  if (helfer.v) helfer.v->schliessen();
}

TEST_F(HauptseiteGtk, TheRequestCardShowsTheHelperAsTextAndDeclinesWithNein) {
  const std::string boese = "<img src=x onerror=\"document.title='gehackt'\">";
  auto zukunft = anmelden(dienst->passwort(), boese);
  ASSERT_TRUE(warteAuf("!document.getElementById('karte-anfrage').hidden"));
  EXPECT_NE(text("anfrage-titel").find(boese), std::string::npos);
  EXPECT_EQ(js("document.querySelectorAll('#karte-anfrage img').length"), json(0));
  EXPECT_EQ(text("anfrage-weg"), "Heimnetz");
  klicken("#anfrage-nein");
  EXPECT_EQ(ergebnis(zukunft).fehler, std::optional<std::string>("nein"));
  EXPECT_TRUE(warteAuf("document.getElementById('karte-anfrage').hidden"));
  EXPECT_NE(js("document.title"), json("gehackt"));
}

TEST_F(HauptseiteGtk, ASessionShowsItsCardAndTheCardsButtonEndsIt) {
  js("(document.getElementById('fest-passwort').value = 'Sonne4242', document.getElementById('fest-setzen').click(), true)");
  ASSERT_TRUE(laufenBis([&] { return dienst->festesPasswort() == "Sonne4242"; }, 10s));
  auto zukunft = anmelden("Sonne4242", "Erika");
  auto helfer = ergebnis(zukunft);
  ASSERT_FALSE(helfer.fehler) << helfer.fehler.value_or("");
  ASSERT_TRUE(warteAuf("!document.getElementById('karte-sitzung').hidden"));
  EXPECT_NE(text("sitzung-titel").find("Verbunden mit Erika"), std::string::npos);
  klicken("#trennen");
  auto ende = std::async(std::launch::async, [v = helfer.v] { return v->lesen(10s); });
  ASSERT_TRUE(laufenBis([&] { return ende.wait_for(0s) == std::future_status::ready; }, 15s));
  const auto nachricht = ende.get();
  ASSERT_TRUE(nachricht);
  EXPECT_EQ(nachricht->art, NachrichtenArt::sitzungEnde);
  EXPECT_TRUE(warteAuf("document.getElementById('karte-sitzung').hidden"));
  helfer.v->schliessen();
}

TEST_F(HauptseiteGtk, ThemeAndLanguageChangeThePage) {
  js("(seite = 'einstellungen', zeigen(), true)");
  js("(function(){ var s = document.getElementById('design'); s.value = 'ozean'; s.dispatchEvent(new Event('change')); return true; })()");
  ASSERT_TRUE(warteAuf("document.documentElement.dataset.design === 'ozean'"));
  EXPECT_EQ(js("getComputedStyle(document.body).backgroundColor"), json("rgb(6, 25, 29)"));
  EXPECT_EQ(dienst->design(), "ozean");
  EXPECT_EQ(text("reiter").find("Einstellungen") != std::string::npos, true);
  js("(function(){ var s = document.getElementById('sprache'); s.value = 'en'; s.dispatchEvent(new Event('change')); return true; })()");
  ASSERT_TRUE(warteAuf("document.documentElement.lang === 'en'"));
  EXPECT_NE(text("reiter").find("Settings"), std::string::npos);
  EXPECT_EQ(Sprache::aktuell(), "en");
}

// A download's progress in the units every view of the program uses.
TEST_F(HauptseiteGtk, TheUpdateProgressWritesBytesAsTheNativeViewsDo) {
  fenster->senden("updateFortschritt", json{{"a", 12'345'678}, {"b", 100'000'000}});
  EXPECT_TRUE(warteAuf("document.getElementById('update-bytes').textContent === " +
                       json(Bytezahl::text(12'345'678) + " / " + Bytezahl::text(100'000'000)).dump()))
      << text("update-bytes");
  EXPECT_EQ(text("update-bytes"), "12,3 MB / 100 MB");
}

// The connect line says each step as it comes, the one under way giving way to how it ended; a failure
// leaves what was tried and how each ended, then what that means. Steps of another target are not
// this attempt's.
TEST_F(HauptseiteGtk, TheConnectLineSaysEachStepAsItComesAndWhatFailed) {
  Hauptfenster::Antworten antwort;
  fenster->verbinden = [&](const std::string&, const std::string&, bool, Hauptfenster::Antworten a) {
    antwort = std::move(a);
  };
  js("(document.getElementById('ziel').value = ' 987 654 321 ',"
     " document.getElementById('ziel-passwort').value = 'sonne42',"
     " document.getElementById('verbinden-form').requestSubmit(), true)");
  ASSERT_TRUE(laufenBis([&] { return bool(antwort); }, 10s));
  const auto schritt = [&](const char* ziel, const char* weg, const char* stand, const char* adresse = "") {
    fenster->senden("verbindenStand", Verbindungsaufbau::schrittJson(ziel, {weg, stand, adresse}));
  };
  const auto zeigt = [&](const std::string& erwartet) {
    return warteAuf("document.getElementById('verbinden-meldung').textContent === " + json(erwartet).dump());
  };
  schritt("987 654 321", "heimnetz", "suche");
  EXPECT_TRUE(zeigt("Suche im Heimnetz …")) << text("verbinden-meldung");
  schritt("987 654 321", "heimnetz", "nichtGefunden");
  schritt("111 222 333", "server", "unbekannt");
  schritt("987 654 321", "server", "frage");
  EXPECT_TRUE(zeigt("Heimnetz: nicht gefunden.\nFrage den VYN-Server …")) << text("verbinden-meldung");
  schritt("987 654 321", "server", "nichtErreichbar");
  antwort(json{{"ok", false}, {"fehler", "server"}, {"ausFavorit", false}});
  EXPECT_TRUE(zeigt("Heimnetz: nicht gefunden.\nVYN-Server: nicht erreichbar.\nDer VYN-Server hat nicht geantwortet."))
      << text("verbinden-meldung");

  // The other side has the request: the line says it waits for its answer, and is empty once connected.
  antwort = nullptr;
  klicken("#verbinden");
  ASSERT_TRUE(laufenBis([&] { return bool(antwort); }, 10s));
  schritt("987 654 321", "heimnetz", "gefunden", "127.0.0.1");
  schritt("987 654 321", "anmeldung", "warten");
  EXPECT_TRUE(zeigt("Im Heimnetz gefunden (127.0.0.1).\nWarte auf die Antwort der anderen Seite – dort muss die Verbindung "
                    "erlaubt werden …"))
      << text("verbinden-meldung");
  antwort(json{{"ok", true}, {"favoriten", json::array()}});
  EXPECT_TRUE(zeigt("")) << text("verbinden-meldung");
}

}  // namespace
}  // namespace vyn
