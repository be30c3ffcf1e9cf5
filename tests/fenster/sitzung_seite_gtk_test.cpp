// The viewer page in the real engine on a private X display: its picture loop against a window that
// serves fixture pictures, and the viewer window with its page (start object, a host name that is
// markup, a quality change reaching the host, the end text). What the page shows is read back through
// the clipboard bridge, the page's one way out besides its commands.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include <cstdlib>

#include <algorithm>
#include <fstream>
#include <future>
#include <mutex>

#include "ansichten/bytezahl.h"
#include "basis/daten.h"
#include "basis/leitung.h"
#include "basis/sprache.h"
#include "dienst/jpeg.h"
#include "dienst/video_kodierer.h"
#include "fenster/betrachterpfade.h"
#include "fenster/web_fenster.h"
#include "helfer/bildfach.h"
#include "glib_warten.h"
#include "gtk_anzeige.h"
#include "fenster/sitzungsfenster.h"
#include "basis/protokoll.h"
#include "plattform/bildquelle.h"
#include "plattform/datei.h"
#include "plattform/linux/bildwandler.h"
#include "plattform/linux/hauptschleife_glib.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/linux/web_ansicht_webkit.h"
#include "plattform/ressourcen.h"
#include "plattform/test/test_tonsystem.h"
#include "testordner.h"
#include "seite_lesen.h"
#include "webkit_suche.h"
#include "x11_hilfen.h"
#include "xclip.h"

namespace vyn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::aufDemSchirm;
using test::farbeAm;
using test::flaechenMitte;
using test::laufenBis;
using test::seitenpunkt;
using test::seitenwert;
using test::zeigt;
using test::zeigtFarbe;

// A picture as JPEG whose pixel (x, y) has the colour `farbe(x, y)` (0xRRGGBB).
Bytes gemustert(int breite, int hoehe, const std::function<std::uint32_t(int, int)>& farbe) {
  std::vector<std::uint8_t> pixel(static_cast<std::size_t>(breite) * hoehe * 4);
  for (int y = 0; y < hoehe; ++y) {
    for (int x = 0; x < breite; ++x) {
      const auto c = farbe(x, y);
      auto* p = pixel.data() + (static_cast<std::size_t>(y) * breite + x) * 4;
      p[0] = c & 0xff;
      p[1] = (c >> 8) & 0xff;
      p[2] = (c >> 16) & 0xff;
      p[3] = 255;
    }
  }
  Bild bild;
  bild.breite = breite;
  bild.hoehe = hoehe;
  bild.ebene[0] = pixel.data();
  bild.zeilenlaenge[0] = breite * 4;
  return JpegKodierer().kodieren(bild, 95).value_or(Bytes{});
}

// A solid picture as JPEG.
Bytes einfarbig(int breite, int hoehe, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const std::uint32_t farbe = static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
  return gemustert(breite, hoehe, [farbe](int, int) { return farbe; });
}

// A key frame of one colour from the host's own encoder: the payload of message 12.
Bytes einfarbigH264(int breite, int hoehe, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> pixel(static_cast<std::size_t>(breite) * hoehe * 4);
  for (std::size_t i = 0; i < pixel.size(); i += 4) {
    pixel[i] = b;
    pixel[i + 1] = g;
    pixel[i + 2] = r;
  }
  Bildvorrat vorrat(Bildformat::nv12, breite, hoehe, 1);
  auto bild = vorrat.nehmen();
  Bildwandler::erstellen(breite, hoehe, Bildformat::nv12, breite, hoehe)->wandeln(pixel.data(), breite * 4, *bild);
  return VideoKodierer::erstellen(breite, hoehe, 2'000'000, 30)->kodieren(*bild, true).value_or(Bytes{});
}

// Shows the viewer page and answers "bild" from a real picture slot, recording the queries.
class BildFenster final : public WebFenster {
 public:
  explicit BildFenster(std::shared_ptr<WebAnsichten> ansichten)
      : WebFenster(std::move(ansichten), {"sitzung.html", "Bilder", Design::farbe("#000000"), 1000, 700, {}}) {}

  bool verbunden = true;
  const std::shared_ptr<Bildfach> fach = Bildfach::erstellen([this] { return verbunden; });
  std::vector<std::string> abfragen;
  json einst = {{"anpassen", "einpassen"}};

  void zeigen(const Bytes& jpeg) { fach->veroeffentlichen(std::make_shared<const Bytes>(jpeg), Bildfach::Herkunft::jpegNachricht); }
  // The number the page's long poll asks after, once one waits.
  std::optional<std::string> wartendeAbfrage() const {
    if (fach->wartende() == 0 || abfragen.empty()) return std::nullopt;
    return abfragen.back();
  }

 protected:
  void behandeln(const std::string& name, const json& parameter, Antworten antwort) override {
    if (name == "bereit") {
      antwort(json{{"name", "Probe"}, {"id", "123456789"}, {"typ", "mac"}, {"einst", einst}, {"sprache", "de"}});
    } else if (name == "einstellungen") {
      for (const auto& [k, w] : parameter.items()) einst[k] = w;
      antwort(einst);
    } else {
      antwort(nullptr);
    }
  }
  bool eigeneDatei(const std::string& pfad, const std::string& abfrage, Beantworten antwort) override {
    if (pfad != "bild") return false;
    abfragen.push_back(abfrage);
    fach->abfragen(Bildfach::nummer(abfrage), [antwort](Bildfach::Antwort a) { antwort(Betrachterpfade::bildAntwort(a)); });
    return true;
  }
};

struct SitzungSeiteGtk : testing::Test {
  static inline std::unique_ptr<test::GtkAnwendung> gtk;

  static void SetUpTestSuite() {
    if (gtk) return;
    gtk = test::gtkAnwendungAufXvfb(1280, 900, "de.vynwerk.remote.sitzungstest");
    ASSERT_TRUE(gtk);
  }
  // GTK opens its display once per process, so both suites of this file share one display until the
  // process ends.
  static void TearDownTestSuite() {}

  void SetUp() override {
    alteSchleife = Hauptschleife::einsetzen(glibHauptschleife());
    alteAblage = Zwischenablage::einsetzen(gtkZwischenablage(1s));
    Ressourcen::uiOrdnerSetzen(fs::path(VYN_QUELL_UI));
  }
  void TearDown() override {
    while (!WebFenster::alle().empty()) WebFenster::alle().back()->entfernen();
    laufenBis([] { return false; }, 100ms);
    Ressourcen::uiOrdnerSetzen(std::nullopt);
    Zwischenablage::einsetzen(alteAblage);
    Hauptschleife::einsetzen(alteSchleife);
  }

  std::shared_ptr<Hauptschleife> alteSchleife;
  std::shared_ptr<Zwischenablage> alteAblage;
  std::shared_ptr<WebAnsichten> ansichten = webkitAnsichten(gtk->anwendung);
};

TEST_F(SitzungSeiteGtk, ThePictureLoopAsksAfterTheLastNumberAndStopsAt410) {
  auto f = WebFenster::oeffnen<BildFenster>(ansichten);
  f->maximiertZeigen();
  ASSERT_TRUE(laufenBis([&] { return f->wartendeAbfrage() == "n=0"; }, 30s));
  f->zeigen(einfarbig(400, 300, 230, 20, 20));
  ASSERT_TRUE(laufenBis([&] { return f->wartendeAbfrage() == "n=1"; }, 30s));
  f->zeigen(einfarbig(400, 300, 20, 200, 40));
  ASSERT_TRUE(laufenBis([&] { return f->wartendeAbfrage() == "n=2"; }, 30s));

  // Fitted, the newest picture fills the middle of its area with its colour.
  ASSERT_TRUE(zeigt(*f, "document.getElementById('bild').naturalWidth", "400"));
  const auto punkt = [&](const std::string& x, const std::string& y) { return seitenpunkt(*f, x, y); };
  const std::string flaeche = "document.getElementById('flaeche').getBoundingClientRect()";
  const auto gruen = [&] {
    const auto mitte = flaechenMitte(*f);
    return zeigtFarbe(mitte, 0x14c828);
  };
  ASSERT_TRUE(laufenBis(gruen, 10s));

  // 1:1, the 400 × 300 picture sits at the top left of its area, whose far corner stays black.
  f->web().skriptAusfuehren("document.getElementById('kAnpassen').click()");
  ASSERT_TRUE(zeigt(*f, "document.getElementById('flaeche').classList.contains('original')", "true"));
  EXPECT_EQ(seitenwert(*f, "document.getElementById('bild').getBoundingClientRect().width"), "400");
  const auto innen = punkt("Math.round(" + flaeche + ".left + 200)", "Math.round(" + flaeche + ".top + 150)");
  EXPECT_TRUE(zeigtFarbe(innen, 0x14c828)) << std::hex << farbeAm(innen.first, innen.second);
  const auto ecke = punkt("Math.round(" + flaeche + ".right - 5)", "Math.round(" + flaeche + ".bottom - 5)");
  EXPECT_TRUE(zeigtFarbe(ecke, 0x000000)) << std::hex << farbeAm(ecke.first, ecke.second);

  // 410 ends the loop: no request follows.
  f->verbunden = false;
  f->fach->alleEntlassen();
  const auto bisher = f->abfragen.size();
  laufenBis([] { return false; }, 500ms);
  EXPECT_EQ(f->abfragen.size(), bisher);

  // A reload starts at 0 again.
  f->abfragen.clear();
  f->web().neuLaden();
  ASSERT_TRUE(laufenBis([&] { return !f->abfragen.empty(); }, 30s));
  EXPECT_EQ(f->abfragen.front(), "n=0");
}

// Pictures that come faster than the page draws: some are skipped, but what shows only ever gets
// newer, and the newest is what stays. Each picture's width is its number.
TEST_F(SitzungSeiteGtk, ThePageShowsTheNewestPictureAndNeverAnOlderOneAfterIt) {
  auto f = WebFenster::oeffnen<BildFenster>(ansichten);
  f->maximiertZeigen();
  ASSERT_TRUE(laufenBis([&] { return f->wartendeAbfrage() == "n=0"; }, 30s));
  f->web().skriptAusfuehren(
      "window.gezeigteBreiten = []; document.getElementById('bild').addEventListener('load', function () {"
      " window.gezeigteBreiten.push(this.naturalWidth); });");
  ASSERT_TRUE(zeigt(*f, "Array.isArray(window.gezeigteBreiten)", "true"));
  constexpr int anzahl = 40;
  for (int i = 1; i <= anzahl; ++i) {
    f->zeigen(einfarbig(100 + i, 40, 20, 200, 40));
    // Now and then the page gets a moment, so it is asking, loading and drawing while pictures come.
    if (i % 3 == 0) laufenBis([] { return false; }, 5ms);
  }
  ASSERT_TRUE(zeigt(*f, "document.getElementById('bild').naturalWidth", std::to_string(100 + anzahl)));
  laufenBis([] { return false; }, 300ms);
  const auto text = seitenwert(*f, "JSON.stringify(window.gezeigteBreiten)");
  ASSERT_TRUE(text);
  const auto breiten = json::parse(*text).get<std::vector<int>>();
  ASSERT_FALSE(breiten.empty());
  EXPECT_EQ(std::adjacent_find(breiten.begin(), breiten.end(), std::greater<int>()), breiten.end()) << *text;
  EXPECT_EQ(breiten.back(), 100 + anzahl) << *text;
}

class SitzungsfensterGtk : public SitzungSeiteGtk {
 protected:
  std::shared_ptr<Sitzungsfenster> oeffnen(const std::string& name) {
    HelferErgebnis info;
    info.v = leitung.helfer;
    info.name = name;
    info.typ = "mac";
    info.id = "123456789";
    info.benutzer = "anna";
    info.adresse = "127.0.0.1";
    std::ifstream skript(fs::path(VYN_QUELL_UI) / "mac-sitzung.js");
    std::string text((std::istreambuf_iterator<char>(skript)), std::istreambuf_iterator<char>());
    auto f = Sitzungsfenster::erstellen(ansichten, info, *daten, [] { return std::string("hell"); }, text);
    f->geschlossen = [this] { ++geschlossen; };
    f->zeigen();
    return f;
  }

  // The settings store wants the main loop, which the suite's set-up installs.
  void SetUp() override {
    SitzungSeiteGtk::SetUp();
    daten.emplace();
    daten->setzen("sitzung", nullptr);
    daten->setzen("sprache", nullptr);
  }
  void TearDown() override {
    leitung.host->schliessen();
    leitung.helfer->schliessen();
    SitzungSeiteGtk::TearDown();
  }

  // The next message of that type the host reads; the main loop runs meanwhile, since the page's
  // commands reach the window through it.
  std::optional<Bytes> amHost(NachrichtenArt art) {
    auto gelesen = std::async(std::launch::async, [this, art]() -> std::optional<Bytes> {
      for (;;) {
        auto n = test::alsHostLesen(*leitung.host, 10s);
        if (!n) return std::nullopt;
        if (n->art == art) return n->inhalt;
      }
    });
    laufenBis([&] { return gelesen.wait_for(0s) == std::future_status::ready; }, 15s);
    return gelesen.get();
  }

  std::optional<Daten> daten;
  test::Leitung leitung{false};
  int geschlossen = 0;
};

TEST_F(SitzungsfensterGtk, TheHostIsShownAsTextAndAQualityChangeReachesIt) {
  daten->setzen("sitzung", json{{"monitor", 2}, {"steuern", false}});
  const std::string name = "<img src=x onerror=\"navigator.clipboard.writeText('boese')\">";
  auto f = oeffnen(name);
  ASSERT_TRUE(amHost(NachrichtenArt::helferEinstellungen));
  ASSERT_TRUE(zeigt(*f, "document.getElementById('id').textContent", "123 456 789"));
  EXPECT_EQ(seitenwert(*f, "document.getElementById('name').textContent"), name);
  EXPECT_EQ(seitenwert(*f, "document.querySelectorAll('img').length"), "1");
  EXPECT_EQ(seitenwert(*f, "document.getElementById('kSteuern').checked"), "true");
  laufenBis([] { return false; }, 300ms);
  EXPECT_NE(test::zwischenablageAuslesen(), "boese");

  f->web().skriptAusfuehren(
      "var q = document.getElementById('kQualitaet'); q.value = 'schnell'; q.dispatchEvent(new Event('change'))");
  const auto einst = amHost(NachrichtenArt::helferEinstellungen);
  ASSERT_TRUE(einst);
  const auto gesendet = json::parse(std::string(einst->begin(), einst->end()));
  EXPECT_EQ(gesendet["qualitaet"], "schnell");
  EXPECT_EQ(gesendet["monitor"], 0);
  EXPECT_EQ(daten->sitzung().value("qualitaet", ""), "schnell");
  EXPECT_FALSE(daten->sitzung().contains("monitor"));
  EXPECT_FALSE(daten->sitzung().contains("steuern"));
}

// The host's screen reaches this screen: as H.264 decoded here, then, once the host says it cannot
// send video, as JPEG.
TEST_F(SitzungsfensterGtk, TheHostsVideoAndThenItsJpegPicturesAppearOnTheScreen) {
  auto f = oeffnen("Buero");
  const auto einst = amHost(NachrichtenArt::helferEinstellungen);
  ASSERT_TRUE(einst);
  EXPECT_EQ(json::parse(std::string(einst->begin(), einst->end()))["h264"], true);
  const auto mitte = [&] { return flaechenMitte(*f); };

  leitung.host->senden(NachrichtenArt::videoPaket, einfarbigH264(320, 240, 230, 20, 20));
  ASSERT_TRUE(amHost(NachrichtenArt::bildQuittung));
  ASSERT_TRUE(zeigt(*f, "document.getElementById('bild').naturalWidth", "320"));
  const auto punkt = mitte();
  EXPECT_TRUE(zeigtFarbe(punkt, 0xe61414)) << std::hex << farbeAm(punkt.first, punkt.second);

  const auto keinVideo = alsBytes(R"({"video": false})");
  leitung.host->senden(NachrichtenArt::gegenstelleStatus, Bytes(keinVideo.begin(), keinVideo.end()));
  leitung.host->senden(NachrichtenArt::bildJpeg, einfarbig(400, 300, 20, 200, 40));
  ASSERT_TRUE(zeigt(*f, "document.getElementById('bild').naturalWidth", "400"));
  EXPECT_TRUE(zeigtFarbe(mitte(), 0x14c828)) << std::hex << farbeAm(punkt.first, punkt.second);
  Protokoll::leeren();
  EXPECT_NE(ganzLesen(Protokoll::datei()).value_or("").find("  Gegenstelle kann kein H.264, bleibt bei JPEG\n"),
            std::string::npos);
}

TEST_F(SitzungsfensterGtk, ClosingWhileConnectedClicksDisconnectAndTheHostSeesOneEnd) {
  auto f = oeffnen("Buero");
  ASSERT_TRUE(amHost(NachrichtenArt::helferEinstellungen));
  ASSERT_TRUE(zeigt(*f, "document.getElementById('name').textContent", "Buero"));
  std::weak_ptr<Sitzungsfenster> schwach = f;
  f.reset();
  // The close button of the toolkit window.
  auto* ziel = dynamic_cast<WebAnsichtZiel*>(WebFenster::alle().back().get());
  ziel->schliessenAngefragt();
  ASSERT_TRUE(laufenBis([&] { return geschlossen == 1; }, 20s));
  EXPECT_TRUE(WebFenster::alle().empty());
  ASSERT_TRUE(amHost(NachrichtenArt::sitzungEnde));
  EXPECT_FALSE(leitung.host->lesen(5s));  // nothing after the end, then the connection closes
  EXPECT_TRUE(laufenBis([&] { return schwach.expired(); }, 10s));
}

TEST_F(SitzungsfensterGtk, AfterTheHostEndsTheEndTextShowsAndClosingEndsAtOnce) {
  daten->setzen("sprache", "en");
  auto f = oeffnen("Buero");
  ASSERT_TRUE(amHost(NachrichtenArt::helferEinstellungen));
  leitung.host->senden(NachrichtenArt::sitzungEnde);
  ASSERT_TRUE(zeigt(*f, "document.getElementById('ende').hidden", "false"));
  EXPECT_EQ(seitenwert(*f, "document.getElementById('ende').textContent.trim()"), "Connection ended");
  auto* ziel = dynamic_cast<WebAnsichtZiel*>(f.get());
  ziel->schliessenAngefragt();
  EXPECT_EQ(geschlossen, 1);
  EXPECT_TRUE(WebFenster::alle().empty());
}

// Keys put into this display by XTest, as a person types them, reach the host as the Windows key codes
// of the layout in use, adapted to the kind of the other device; letting go of the window releases
// what is held.
class TastenGtk : public SitzungsfensterGtk {
 protected:
  void SetUp() override {
    SitzungsfensterGtk::SetUp();
    anzeige.reset(XOpenDisplay(nullptr));
    ASSERT_TRUE(anzeige);
    daten->setzen("cmdAlsStrg", nullptr);
  }
  void TearDown() override {
    if (anzeige) tastaturBelegung(anzeige.get(), "pc+us+inet(evdev)");
    daten->setzen("cmdAlsStrg", nullptr);
    // The receive threads hand their windows to the main loop, which must still be there.
    while (!WebFenster::alle().empty()) WebFenster::alle().back()->entfernen();
    for (auto& l : leitungen) {
      l->host->schliessen();
      l->helfer->schliessen();
    }
    laufenBis([] { return false; }, 500ms);
    SitzungsfensterGtk::TearDown();
  }

  static bool tastaturBelegung(Display* d, const char* symbole) {
    const bool ok = test::tastaturBelegung(d, symbole);
    // GTK reads the new layout when the server's notice arrives.
    laufenBis([] { return false; }, 300ms);
    return ok;
  }

  // A window for a host of this program that shows the host's first picture (400 × 300).
  void fensterMitBild(std::shared_ptr<Sitzungsfenster>& f, std::shared_ptr<Verbindung>& host) {
    std::tie(f, host) = fensterFuer("mac");
    host->senden(NachrichtenArt::bildJpeg, einfarbig(400, 300, 20, 200, 40));
    ASSERT_TRUE(naechste(*host, NachrichtenArt::bildQuittung));
    ASSERT_TRUE(zeigt(*f, "document.getElementById('bild').naturalWidth", "400"));
  }

  // A viewer window for a host of that kind on a connection of its own, shown, its page ready and the
  // keyboard focus in its page.
  std::pair<std::shared_ptr<Sitzungsfenster>, std::shared_ptr<Verbindung>> fensterFuer(const std::string& typ,
                                                                                      std::vector<json> monitore = {}) {
    leitungen.push_back(std::make_unique<test::Leitung>(false));
    HelferErgebnis info;
    info.v = leitungen.back()->helfer;
    info.name = "Tasten";
    info.typ = typ;
    info.id = "123456789";
    info.benutzer = "anna";
    info.monitore = std::move(monitore);
    std::ifstream skript(fs::path(VYN_QUELL_UI) / "mac-sitzung.js");
    std::string text((std::istreambuf_iterator<char>(skript)), std::istreambuf_iterator<char>());
    auto f = Sitzungsfenster::erstellen(ansichten, info, *daten, [] { return std::string("hell"); }, text);
    f->zeigen();
    const auto host = leitungen.back()->host;
    EXPECT_TRUE(naechste(*host, NachrichtenArt::helferEinstellungen));
    EXPECT_TRUE(zeigt(*f, "document.getElementById('name').textContent", "Tasten"));
    auto* fenster = static_cast<GtkWidget*>(f->fenster().einheimisch());
    gtk_window_present(GTK_WINDOW(fenster));
    XSetInputFocus(anzeige.get(), gdk_x11_window_get_xid(gtk_widget_get_window(fenster)), RevertToParent, CurrentTime);
    XSync(anzeige.get(), False);
    gtk_widget_grab_focus(GTK_WIDGET(test::webAnsichtIn(fenster)));
    laufenBis([] { return false; }, 300ms);
    return {f, host};
  }

  // The next message of that type at the host; the main loop runs meanwhile.
  static std::optional<Bytes> naechste(Verbindung& host, NachrichtenArt art) {
    auto gelesen = std::async(std::launch::async, [&host, art]() -> std::optional<Bytes> {
      for (;;) {
        auto n = test::alsHostLesen(host, 10s);
        if (!n) return std::nullopt;
        if (n->art == art) return n->inhalt;
      }
    });
    laufenBis([&] { return gelesen.wait_for(0s) == std::future_status::ready; }, 15s);
    return gelesen.get();
  }

  void tippen(const std::vector<std::pair<const char*, bool>>& tasten) {
    for (const auto& [position, runter] : tasten) {
      test::tasteDruecken(anzeige.get(), position, runter);
      laufenBis([] { return false; }, 30ms);
    }
  }

  struct AnzeigeZu {
    void operator()(Display* d) const { XCloseDisplay(d); }
  };
  std::unique_ptr<Display, AnzeigeZu> anzeige;
  std::vector<std::unique_ptr<test::Leitung>> leitungen;
};

Bytes ab(int vk) { return {static_cast<std::uint8_t>(vk), 0, 1}; }
Bytes auf(int vk) { return {static_cast<std::uint8_t>(vk), 0, 0}; }

TEST_F(TastenGtk, TypedKeysReachTheHostAsTheLayoutsCodesForEachKindOfDevice) {
  const char* us = "pc+us+inet(evdev)";
  const char* de = "pc+de+inet(evdev)";
  struct Fall {
    const char* typ;
    const char* belegung;
    std::optional<bool> cmdAlsStrg;
    std::vector<std::pair<const char*, bool>> tasten;
    std::vector<Bytes> erwartet;
  };
  const std::vector<std::pair<const char*, bool>> super = {{"LWIN", true}, {"LWIN", false}};
  const std::vector<std::pair<const char*, bool>> yUndOe = {{"AD06", true}, {"AD06", false}, {"AC10", true}, {"AC10", false}};
  const Fall faelle[] = {
      {"mac", us, std::nullopt, {{"LCTL", true}, {"AB03", true}, {"AB03", false}, {"LCTL", false}},
       {ab(17), ab(67), auf(67), auf(17)}},
      {"mac", de, std::nullopt, yUndOe, {ab(90), auf(90), ab(192), auf(192)}},
      {"mac", us, std::nullopt, yUndOe, {ab(89), auf(89), ab(186), auf(186)}},
      // AltGr stays the right Alt key and the letter stays the letter: "@" on a German host.
      {"mac", de, std::nullopt, {{"RALT", true}, {"AD01", true}, {"AD01", false}, {"RALT", false}},
       {ab(165), ab(81), auf(81), auf(165)}},
      // Shift + 7 ("/") is the digit key with Shift, and the German "#" its own code.
      {"mac", de, std::nullopt, {{"LFSH", true}, {"AE07", true}, {"AE07", false}, {"LFSH", false}, {"BKSL", true}, {"BKSL", false}},
       {ab(16), ab(55), auf(55), auf(16), ab(191), auf(191)}},
      {"windows", us, std::nullopt, super, {ab(162), auf(162)}},
      {"windows", us, false, super, {ab(91), auf(91)}},
      {"tv", us, std::nullopt, super, {ab(91), auf(91)}},
  };
  std::string typ;
  std::shared_ptr<Sitzungsfenster> f;
  std::shared_ptr<Verbindung> host;
  for (const auto& fall : faelle) {
    if (fall.typ != typ) {
      if (f) f->entfernen();
      typ = fall.typ;
      std::tie(f, host) = fensterFuer(typ);
    }
    ASSERT_TRUE(tastaturBelegung(anzeige.get(), fall.belegung));
    daten->setzen("cmdAlsStrg", fall.cmdAlsStrg ? std::optional<json>(*fall.cmdAlsStrg) : std::nullopt);
    tippen(fall.tasten);
    for (const auto& erwartet : fall.erwartet) {
      const auto n = naechste(*host, NachrichtenArt::tastenEreignis);
      ASSERT_TRUE(n) << fall.typ << " " << fall.belegung << " " << fall.tasten.front().first;
      EXPECT_EQ(*n, erwartet) << fall.typ << " " << fall.belegung << " " << fall.tasten.front().first << " "
                              << static_cast<int>((*n)[0]);
    }
  }
}

TEST_F(TastenGtk, TakingTheFocusWithShiftAndAButtonHeldReleasesBoth) {
  std::shared_ptr<Sitzungsfenster> f;
  std::shared_ptr<Verbindung> host;
  ASSERT_NO_FATAL_FAILURE(fensterMitBild(f, host));
  const std::string flaeche = "document.getElementById('flaeche').getBoundingClientRect()";
  const auto x = seitenwert(*f, "Math.round(" + flaeche + ".left + " + flaeche + ".width / 2)");
  const auto y = seitenwert(*f, "Math.round(" + flaeche + ".top + " + flaeche + ".height / 2)");
  ASSERT_TRUE(x && y);
  const auto mitte = aufDemSchirm(*f, std::stoi(*x), std::stoi(*y));

  tippen({{"LFSH", true}});
  ASSERT_EQ(naechste(*host, NachrichtenArt::tastenEreignis), ab(16));
  test::mausSetzen(anzeige.get(), mitte.first, mitte.second);
  test::knopfDruecken(anzeige.get(), 1, true);
  Bytes gedrueckt;
  ASSERT_TRUE(laufenBis([&] {
    auto n = naechste(*host, NachrichtenArt::mausEreignis);
    if (n && n->size() == 7 && (*n)[4] == 1) gedrueckt = *n;
    return !gedrueckt.empty() || !n;
  }, 20s));
  ASSERT_FALSE(gedrueckt.empty());
  // The picture's middle is the middle of the host's display.
  const int px = gedrueckt[0] | gedrueckt[1] << 8;
  const int py = gedrueckt[2] | gedrueckt[3] << 8;
  EXPECT_NEAR(px, 32768, 400);
  EXPECT_NEAR(py, 32768, 400);

  // Another window takes the focus while both are still held here.
  const Window anderes = test::fensterZeigen(anzeige.get(), 0, 0, 50, 50, 0x202020);
  XSetInputFocus(anzeige.get(), anderes, RevertToParent, CurrentTime);
  XSync(anzeige.get(), False);
  const auto los = naechste(*host, NachrichtenArt::mausEreignis);
  ASSERT_TRUE(los);
  EXPECT_EQ((*los)[4], 2);
  EXPECT_EQ(naechste(*host, NachrichtenArt::tastenEreignis), auf(16));
  test::knopfDruecken(anzeige.get(), 1, false);
  tippen({{"LFSH", false}});
  XDestroyWindow(anzeige.get(), anderes);
  XSync(anzeige.get(), False);
}

// Between two pictures the engine gives the picture no size until the next one is decoded, which
// happens after every move (the host's pointer is part of its picture). Meanwhile the pointer still
// maps by the last picture, fitted and 1:1: a move, a press and a release all arrive, none is lost.
TEST_F(TastenGtk, ThePointerMapsByTheLastPictureWhileTheNextOneLoads) {
  for (const char* anpassen : {"einpassen", "original"}) {
    daten->setzen("sitzung", json{{"anpassen", anpassen}});
    std::shared_ptr<Sitzungsfenster> f;
    std::shared_ptr<Verbindung> host;
    ASSERT_NO_FATAL_FAILURE(fensterMitBild(f, host)) << anpassen;
    // A quarter across and down the host's display, wherever the picture sits in either mode.
    const bool original = std::string(anpassen) == "original";
    const auto achse = [&](const std::string& anfang, const std::string& groesse, int pixel, int viertel) {
      const std::string m = original ? "1" : "Math.min(r.width / 400, r.height / 300)";
      const std::string rand = original ? "0" : "(r." + groesse + " - " + std::to_string(pixel) + " * m) / 2";
      return seitenwert(*f, "(function () { var r = document.getElementById('bild').getBoundingClientRect(); var m = " +
                                m + "; return Math.round(r." + anfang + " + " + rand + " + " + std::to_string(viertel) +
                                " * m); })()");
    };
    const auto x = achse("left", "width", 400, 100);
    const auto y = achse("top", "height", 300, 75);
    ASSERT_TRUE(x && y) << anpassen;
    const auto punkt = aufDemSchirm(*f, std::stoi(*x), std::stoi(*y));

    // The next picture is on its way and does not decode (yet).
    f->web().skriptAusfuehren(
        "document.getElementById('bild').src = URL.createObjectURL(new Blob([new Uint8Array([0xff, 0xd8, 0xff])], "
        "{ type: 'image/jpeg' }))");
    ASSERT_TRUE(zeigt(*f, "document.getElementById('bild').naturalWidth", "0")) << anpassen;

    test::mausSetzen(anzeige.get(), punkt.first, punkt.second);
    test::knopfDruecken(anzeige.get(), 1, true);
    test::knopfDruecken(anzeige.get(), 1, false);
    bool bewegt = false;
    for (const int aktion : {1, 2}) {
      std::optional<Bytes> n;
      do {
        n = naechste(*host, NachrichtenArt::mausEreignis);
        if (n && (*n)[4] == 0) bewegt = true;
      } while (n && (*n)[4] == 0);
      ASSERT_TRUE(n) << anpassen << ": action " << aktion << " was lost";
      EXPECT_EQ((*n)[4], aktion) << anpassen;
      EXPECT_NEAR((*n)[0] | (*n)[1] << 8, 16384, 250) << anpassen;
      EXPECT_NEAR((*n)[2] | (*n)[3] << 8, 16384, 250) << anpassen;
    }
    EXPECT_TRUE(bewegt) << anpassen;
    f->entfernen();
  }
  daten->setzen("sitzung", nullptr);
}

// The engine hands a pointer move to the page only once the page's thread is free and the engine draws;
// the window takes it from the window system as it comes. A move made while the page is busy reaches
// the host ahead of what the page sends once it is free again, and maps by the page's last report.
TEST_F(TastenGtk, APointerMoveDoesNotWaitForABusyPage) {
  std::shared_ptr<Sitzungsfenster> f;
  std::shared_ptr<Verbindung> host;
  ASSERT_NO_FATAL_FAILURE(fensterMitBild(f, host));
  const auto mitte = flaechenMitte(*f);
  // The picture's middle and a point a quarter of the host's display to the left of it.
  const auto breite = seitenwert(*f, "Math.round(document.getElementById('flaeche').getBoundingClientRect().width)");
  const auto hoehe = seitenwert(*f, "Math.round(document.getElementById('flaeche').getBoundingClientRect().height)");
  ASSERT_TRUE(breite && hoehe);
  const double massstab = std::min(std::stoi(*breite) / 400.0, std::stoi(*hoehe) / 300.0);
  const int viertel = static_cast<int>(100 * massstab);

  // Steering works: a move arrives.
  test::mausSetzen(anzeige.get(), mitte.first, mitte.second);
  const auto erste = naechste(*host, NachrichtenArt::mausEreignis);
  ASSERT_TRUE(erste);
  EXPECT_NEAR((*erste)[0] | (*erste)[1] << 8, 32768, 400);

  laufenBis([] { return false; }, 2500ms);  // PROBE
  f->web().skriptAusfuehren(
      "(function () { var bis = Date.now() + 3000; while (Date.now() < bis) {}"
      " window.vynSitzung.senden('chat', { text: 'frei' }); })()");
  test::mausSetzen(anzeige.get(), mitte.first - viertel, mitte.second);
  auto gelesen = std::async(std::launch::async, [&host = *host]() -> std::optional<Verbindung::Nachricht> {
    for (;;) {
      auto n = test::alsHostLesen(host, 10s);
      if (!n || n->art == NachrichtenArt::mausEreignis || n->art == NachrichtenArt::chatText) return n;
    }
  });
  laufenBis([&] { return gelesen.wait_for(0s) == std::future_status::ready; }, 15s);
  const auto n = gelesen.get();
  ASSERT_TRUE(n);
  ASSERT_EQ(n->art, NachrichtenArt::mausEreignis) << "the move waited for the page";
  EXPECT_EQ(n->inhalt[4], 0);
  EXPECT_NEAR(n->inhalt[0] | n->inhalt[1] << 8, 16384, 400);
  EXPECT_EQ(naechste(*host, NachrichtenArt::chatText), alsNutzlast("frei"));
}

// The file panel: the device's places and folders as text in their order, fetching a file, and a file
// from the device arriving with its row.
// The window paints the host's picture itself, over the page, exactly where the page lays it out: the
// screen shows the picture's own colours at points of the picture's rectangle, fitted and 1:1, scrolled
// and after the window's size changed; the page's own parts over it (the text dialog, the end note) stay
// visible; nothing is painted before the first picture, and the last one stays after the end.
TEST_F(SitzungsfensterGtk, TheWindowPaintsTheHostsPictureWhereThePageLaysItOut) {
  // Bands 200 pixels wide, each its own colour, over a picture larger than the area: 2000 × 1400.
  constexpr std::uint32_t baender[] = {0xe01010, 0x10c020, 0x2030e0, 0xe0e020, 0xe020e0, 0x20e0e0,
                                       0x906010, 0x109060, 0x601090, 0xc0c0c0};
  constexpr int breite = 2000;
  constexpr int hoehe = 1400;
  const auto band = [&](int x) { return baender[std::clamp(x / 200, 0, 9)]; };
  // Made before the window opens: a viewer that hears nothing from its host for 15 s disconnects.
  const auto jpeg = gemustert(breite, hoehe, [&](int x, int) { return band(x); });
  ASSERT_FALSE(jpeg.empty());

  auto f = oeffnen("Buero");
  ASSERT_TRUE(amHost(NachrichtenArt::helferEinstellungen));
  ASSERT_TRUE(zeigt(*f, "document.getElementById('name').textContent", "Buero"));
  ASSERT_NE(f->web().bildflaeche(), nullptr);

  // Before the first picture: the page's own black (beside its waiting note), nothing of a picture.
  const std::string flaeche = "document.getElementById('flaeche').getBoundingClientRect()";
  const auto ecke = seitenpunkt(*f, "Math.round(" + flaeche + ".left + 50)", "Math.round(" + flaeche + ".top + 50)");
  EXPECT_TRUE(zeigtFarbe(ecke, 0x000000)) << std::hex << farbeAm(ecke.first, ecke.second);
  EXPECT_EQ(f->web().bildflaeche()->bild(), nullptr);

  leitung.host->senden(NachrichtenArt::bildJpeg, jpeg);
  ASSERT_TRUE(amHost(NachrichtenArt::bildQuittung));
  ASSERT_TRUE(zeigt(*f, "document.getElementById('bild').naturalWidth", std::to_string(breite)));

  // The screen point of picture pixel (x, y), as the page lays the picture out now.
  const auto bildpunkt = [&](int x, int y) {
    const std::string r = "document.getElementById('bild').getBoundingClientRect()";
    const std::string mass = "(window.vynSitzung.einst().anpassen === 'original' ? 1 : Math.min(" + r + ".width / " +
                             std::to_string(breite) + ", " + r + ".height / " + std::to_string(hoehe) + "))";
    const std::string links = "(window.vynSitzung.einst().anpassen === 'original' ? " + r + ".left : " + r +
                              ".left + (" + r + ".width - " + std::to_string(breite) + " * " + mass + ") / 2)";
    const std::string oben = "(window.vynSitzung.einst().anpassen === 'original' ? " + r + ".top : " + r +
                             ".top + (" + r + ".height - " + std::to_string(hoehe) + " * " + mass + ") / 2)";
    return seitenpunkt(*f, "Math.round(" + links + " + " + std::to_string(x) + " * " + mass + ")",
                       "Math.round(" + oben + " + " + std::to_string(y) + " * " + mass + ")");
  };
  const auto baenderZeigen = [&](const char* wo, std::initializer_list<int> spalten) {
    for (const int x : spalten) {
      const auto p = bildpunkt(x, hoehe / 2);
      EXPECT_TRUE(zeigtFarbe(p, band(x))) << wo << " x=" << x << ": " << std::hex << farbeAm(p.first, p.second);
    }
  };

  // Fitted (the default): the whole picture, every band where the page lays it out.
  ASSERT_TRUE(zeigt(*f, "window.vynSitzung.einst().anpassen", "einpassen"));
  baenderZeigen("eingepasst", {100, 500, 900, 1300, 1900});

  // 1:1 in an area smaller than the picture, then scrolled: the bands move with the page.
  f->web().skriptAusfuehren("document.getElementById('kAnpassen').click()");
  ASSERT_TRUE(zeigt(*f, "window.vynSitzung.einst().anpassen", "original"));
  baenderZeigen("1:1", {100, 300, 700});
  f->web().skriptAusfuehren("document.getElementById('flaeche').scrollTo(500, 300)");
  ASSERT_TRUE(zeigt(*f, "String(document.getElementById('flaeche').scrollLeft)", "500"));
  baenderZeigen("gerollt", {700, 1100, 1500});
  const auto links = seitenpunkt(*f, "Math.round(" + flaeche + ".left + 50)", "Math.round(" + flaeche + ".top + 50)");
  EXPECT_TRUE(zeigtFarbe(links, band(550))) << std::hex << farbeAm(links.first, links.second);

  // Fitted again in a smaller window.
  f->web().skriptAusfuehren("document.getElementById('kAnpassen').click()");
  ASSERT_TRUE(zeigt(*f, "window.vynSitzung.einst().anpassen", "einpassen"));
  auto* fenster = GTK_WINDOW(f->fenster().einheimisch());
  gtk_window_unmaximize(fenster);
  gtk_window_resize(fenster, 900, 600);
  ASSERT_TRUE(zeigt(*f, "String(window.innerWidth)", "900"));
  baenderZeigen("kleiner", {100, 700, 1500, 1900});

  // The text dialog over the picture shows as the page draws it, not the picture.
  f->web().skriptAusfuehren("document.getElementById('kText').click()");
  ASSERT_TRUE(zeigt(*f, "document.getElementById('textDialog').hidden", "false"));
  const std::string dialog = "document.getElementById('textFeld').getBoundingClientRect()";
  const auto imDialog =
      seitenpunkt(*f, "Math.round(" + dialog + ".left + 6)", "Math.round(" + dialog + ".top + " + dialog + ".height / 2)");
  const auto seite = seitenwert(*f, "getComputedStyle(document.getElementById('textFeld')).backgroundColor");
  laufenBis([] { return false; }, 500ms);
  const auto farbe = farbeAm(imDialog.first, imDialog.second);
  EXPECT_TRUE(seite == "rgb(255, 255, 255)" ? test::aehnlich(farbe, 0xffffff) : true) << *seite << " " << std::hex << farbe;
  for (const auto c : baender) EXPECT_FALSE(test::aehnlich(farbe, c)) << std::hex << farbe;
  f->web().skriptAusfuehren("document.getElementById('textAbbrechen').click()");
  ASSERT_TRUE(zeigt(*f, "document.getElementById('textDialog').hidden", "true"));
  baenderZeigen("Dialog zu", {900});

  // The screenshot without a picture of the page's own: the host's picture at its full size.
  const auto ordner = fs::path(Daten::screenshotOrdner());
  f->web().skriptAusfuehren("window.vynSitzung.fragen('ausschnitt', {aktion: 'ablegen'}).then(function (a) {"
                            " window.__foto = JSON.stringify(a); })");
  ASSERT_TRUE(laufenBis([&] { return seitenwert(*f, "String(window.__foto)").value_or("undefined") != "undefined"; }, 20s));
  std::string png;
  for (const auto& e : fs::directory_iterator(ordner)) png = ganzLesen(e.path()).value_or("");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // The size in the header's first chunk, big-endian.
  const auto be32 = [&](std::size_t i) {
    int wert = 0;
    for (std::size_t k = 0; k < 4; ++k) wert = wert << 8 | static_cast<unsigned char>(png[i + k]);
    return wert;
  };
  EXPECT_EQ(be32(16), breite);
  EXPECT_EQ(be32(20), hoehe);

  // The end: the note shows, the last picture stays in sight around it.
  leitung.host->senden(NachrichtenArt::sitzungEnde);
  ASSERT_TRUE(zeigt(*f, "document.getElementById('ende').hidden", "false"));
  const std::string notiz = "document.querySelector('#ende span').getBoundingClientRect()";
  const auto aufNotiz = seitenpunkt(*f, "Math.round(" + notiz + ".left + 3)", "Math.round(" + notiz + ".top + 3)");
  laufenBis([] { return false; }, 500ms);
  for (const auto c : baender) EXPECT_FALSE(test::aehnlich(farbeAm(aufNotiz.first, aufNotiz.second), c));
  baenderZeigen("Ende", {100, 1900});
}

TEST_F(SitzungsfensterGtk, TheFilePanelBrowsesFetchesAndShowsTransfersAsText) {
  const auto ordner = test::wurzel() / "Empfang Seite";
  daten->setzen("dateiOrdner", ordner.string());
  auto f = oeffnen("Buero");
  ASSERT_TRUE(amHost(NachrichtenArt::helferEinstellungen));
  ASSERT_TRUE(zeigt(*f, "document.getElementById('kDateien').textContent", "Dateien"));

  f->web().skriptAusfuehren("document.getElementById('kDateien').click()");
  const auto orte = amHost(NachrichtenArt::ordnerAnfrage);
  ASSERT_TRUE(orte);
  EXPECT_TRUE(orte->empty());
  const std::string boese = "<b>x</b><img src=x onerror=\"navigator.clipboard.writeText('boese')\">";
  const json liste = {{"pfad", ""},
                      {"eltern", nullptr},
                      {"eintraege", {{{"n", "Dokumente"}, {"p", "/home/a/Dokumente"}, {"o", true}, {"s", "ort"}},
                                     {{"n", boese}, {"p", "/home/a/x"}, {"o", true}, {"s", "laufwerk"}}}}};
  leitung.host->senden(NachrichtenArt::ordnerAntwort, alsNutzlast(liste.dump()));
  // A name cut for its width keeps the whole one as its tooltip.
  const std::string namen = "Array.from(document.querySelectorAll('#eintraege .name')).map(function (e) {"
                            " return e.title || e.textContent; }).join('|')";
  ASSERT_TRUE(zeigt(*f, namen, "Dokumente|" + boese));
  EXPECT_EQ(seitenwert(*f, "document.querySelectorAll('#dateien b, #dateien img').length"), "0");

  f->web().skriptAusfuehren("document.querySelectorAll('#eintraege .eintrag')[1].click()");
  const auto unten = amHost(NachrichtenArt::ordnerAnfrage);
  ASSERT_TRUE(unten);
  EXPECT_EQ(alsText(*unten), "/home/a/x");
  const json inhalt = {{"pfad", "/home/a/x"},
                       {"eltern", "/home/a"},
                       {"eintraege", {{{"n", "a.txt"}, {"p", "/home/a/x/a.txt"}, {"o", false}, {"g", 5}, {"d", ""}}}}};
  leitung.host->senden(NachrichtenArt::ordnerAntwort, alsNutzlast(inhalt.dump()));
  ASSERT_TRUE(zeigt(*f, namen, "a.txt"));
  f->web().skriptAusfuehren("document.querySelector('#eintraege .holen').click()");
  const auto holen = amHost(NachrichtenArt::dateiAnforderung);
  ASSERT_TRUE(holen);
  EXPECT_EQ(alsText(*holen), "/home/a/x/a.txt");

  // The host answers with the file.
  leitung.host->senden(NachrichtenArt::dateiKopf, alsNutzlast(json{{"nr", 5}, {"name", "<i>a<i>.txt"}, {"groesse", 5}}.dump()));
  Bytes stueck = {5, 0, 0, 0, 'h', 'a', 'l', 'l', 'o'};
  leitung.host->senden(NachrichtenArt::dateiStueck, stueck);
  leitung.host->senden(NachrichtenArt::dateiSchluss, alsNutzlast(R"({"nr":5})"));
  ASSERT_TRUE(zeigt(*f, "document.querySelector('#transfers .transfer').getAttribute('data-zustand')", "fertig"));
  EXPECT_EQ(seitenwert(*f, "document.querySelector('#transfers .transfer .name').textContent"), "↓ <i>a<i>.txt");
  EXPECT_EQ(seitenwert(*f, "document.querySelectorAll('#transfers i').length"), "0");
  EXPECT_EQ(ganzLesen(ordner / "<i>a<i>.txt").value_or(""), "hallo");
  laufenBis([] { return false; }, 300ms);
  EXPECT_NE(test::zwischenablageAuslesen(), "boese");
}

// The microphone button switches this computer's microphone, whose level the meter shows; the
// device's microphone shows as a mark.
TEST_F(SitzungsfensterGtk, TheMicrophoneButtonSendsAndTheMeterMoves) {
  auto ton = std::make_shared<TestTonSystem>();
  const auto alterTon = TonSystem::einsetzen(ton);
  auto f = oeffnen("Buero");
  ASSERT_TRUE(amHost(NachrichtenArt::helferEinstellungen));
  ASSERT_TRUE(zeigt(*f, "document.getElementById('kMikro').textContent", "Mikrofon"));

  f->web().skriptAusfuehren("document.getElementById('kMikro').click()");
  const auto an = amHost(NachrichtenArt::mikrofonZustand);
  ASSERT_TRUE(an);
  EXPECT_EQ(alsText(*an), R"({"an":true})");
  ASSERT_TRUE(zeigt(*f, "document.getElementById('kMikro').className", "mikro an"));
  ASSERT_TRUE(ton->liefern(std::vector<float>(320, 0.25f)));
  ASSERT_TRUE(amHost(NachrichtenArt::mikrofonTon));
  EXPECT_TRUE(zeigt(*f, "document.querySelector('#pegel .pegelBalken').style.width", "100%"));

  leitung.host->senden(NachrichtenArt::mikrofonZustand, alsNutzlast(R"({"mikro":true})"));
  EXPECT_TRUE(zeigt(*f, "document.getElementById('gastMikro').hidden", "false"));

  f->web().skriptAusfuehren("document.getElementById('kMikro').click()");
  const auto aus = amHost(NachrichtenArt::mikrofonZustand);
  ASSERT_TRUE(aus);
  EXPECT_EQ(alsText(*aus), R"({"an":false})");
  EXPECT_TRUE(zeigt(*f, "document.getElementById('pegel').hidden", "true"));
  EXPECT_EQ(ton->laufendeAufnahmen(), 0);
  while (!WebFenster::alle().empty()) WebFenster::alle().back()->entfernen();
  f.reset();
  TonSystem::einsetzen(alterTon);
}

// The page as a new user tries it: pointer and wheel over a 1:1 picture, steering off, the chat both
// ways, the host's help window, a text for the host's clipboard and the choice of display.
TEST_F(TastenGtk, ThePagesControlsReachTheHostAndItsChatShowsAsText) {
  leitungen.push_back(std::make_unique<test::Leitung>(false));
  HelferErgebnis info;
  info.v = leitungen.back()->helfer;
  info.name = "Seite";
  info.typ = "mac";
  info.id = "123456789";
  info.benutzer = "anna";
  info.monitore = {json{{"nr", 0}, {"breite", 1920}, {"hoehe", 1080}, {"haupt", true}},
                   json{{"nr", 1}, {"breite", 1280}, {"hoehe", 1024}, {"haupt", false}}};
  daten->setzen("sitzung", json{{"anpassen", "original"}});
  auto f = Sitzungsfenster::erstellen(ansichten, info, *daten, [] { return std::string("hell"); }, "");
  f->zeigen();
  auto& host = *leitungen.back()->host;
  ASSERT_TRUE(naechste(host, NachrichtenArt::helferEinstellungen));
  host.senden(NachrichtenArt::bildJpeg, einfarbig(400, 300, 20, 200, 40));
  ASSERT_TRUE(zeigt(*f, "document.getElementById('bild').naturalWidth", "400"));
  const std::string bild = "document.getElementById('bild').getBoundingClientRect()";
  const auto bx = seitenwert(*f, "Math.round(" + bild + ".left)");
  const auto by = seitenwert(*f, "Math.round(" + bild + ".top)");
  ASSERT_TRUE(bx && by);

  // A quarter across and down the picture is a quarter of the host's display.
  const auto punkt = aufDemSchirm(*f, std::stoi(*bx) + 100, std::stoi(*by) + 75);
  test::mausSetzen(anzeige.get(), punkt.first, punkt.second);
  auto n = naechste(host, NachrichtenArt::mausEreignis);
  ASSERT_TRUE(n);
  EXPECT_NEAR((*n)[0] | (*n)[1] << 8, 16384, 200);
  EXPECT_NEAR((*n)[2] | (*n)[3] << 8, 16384, 250);
  EXPECT_EQ((*n)[4], 0);

  // One notch up is +120, one down -120.
  for (const auto& [knopf, erwartet] : {std::pair{4u, 120}, std::pair{5u, -120}}) {
    test::knopfDruecken(anzeige.get(), knopf, true);
    test::knopfDruecken(anzeige.get(), knopf, false);
    do {
      n = naechste(host, NachrichtenArt::mausEreignis);
    } while (n && (*n)[4] != 7);
    ASSERT_TRUE(n) << knopf;
    EXPECT_EQ(static_cast<std::int16_t>((*n)[5] | (*n)[6] << 8), erwartet) << knopf;
  }

  // Steering off: a click is not sent; the host's help window buttons still are.
  f->web().skriptAusfuehren(
      "var s = document.getElementById('kSteuern'); s.checked = false; s.dispatchEvent(new Event('change'))");
  ASSERT_TRUE(naechste(host, NachrichtenArt::helferEinstellungen));
  test::knopfDruecken(anzeige.get(), 1, true);
  test::knopfDruecken(anzeige.get(), 1, false);
  laufenBis([] { return false; }, 300ms);
  f->web().skriptAusfuehren("document.getElementById('kGastMin').click()");
  // Moves the engine made up after the scrolling may come first; a press or release may not.
  auto weiter = std::async(std::launch::async, [&host]() -> std::optional<Verbindung::Nachricht> {
    for (;;) {
      auto m = test::alsHostLesen(host, 10s);
      if (!m || m->art != NachrichtenArt::mausEreignis || m->inhalt.size() != 7 || m->inhalt[4] != 0) return m;
    }
  });
  laufenBis([&] { return weiter.wait_for(0s) == std::future_status::ready; }, 15s);
  const auto naechsteNachricht = weiter.get();
  ASSERT_TRUE(naechsteNachricht);
  EXPECT_EQ(naechsteNachricht->art, NachrichtenArt::gastFensterBefehl) << "nothing of the click came first";
  EXPECT_EQ(alsText(naechsteNachricht->inhalt), "min");

  // The chat: the host's line as text, the user's line to the host.
  const std::string zeile = "<img src=x onerror=\"navigator.clipboard.writeText('boese')\">";
  host.senden(NachrichtenArt::chatText, alsNutzlast(zeile));
  ASSERT_TRUE(zeigt(*f, "document.getElementById('kChat').classList.contains('neu')", "true"));
  f->web().skriptAusfuehren("document.getElementById('kChat').click()");
  EXPECT_EQ(seitenwert(*f, "document.getElementById('chatZeilen').lastChild.textContent"), zeile);
  EXPECT_EQ(seitenwert(*f, "document.querySelectorAll('#chat img').length"), "0");
  f->web().skriptAusfuehren(
      "document.getElementById('chatEingabe').value = 'Hallo!';"
      "document.getElementById('chatForm').requestSubmit()");
  EXPECT_EQ(naechste(host, NachrichtenArt::chatText), alsNutzlast("Hallo!"));
  EXPECT_EQ(daten->sitzung().value("chatOffen", false), true);

  // A text for the host's clipboard.
  f->web().skriptAusfuehren(
      "document.getElementById('kText').click(); document.getElementById('textFeld').value = 'Zeile 1\\nZeile 2';"
      "document.getElementById('textDialog').requestSubmit()");
  EXPECT_EQ(naechste(host, NachrichtenArt::ablageText), alsNutzlast("Zeile 1\nZeile 2"));
  EXPECT_EQ(seitenwert(*f, "document.getElementById('textDialog').hidden"), "true");

  // Two displays: the choice is offered and goes to the host.
  EXPECT_EQ(seitenwert(*f, "document.getElementById('monitorWahl').hidden"), "false");
  f->web().skriptAusfuehren(
      "var m = document.getElementById('kMonitor'); m.value = '1'; m.dispatchEvent(new Event('change'))");
  const auto einst = naechste(host, NachrichtenArt::helferEinstellungen);
  ASSERT_TRUE(einst);
  EXPECT_EQ(json::parse(alsText(*einst))["monitor"], 1);

  // A combination from the list.
  f->web().skriptAusfuehren(
      "var s = document.getElementById('kSteuern'); s.checked = true; s.dispatchEvent(new Event('change'))");
  ASSERT_TRUE(naechste(host, NachrichtenArt::helferEinstellungen));
  ASSERT_TRUE(zeigt(*f, "window.vynSitzung.einst().steuern", "true"));
  f->web().skriptAusfuehren(
      "var k = document.getElementById('kKombi'); k.value = 'mac-cmdtab'; k.dispatchEvent(new Event('change'))");
  for (const auto& erwartet : {ab(162), ab(9), auf(9), auf(162)}) {
    EXPECT_EQ(naechste(host, NachrichtenArt::tastenEreignis), erwartet);
  }
}

// Keys typed into the page's own parts while the page lags far behind: the text field of "Send text"
// closed by a click on its button, the chat field sent with Enter, and the key-combination list. The
// window decides as each key is typed, so none of them reaches the host as a key, however late the page
// sees them, and what the host gets is what the dialog and the chat send. A click on the picture gives
// the keys back to the host.
TEST_F(TastenGtk, KeysTypedIntoThePagesOwnPartsNeverReachTheHost) {
  std::shared_ptr<Sitzungsfenster> f;
  std::shared_ptr<Verbindung> host;
  ASSERT_NO_FATAL_FAILURE(fensterMitBild(f, host));

  const auto mitteVon = [&](const std::string& auswahl) {
    const std::string r = "document.querySelector('" + auswahl + "').getBoundingClientRect()";
    return seitenpunkt(*f, "Math.round(" + r + ".left + " + r + ".width / 2)",
                       "Math.round(" + r + ".top + " + r + ".height / 2)");
  };
  const auto klicken = [&](std::pair<int, int> punkt) {
    test::mausSetzen(anzeige.get(), punkt.first, punkt.second);
    test::knopfDruecken(anzeige.get(), 1, true);
    test::knopfDruecken(anzeige.get(), 1, false);
  };
  // The page counts the keys it gets: once it has seen them all, its thread has handled every input
  // event before them, and a script it runs then comes after them.
  f->web().skriptAusfuehren(
      "window.tastenGesehen = 0; document.addEventListener('keydown', function () { window.tastenGesehen++; }, true)");
  ASSERT_TRUE(zeigt(*f, "window.tastenGesehen", "0"));
  int getippt = 0;
  const auto alleGesehen = [&] { return zeigt(*f, "window.tastenGesehen", std::to_string(getippt), 20s); };
  // Every message the host gets until the page's chat line `marke`, which the page sends now.
  const auto bisZurMarke = [&](const std::string& marke) {
    f->web().skriptAusfuehren("window.vynSitzung.senden('chat', { text: '" + marke + "' })");
    auto gelesen = std::async(std::launch::async, [&h = *host, marke] {
      std::vector<Verbindung::Nachricht> alle;
      for (;;) {
        auto n = test::alsHostLesen(h, 10s);
        if (!n || (n->art == NachrichtenArt::chatText && alsText(n->inhalt) == marke)) return alle;
        alle.push_back(std::move(*n));
      }
    });
    laufenBis([&] { return gelesen.wait_for(0s) == std::future_status::ready; }, 20s);
    return gelesen.get();
  };
  // Keeps the page's thread busy; returns once the page has started waiting (its chat line arrived).
  const auto blockieren = [&] {
    f->web().skriptAusfuehren(
        "(function () { window.vynSitzung.senden('chat', { text: 'blockiert' });"
        " var bis = Date.now() + 2000; while (Date.now() < bis) {} })()");
    EXPECT_EQ(naechste(*host, NachrichtenArt::chatText), alsNutzlast("blockiert"));
  };
  const auto keineTasten = [](const std::vector<Verbindung::Nachricht>& alle, const char* wo) {
    for (const auto& n : alle) {
      EXPECT_NE(n.art, NachrichtenArt::tastenEreignis) << wo << ": key " << static_cast<int>(n.inhalt[0]);
    }
  };
  // g e h e i m on the US layout.
  const std::vector<std::pair<const char*, bool>> geheim = {
      {"AC05", true}, {"AC05", false}, {"AD03", true}, {"AD03", false}, {"AC06", true}, {"AC06", false},
      {"AD03", true}, {"AD03", false}, {"AD08", true}, {"AD08", false}, {"AB07", true}, {"AB07", false}};

  // "Send text": typed while the page is busy, the dialog closed by a click on its button.
  klicken(mitteVon("#kText"));
  ASSERT_TRUE(zeigt(*f, "document.activeElement.id", "textFeld"));
  const auto sendenKnopf = mitteVon("#textDialog button[type=submit]");
  blockieren();
  tippen(geheim);
  klicken(sendenKnopf);
  getippt += 6;
  ASSERT_TRUE(alleGesehen()) << "the keys did not reach the page";
  ASSERT_TRUE(zeigt(*f, "document.getElementById('textDialog').hidden", "true"));
  auto alle = bisZurMarke("text fertig");
  keineTasten(alle, "text");
  const auto text = std::find_if(alle.begin(), alle.end(), [](const auto& n) { return n.art == NachrichtenArt::ablageText; });
  ASSERT_NE(text, alle.end()) << "the dialog sent nothing";
  // The click may reach the page before the keys still queued behind the first: what the dialog held
  // then is what it sends, a beginning of what was typed, never more.
  const std::string gesendet = alsText(text->inhalt);
  EXPECT_FALSE(gesendet.empty());
  EXPECT_EQ(std::string("geheim").substr(0, gesendet.size()), gesendet);
  // The keys typed after the dialog closed still belong to the page.
  tippen({{"AC01", true}, {"AC01", false}});
  getippt += 1;
  ASSERT_TRUE(alleGesehen());
  keineTasten(bisZurMarke("danach"), "after the dialog");

  // The chat field: typed while the page is busy and sent with Enter.
  klicken(mitteVon("#kChat"));
  ASSERT_TRUE(zeigt(*f, "document.activeElement.id", "chatEingabe"));
  blockieren();
  tippen(geheim);
  tippen({{"RTRN", true}, {"RTRN", false}});
  getippt += 7;
  ASSERT_TRUE(alleGesehen());
  alle = bisZurMarke("chat fertig");
  keineTasten(alle, "chat");
  const auto zeile = std::find_if(alle.begin(), alle.end(), [](const auto& n) { return n.art == NachrichtenArt::chatText; });
  ASSERT_NE(zeile, alle.end()) << "the chat sent nothing";
  EXPECT_EQ(alsText(zeile->inhalt), "geheim");

  // The key-combination list: clicked while the page is busy, letters no entry starts with typed before
  // its menu opens (the page gets what the menu does not take), then Escape for the menu. No
  // combination is chosen and no key reaches the host.
  blockieren();
  klicken(mitteVon("#kKombi"));
  tippen({{"AD01", true}, {"AD01", false}, {"AB02", true}, {"AB02", false}, {"AD06", true}, {"AD06", false}});
  // The engine's menu of a list holds the toolkit's grab while it is open.
  const auto menueOffen = [] { return gtk_grab_get_current() != nullptr; };
  ASSERT_TRUE(laufenBis(menueOffen, 20s)) << "the list's menu did not open";
  tippen({{"ESC", true}, {"ESC", false}});
  ASSERT_TRUE(laufenBis([&] { return !menueOffen(); }, 20s));
  keineTasten(bisZurMarke("liste fertig"), "list");

  // A click on the picture gives the keys back to the host.
  klicken(flaechenMitte(*f));
  tippen({{"AC01", true}, {"AC01", false}});
  EXPECT_EQ(naechste(*host, NachrichtenArt::tastenEreignis), ab(65));
  EXPECT_EQ(naechste(*host, NachrichtenArt::tastenEreignis), auf(65));
}

// Width, height and the colour at the centre of a PNG file; nothing when it is no PNG.
struct PngBild {
  int breite = 0;
  int hoehe = 0;
  std::uint32_t mitte = 0;
};
std::optional<PngBild> pngLesen(const fs::path& datei) {
  const auto inhalt = ganzLesen(datei);
  if (!inhalt || inhalt->size() < 8 || inhalt->compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
  GError* fehler = nullptr;
  GdkPixbuf* bild = gdk_pixbuf_new_from_file(datei.c_str(), &fehler);
  if (!bild) {
    g_clear_error(&fehler);
    return std::nullopt;
  }
  PngBild p{gdk_pixbuf_get_width(bild), gdk_pixbuf_get_height(bild), 0};
  const auto* punkt = gdk_pixbuf_get_pixels(bild) + (p.hoehe / 2) * gdk_pixbuf_get_rowstride(bild) +
                      (p.breite / 2) * gdk_pixbuf_get_n_channels(bild);
  p.mitte = (std::uint32_t{punkt[0]} << 16) | (std::uint32_t{punkt[1]} << 8) | punkt[2];
  g_object_unref(bild);
  return p;
}

// The largest difference of one colour channel.
int kanalAbstand(std::uint32_t a, std::uint32_t b) {
  int groesste = 0;
  for (int verschiebung : {0, 8, 16}) {
    groesste = std::max(groesste, std::abs(static_cast<int>((a >> verschiebung) & 0xff) -
                                           static_cast<int>((b >> verschiebung) & 0xff)));
  }
  return groesste;
}

std::vector<fs::path> screenshots() {
  std::vector<fs::path> dateien;
  std::error_code fehler;
  for (const auto& e : fs::directory_iterator(Daten::screenshotOrdner(), fehler)) dateien.push_back(e.path());
  std::sort(dateien.begin(), dateien.end());
  return dateien;
}

// The screenshot button end to end: its menu keeps the host's screen as a PNG at the host's full
// resolution in the screenshot folder (the picture came at half size, as a scaling quality sends it)
// and says where; "senden" gives it to the host as a screenshot file; the Print key keeps one at once
// and never reaches the host.
TEST_F(TastenGtk, TheScreenshotButtonKeepsTheHostsScreenAtItsFullResolution) {
  std::error_code fehler;
  fs::remove_all(Daten::screenshotOrdner(), fehler);
  auto [f, host] = fensterFuer("mac", {json{{"nr", 0}, {"breite", 800}, {"hoehe", 600}, {"haupt", true}}});
  host->senden(NachrichtenArt::bildJpeg, einfarbig(400, 300, 200, 30, 30));
  ASSERT_TRUE(naechste(*host, NachrichtenArt::bildQuittung));
  ASSERT_TRUE(zeigt(*f, "document.getElementById('bild').naturalWidth", "400"));
  ASSERT_EQ(seitenwert(*f, "document.getElementById('kAusschnitt').title"),
            "Bildschirmfoto des Geräts (Druck-Taste: gleich ablegen)");

  f->web().skriptAusfuehren("document.getElementById('kAusschnitt').click()");
  ASSERT_TRUE(zeigt(*f, "document.getElementById('ausschnittMenue').hidden", "false"));
  f->web().skriptAusfuehren("document.querySelector('#ausschnittMenue [data-aktion=ablegen]').click()");
  ASSERT_TRUE(zeigt(*f, "document.getElementById('ausschnittMeldung').hidden", "false"));
  auto dateien = screenshots();
  ASSERT_EQ(dateien.size(), 1u);
  EXPECT_EQ(seitenwert(*f, "document.querySelector('#ausschnittMeldung span').textContent"),
            "Bildschirmfoto abgelegt: " + dateien[0].string());
  EXPECT_TRUE(dateien[0].filename().string().starts_with("Screenshot Tasten ")) << dateien[0];
  auto png = pngLesen(dateien[0]);
  ASSERT_TRUE(png) << dateien[0];
  EXPECT_EQ(png->breite, 800);
  EXPECT_EQ(png->hoehe, 600);
  EXPECT_LE(kanalAbstand(png->mitte, 0xc81e1e), 12) << std::hex << png->mitte;

  // To the host, as a file of the kind "screenshot".
  f->web().skriptAusfuehren("document.getElementById('kAusschnitt').click()");
  f->web().skriptAusfuehren("document.querySelector('#ausschnittMenue [data-aktion=senden]').click()");
  const auto kopf = naechste(*host, NachrichtenArt::dateiKopf);
  ASSERT_TRUE(kopf);
  const auto k = json::parse(alsText(*kopf));
  EXPECT_EQ(k.value("art", ""), "screenshot");
  EXPECT_TRUE(k.value("name", "").starts_with("Screenshot Tasten ")) << k;
  ASSERT_TRUE(zeigt(*f, "document.querySelector('#ausschnittMeldung span').textContent",
                    "Bildschirmfoto wird an das Gerät gesendet (siehe Dateien)."));

  // The Print key, typed with the keys on the picture: a second file, and the host's first key is
  // the letter typed after it.
  const auto [x, y] = flaechenMitte(*f);
  test::mausSetzen(anzeige.get(), x, y);
  test::knopfDruecken(anzeige.get(), 1, true);
  test::knopfDruecken(anzeige.get(), 1, false);
  tippen({{"PRSC", true}, {"PRSC", false}});
  ASSERT_TRUE(laufenBis([] { return screenshots().size() == 2; }, 10s));
  png = pngLesen(screenshots()[1]);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->breite, 800);
  tippen({{"AC01", true}, {"AC01", false}});
  const auto taste = naechste(*host, NachrichtenArt::tastenEreignis);
  ASSERT_TRUE(taste);
  EXPECT_EQ(*taste, ab(65));
}

// The file panel as a helper meets it: the host's home among the places, "Orte" named once, the
// program's own icons, a short name whole and a long one cut in the middle with the whole name as its
// tooltip, sizes as the host writes them.
TEST_F(SitzungsfensterGtk, TheFilePanelShowsNamesWholeOrCutInTheMiddle) {
  auto f = oeffnen("Buero");
  ASSERT_TRUE(amHost(NachrichtenArt::helferEinstellungen));
  ASSERT_TRUE(zeigt(*f, "document.getElementById('kDateien').textContent", "Dateien"));
  f->web().skriptAusfuehren("document.getElementById('kDateien').click()");
  ASSERT_TRUE(amHost(NachrichtenArt::ordnerAnfrage));
  const json orte = {{"pfad", ""},
                     {"eltern", nullptr},
                     {"eintraege", {{{"n", "Persönlicher Ordner"}, {"p", "/home/a"}, {"o", true}, {"s", "ort"}}}}};
  leitung.host->senden(NachrichtenArt::ordnerAntwort, alsNutzlast(orte.dump()));
  const std::string namen =
      "Array.from(document.querySelectorAll('#eintraege .name')).map(function (e) { return e.textContent; }).join('|')";
  ASSERT_TRUE(zeigt(*f, namen, "Persönlicher Ordner"));
  EXPECT_EQ(seitenwert(*f, "Array.from(document.querySelectorAll('#dateien *')).filter(function (e) {"
                           " return e.children.length === 0 && e.textContent === 'Orte'; }).length"),
            "1");
  EXPECT_EQ(seitenwert(*f, "getComputedStyle(document.querySelector('#eintraege .eintrag'), '::before')"
                           ".webkitMaskImage.indexOf('symbol-ordner.svg') >= 0"),
            "true");

  f->web().skriptAusfuehren("document.querySelector('#eintraege .eintrag').click()");
  const auto heim = amHost(NachrichtenArt::ordnerAnfrage);
  ASSERT_TRUE(heim);
  EXPECT_EQ(alsText(*heim), "/home/a");
  std::string lang = "Bericht";
  for (int i = 0; i < 12; ++i) lang += " über das Quartal";
  lang += " – Endfassung.pdf";
  const json inhalt = {{"pfad", "/home/a"},
                       {"eltern", "/home"},
                       {"eintraege",
                        {{{"n", "kurz.txt"}, {"p", "/home/a/kurz.txt"}, {"o", false}, {"g", 200000}, {"d", ""}},
                         {{"n", lang}, {"p", "/home/a/lang.pdf"}, {"o", false}, {"g", 1500}, {"d", ""}}}}};
  leitung.host->senden(NachrichtenArt::ordnerAntwort, alsNutzlast(inhalt.dump()));
  ASSERT_TRUE(zeigt(*f, "document.querySelectorAll('#eintraege .name').length", "2"));
  const std::string kurz = "document.querySelectorAll('#eintraege .name')[0]";
  const std::string gekuerzt = "document.querySelectorAll('#eintraege .name')[1]";
  EXPECT_EQ(seitenwert(*f, kurz + ".textContent"), "kurz.txt");
  EXPECT_EQ(seitenwert(*f, kurz + ".title"), "");
  EXPECT_EQ(seitenwert(*f, "document.querySelector('#eintraege .info').textContent"), "200 kB");
  const auto text = seitenwert(*f, gekuerzt + ".textContent");
  ASSERT_TRUE(text);
  // The start and the end of the name, its middle given way.
  const auto schnitt = text->find("…");
  ASSERT_NE(schnitt, std::string::npos) << *text;
  const auto vorn = text->substr(0, schnitt);
  const auto hinten = text->substr(schnitt + std::string("…").size());
  EXPECT_TRUE(lang.starts_with(vorn) && vorn.size() >= 8) << *text;
  EXPECT_TRUE(lang.ends_with(hinten) && hinten.ends_with(".pdf")) << *text;
  EXPECT_EQ(seitenwert(*f, gekuerzt + ".title"), lang);
  EXPECT_EQ(seitenwert(*f, gekuerzt + ".scrollWidth <= " + gekuerzt + ".clientWidth"), "true");
}

// The "Send text" dialog in either language: every text of it whole inside it, and the dialog inside
// the window.
TEST_F(TastenGtk, TheSendTextDialogFitsItsTextsInBothLanguages) {
  const std::string urteil =
      "(function () { var d = document.getElementById('textDialog'); var r = d.getBoundingClientRect();"
      " var teile = d.querySelectorAll('label, button');"
      " for (var i = 0; i < teile.length; i++) { var t = teile[i]; var q = t.getBoundingClientRect();"
      "   if (!t.textContent) return 'leer';"
      "   if (t.scrollWidth > t.clientWidth || t.scrollHeight > t.clientHeight + 1) return 'abgeschnitten: ' + t.textContent;"
      "   if (q.left < r.left || q.right > r.right || q.bottom > r.bottom) return 'draussen: ' + t.textContent; }"
      " return r.left >= 0 && r.right <= innerWidth && r.top >= 0 && r.bottom <= innerHeight ? 'passt' : 'fenster'; })()";
  for (const char* sprache : {"de", "en"}) {
    SCOPED_TRACE(sprache);
    daten->setzen("sprache", sprache);
    auto [f, host] = fensterFuer("mac");
    ASSERT_TRUE(zeigt(*f, "document.documentElement.lang", sprache));
    f->web().skriptAusfuehren("document.getElementById('kText').click()");
    ASSERT_TRUE(zeigt(*f, "document.getElementById('textDialog').hidden", "false"));
    EXPECT_TRUE(zeigt(*f, urteil, "passt")) << seitenwert(*f, urteil).value_or("?");
  }
  daten->setzen("sprache", nullptr);
}

// One byte formatter, one unit system: the page shows a size as the native views (and the host) do.
TEST_F(SitzungsfensterGtk, ThePageWritesByteCountsAsTheNativeViewsDo) {
  auto f = oeffnen("Buero");
  ASSERT_TRUE(amHost(NachrichtenArt::helferEinstellungen));
  ASSERT_TRUE(zeigt(*f, "typeof window.vynBytezahl", "function"));
  const std::int64_t zahlen[] = {0, 1, 999, 1000, 1049, 1050, 199'999, 200'000, 999'949, 999'950, 1'500'000,
                                 123'456'789, 5'000'000'000, 1'099'511'627'776, -5};
  for (const char* sprache : {"de", "en"}) {
    Sprache::setzen(sprache);
    for (const auto n : zahlen) {
      EXPECT_EQ(seitenwert(*f, "vynBytezahl(" + std::to_string(n) + ", '" + sprache + "')"), Bytezahl::text(n))
          << n << " " << sprache;
    }
  }
  Sprache::setzen("de");
}

}  // namespace
}  // namespace vyn
