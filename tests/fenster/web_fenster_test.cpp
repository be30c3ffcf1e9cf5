// The web-window base without a display: the bridge's decoding and built-ins, events to the page,
// scheme answers, ui/ files and local images, navigation, reloads, themes, on test views.
#include "fenster/web_fenster.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "fenster/bruecken_nachricht.h"
#include "fenster/schema_pfad.h"
#include "plattform/json_lesen.h"
#include "plattform/ressourcen.h"
#include "plattform/test/test_arbeitsplatz.h"
#include "plattform/test/test_hauptschleife.h"
#include "plattform/test/test_web_ansicht.h"
#include "plattform/test/test_zwischenablage.h"
#include "testordner.h"

namespace vyn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// ---- Decoding page messages ----

TEST(BrueckenNachrichtTest, DecodesNameParametersAndToken) {
  struct Fall {
    const char* text;
    bool gilt;
    const char* name;
    json parameter;
    std::optional<json> token;
  };
  const std::vector<Fall> faelle = {
      {R"({"m":"verbinden","p":{"ziel":"1"},"r":7})", true, "verbinden", {{"ziel", "1"}}, json(7)},
      {R"({"m":"x","r":null})", true, "x", json::object(), json(nullptr)},
      {R"({"m":"x","r":"t"})", true, "x", json::object(), json("t")},
      {R"({"m":"x"})", true, "x", json::object(), std::nullopt},
      {R"({"m":5,"p":[1]})", true, "", json::object(), std::nullopt},
      {R"({"p":"text","r":{"a":1}})", true, "", json::object(), json{{"a", 1}}},
      {R"({})", true, "", json::object(), std::nullopt},
      {R"([1,2])", false, "", {}, std::nullopt},
      {R"("text")", false, "", {}, std::nullopt},
      {R"({"m":)", false, "", {}, std::nullopt},
      {"", false, "", {}, std::nullopt},
      {"\xff\xfe", false, "", {}, std::nullopt},
  };
  for (const auto& f : faelle) {
    auto n = BrueckenNachricht::entschluesseln(f.text);
    ASSERT_EQ(n.has_value(), f.gilt) << f.text;
    if (!n) continue;
    EXPECT_EQ(n->name, f.name) << f.text;
    EXPECT_EQ(n->parameter, f.parameter) << f.text;
    EXPECT_EQ(n->token, f.token) << f.text;
  }
}

// A window copies the token into its reply and writes the parameters out, both recursively: a message
// nested deeper than outside text may be is refused whole, one at the limit is still taken.
TEST(BrueckenNachrichtTest, RefusesNestingBeyondTheLimitForOutsideText) {
  // The wrapping around the nested arrays and how many levels it adds itself.
  struct Fall {
    const char* vorne;
    const char* hinten;
    std::size_t eigene;
  };
  const std::vector<Fall> faelle = {{R"({"m":"setzen","p":{"w":)", "}}", 2}, {R"({"m":"setzen","r":)", "}", 1}};
  const auto text = [](const Fall& f, std::size_t tiefe) {
    return f.vorne + std::string(tiefe, '[') + std::string(tiefe, ']') + f.hinten;
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.vorne);
    EXPECT_TRUE(BrueckenNachricht::entschluesseln(text(f, maxJsonTiefe - f.eigene)));
    EXPECT_FALSE(BrueckenNachricht::entschluesseln(text(f, maxJsonTiefe - f.eigene + 1)));
    EXPECT_FALSE(BrueckenNachricht::entschluesseln(text(f, 200'000)));
  }
}

TEST(SchemaPfadTest, PathIsDecodedLessOneSlashQueryStaysRawHostIgnored) {
  struct Fall {
    const char* adresse;
    const char* pfad;
    const char* abfrage;
    bool kaputt;
  };
  const std::vector<Fall> faelle = {
      {"vyn-remote://app/", "index.html", "", false},
      {"vyn-remote://app", "index.html", "", false},
      {"vyn-remote://app/ui.js?x=1", "ui.js", "x=1", false},
      {"vyn-remote://anderer/ui.js", "ui.js", "", false},
      {"vyn-remote://app/bild?n=5&a=%20", "bild", "n=5&a=%20", false},
      {"vyn-remote://app/a%20b.html#teil", "a b.html", "", false},
      {"vyn-remote://app//etc/passwd", "/etc/passwd", "", false},
      {"vyn-remote://app/%2Fetc%2Fpasswd", "/etc/passwd", "", false},
      {"vyn-remote://app/%2e%2e/x", "../x", "", false},
      {"vyn-remote://app/%00", "", "", false},  // a NUL, checked below
      {"vyn-remote://app/%zz", "/%zz", "", true},
      {"vyn-remote://app/%4", "/%4", "", true},
  };
  for (const auto& f : faelle) {
    const auto p = SchemaPfad::aus(f.adresse);
    EXPECT_EQ(p.kaputt, f.kaputt) << f.adresse;
    if (std::string_view(f.adresse).ends_with("%00")) {
      EXPECT_EQ(p.pfad, std::string(1, '\0'));
    } else {
      EXPECT_EQ(p.pfad, f.pfad) << f.adresse;
    }
    EXPECT_EQ(p.abfrage, f.abfrage) << f.adresse;
  }
}

// ---- Header fields of an answer ----

TEST(WebAntwortTest, HeaderFieldsAddTypeCacheAndLengthWithoutCase) {
  struct Fall {
    std::map<std::string, std::string> kopf;
    std::size_t laenge;
    Kopfzeilen erwartet;
  };
  const std::vector<Fall> faelle = {
      {{}, 0, {{"Content-Type", "t"}, {"Cache-Control", "no-store"}, {"Content-Length", "0"}}},
      {{{"X-Nr", "5"}}, 3, {{"X-Nr", "5"}, {"Content-Type", "t"}, {"Cache-Control", "no-store"}, {"Content-Length", "3"}}},
      {{{"cache-control", "max-age=5"}}, 0, {{"cache-control", "max-age=5"}, {"Content-Type", "t"}, {"Content-Length", "0"}}},
      {{{"content-type", "x/y"}, {"CONTENT-LENGTH", "99"}},
       1,
       {{"Content-Type", "t"}, {"Cache-Control", "no-store"}, {"Content-Length", "1"}}},
  };
  for (const auto& f : faelle) {
    WebAntwort a{200, "t", f.laenge ? WebAntwort::teilen(std::vector<std::uint8_t>(f.laenge, 'x')) : nullptr, f.kopf};
    EXPECT_EQ(a.kopfzeilen(), f.erwartet);
  }
}

// ---- ui/ files and local images ----

class DateiFixture : public testing::Test {
 protected:
  void SetUp() override {
    wurzel_ = test::wurzel() / ("dateien-" + std::to_string(++zaehler_));
    ui_ = wurzel_ / "ui";
    fs::create_directories(ui_ / "a");
    fs::create_directories(ui_ / "ordner");
    schreiben(ui_ / "index.html", "<p>start</p>");
    schreiben(ui_ / "ui.js", "var x;");
    schreiben(ui_ / "b.html", "b");
    schreiben(ui_ / "x..y.html", "zwei Punkte");
    schreiben(ui_ / "A.JS", "gross");
    schreiben(ui_ / "daten.json", "{}");
    schreiben(ui_ / "a" / "bild.png", "png");
    schreiben(wurzel_ / "geheim.txt", "geheim");
    fs::create_symlink(wurzel_ / "geheim.txt", ui_ / "raus.html");
    fs::create_symlink(ui_ / "b.html", ui_ / "rein.html");
  }
  static void schreiben(const fs::path& datei, const std::string& inhalt) { std::ofstream(datei) << inhalt; }

  fs::path wurzel_;
  fs::path ui_;
  static inline int zaehler_ = 0;
};

TEST_F(DateiFixture, UiFilesAreServedOnlyFromInsideTheFolder) {
  struct Fall {
    const char* adresse;
    int status;
    const char* typ;
    const char* inhalt;
  };
  const std::vector<Fall> faelle = {
      {"vyn-remote://app/", 200, "text/html; charset=utf-8", "<p>start</p>"},
      {"vyn-remote://app/ui.js?x=1", 200, "text/javascript; charset=utf-8", "var x;"},
      {"vyn-remote://irgendwo/b.html", 200, "text/html; charset=utf-8", "b"},
      {"vyn-remote://app/A.JS", 200, "text/javascript; charset=utf-8", "gross"},
      {"vyn-remote://app/daten.json", 200, "application/octet-stream", "{}"},
      {"vyn-remote://app/a/bild.png", 200, "image/png", "png"},
      {"vyn-remote://app/rein.html", 200, "text/html; charset=utf-8", "b"},
      {"vyn-remote://app/a/../b.html", 404, "text/plain", ""},
      {"vyn-remote://app/x..y.html", 404, "text/plain", ""},
      {"vyn-remote://app/%2e%2e/geheim.txt", 404, "text/plain", ""},
      {"vyn-remote://app//etc/passwd", 404, "text/plain", ""},
      {"vyn-remote://app/%2Fetc%2Fpasswd", 404, "text/plain", ""},
      {"vyn-remote://app/%00", 404, "text/plain", ""},
      {"vyn-remote://app/b.html%00.png", 404, "text/plain", ""},
      {"vyn-remote://app/ordner", 404, "text/plain", ""},
      {"vyn-remote://app/fehlt.html", 404, "text/plain", ""},
      {"vyn-remote://app/raus.html", 404, "text/plain", ""},
  };
  for (const auto& f : faelle) {
    const auto p = SchemaPfad::aus(f.adresse);
    const auto a = WebFenster::uiDatei(p.pfad, ui_);
    EXPECT_EQ(a.status, f.status) << f.adresse;
    EXPECT_EQ(a.typ, f.typ) << f.adresse;
    EXPECT_EQ(a.daten ? std::string(a.daten->begin(), a.daten->end()) : "", f.inhalt) << f.adresse;
    EXPECT_TRUE(a.kopf.empty());
  }
  EXPECT_EQ(WebFenster::uiDatei("ui.js", wurzel_ / "fehlt").status, 404);
}

TEST_F(DateiFixture, LocalImagesOnlyFromInsideAnAllowedFolder) {
  const auto b = wurzel_ / "a" / "b";
  fs::create_directories(b / "x");
  fs::create_directories(wurzel_ / "a" / "bc");
  schreiben(b / "c.png", "c");
  schreiben(b / "c.PNG", "C");
  schreiben(b / "d.jpeg", "d");
  schreiben(b / "e.gif", "e");
  schreiben(b / "f.bmp", "f");
  schreiben(b / "c.tiff", "t");
  schreiben(wurzel_ / "a" / "bc" / "d.png", "nebenan");
  schreiben(wurzel_ / "geheim.png", "geheim");
  fs::create_symlink(wurzel_ / "geheim.png", b / "link.png");
  struct Fall {
    fs::path pfad;
    const char* typ;  // nullptr: refused
    const char* inhalt;
  };
  const std::vector<Fall> faelle = {
      {b / "c.png", "image/png", "c"},
      {b / "x" / ".." / "c.PNG", "image/png", "C"},
      {b / "d.jpeg", "image/jpeg", "d"},
      {b / "e.gif", "image/gif", "e"},
      {b / "f.bmp", "image/bmp", "f"},
      {wurzel_ / "a" / "bc" / "d.png", nullptr, ""},
      {b, nullptr, ""},
      {b / "c.tiff", nullptr, ""},
      {b / "fehlt.png", nullptr, ""},
      {b / ".." / ".." / "geheim.png", nullptr, ""},
      {b / "link.png", nullptr, ""},
      {fs::path("a/b/c.png"), nullptr, ""},
  };
  for (const auto& f : faelle) {
    const auto a = WebFenster::lokalesBild(f.pfad.string(), {b, wurzel_ / "anderer"});
    ASSERT_EQ(a.has_value(), f.typ != nullptr) << f.pfad;
    if (!a) continue;
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(a->typ, f.typ);
    EXPECT_EQ(std::string(a->daten->begin(), a->daten->end()), f.inhalt);
    EXPECT_TRUE(a->kopf.empty());
  }
  EXPECT_FALSE(WebFenster::lokalesBild((b / "c.png").string(), {}).has_value());
  EXPECT_TRUE(WebFenster::lokalesBild((b / "c.png").string(), {b.string() + "/"}).has_value());
}

// ---- Themes ----

TEST(WebFensterDesignTest, BackgroundOfEveryKeyIsItsThemesFirstColour) {
  for (const auto& d : Design::alle()) EXPECT_EQ(WebFenster::hintergrund(d.schluessel), d.hg) << d.schluessel;
  EXPECT_EQ(WebFenster::hintergrund(""), Design::farbe("070d16"));
  EXPECT_EQ(WebFenster::hintergrund("nacht"), Design::farbe("070d16"));
  EXPECT_EQ(WebFenster::hintergrund("oled"), Farbe{});
  EXPECT_EQ(WebFenster::hintergrund("kontrast"), Farbe{});
  EXPECT_EQ(WebFenster::hintergrund("ozean"), Design::farbe("06191d"));
}

TEST(WebFensterDesignTest, PageStyleSheetGivesEveryThemeItsColours) {
  std::ifstream datei(fs::path(VYN_QUELL_UI) / "design.css");
  ASSERT_TRUE(datei) << VYN_QUELL_UI;
  const std::string css((std::istreambuf_iterator<char>(datei)), std::istreambuf_iterator<char>());
  const std::regex block(R"re(\[data-design="([a-z]+)"\]\s*\{([^}]*)\})re");
  const std::regex variable(R"re(--([A-Za-z0-9]+):\s*(#[0-9a-f]{6});)re");
  std::map<std::string, std::map<std::string, std::string>> gelesen;
  for (auto b = std::sregex_iterator(css.begin(), css.end(), block); b != std::sregex_iterator(); ++b) {
    const std::string inhalt = (*b)[2];
    for (auto v = std::sregex_iterator(inhalt.begin(), inhalt.end(), variable); v != std::sregex_iterator(); ++v) {
      gelesen[(*b)[1]][(*v)[1]] = (*v)[2];
    }
  }
  ASSERT_EQ(gelesen.size(), Design::alle().size());
  for (const auto& d : Design::alle()) {
    std::map<std::string, std::string> erwartet;
    for (const auto& [name, farbe] : d.farbenMitNamen()) erwartet[std::string(name)] = farbe.hex();
    EXPECT_EQ(gelesen[d.schluessel], erwartet) << d.schluessel;
  }
  // The first theme is the one without a key.
  EXPECT_NE(css.find(":root,\n:root[data-design=\"vyn\"]"), std::string::npos);
}

// ---- A window on test views ----

// A window that records what reaches its hooks and answers "echo" with its parameters.
class ProbeFenster final : public WebFenster {
 public:
  using WebFenster::WebFenster;

  std::vector<std::string> namen;
  std::vector<std::string> designs;
  std::map<std::string, Beantworten> eigene;
  Antworten gemerkt;

 protected:
  void behandeln(const std::string& name, const json& parameter, Antworten antwort) override {
    namen.push_back(name);
    if (name == "echo") {
      antwort(parameter);
    } else if (name == "spaeter") {
      gemerkt = std::move(antwort);
    } else {
      WebFenster::behandeln(name, parameter, std::move(antwort));
    }
  }
  bool eigeneDatei(const std::string& pfad, const std::string& abfrage, Beantworten antwort) override {
    if (pfad != "bild") return false;
    eigene[abfrage] = std::move(antwort);
    return true;
  }
  void designGeaendert(const std::string& schluessel) override { designs.push_back(schluessel); }
};

class WebFensterTest : public DateiFixture {
 protected:
  void SetUp() override {
    DateiFixture::SetUp();
    Ressourcen::uiOrdnerSetzen(ui_);
    alteAblage_ = Zwischenablage::einsetzen(ablage_);
    alterArbeitsplatz_ = Arbeitsplatz::einsetzen(arbeitsplatz_);
  }
  void TearDown() override {
    while (!WebFenster::alle().empty()) WebFenster::alle().back()->entfernen();
    Zwischenablage::einsetzen(alteAblage_);
    Arbeitsplatz::einsetzen(alterArbeitsplatz_);
    Ressourcen::uiOrdnerSetzen(std::nullopt);
  }

  std::shared_ptr<ProbeFenster> oeffnen(std::vector<std::string> zusatz = {}) {
    return WebFenster::oeffnen<ProbeFenster>(
        ansichten_, WebFenster::Seite{"probe.html", "Probe", Design::farbe("#123456"), 900, 600, std::move(zusatz)});
  }

  // The events the view was sent, decoded from the scripts that carried them.
  static std::vector<json> ereignisse(const TestWebAnsicht& v) {
    static const std::string anfang = "window.__vynEmpfang && window.__vynEmpfang(";
    std::vector<json> aus;
    for (const auto& s : v.skripte) {
      if (!s.starts_with(anfang)) continue;
      const auto literal = json::parse(s.substr(anfang.size(), s.size() - anfang.size() - 1));
      aus.push_back(json::parse(literal.get<std::string>()));
    }
    return aus;
  }

  TestZeit zeit_;
  std::shared_ptr<TestWebAnsichten> ansichten_ = std::make_shared<TestWebAnsichten>();
  std::shared_ptr<TestZwischenablage> ablage_ = std::make_shared<TestZwischenablage>();
  std::shared_ptr<TestArbeitsplatz> arbeitsplatz_ = std::make_shared<TestArbeitsplatz>();
  std::shared_ptr<Zwischenablage> alteAblage_;
  std::shared_ptr<Arbeitsplatz> alterArbeitsplatz_;
};

TEST_F(WebFensterTest, CreatingBuildsTheViewInOrderAndLoadsThePage) {
  ::setenv("VYNREMOTE_ENTWICKLER", "1", 1);
  auto f = oeffnen({"window.a = 1;", "window.b = 2;"});
  ::unsetenv("VYNREMOTE_ENTWICKLER");
  auto& v = ansichten_->letzte();
  EXPECT_EQ(v.aufbau.skripteAnfang, std::vector<std::string>{WebFenster::brueckenSkript()});
  EXPECT_EQ(v.aufbau.skripteEnde,
            (std::vector<std::string>{WebFenster::stilSkript(), "window.a = 1;", "window.b = 2;"}));
  EXPECT_TRUE(v.aufbau.entwickler);
  EXPECT_EQ(v.aufbau.titel, "Probe");
  EXPECT_EQ(v.aufbau.breite, 900);
  EXPECT_EQ(v.aufbau.mindestBreite, 760);
  EXPECT_EQ(v.aufbau.mindestHoehe, 480);
  EXPECT_DOUBLE_EQ(v.farbe.blau, 0x56 / 255.0);
  EXPECT_EQ(v.geladen, std::vector<std::string>{"vyn-remote://app/probe.html"});
  EXPECT_FALSE(v.istSichtbar);
  EXPECT_FALSE(f->bereit());
  ASSERT_EQ(WebFenster::alle().size(), 1u);
  EXPECT_EQ(WebFenster::alle()[0], f);

  for (const char* wert : {"0", "true", ""}) {
    ::setenv("VYNREMOTE_ENTWICKLER", wert, 1);
    oeffnen();
    EXPECT_FALSE(ansichten_->letzte().aufbau.entwickler) << wert;
  }
  ::unsetenv("VYNREMOTE_ENTWICKLER");
  oeffnen();
  EXPECT_FALSE(ansichten_->letzte().aufbau.entwickler);
}

TEST_F(WebFensterTest, ShimAndStyleScriptKeepThePageContract) {
  const auto& shim = WebFenster::brueckenSkript();
  for (const char* teil : {"window.chrome.webview", "window.__vynEmpfang", "navigator, 'clipboard'",
                           "configurable: true", "window.VYN_MAC = true", "messageHandlers.vyn", "'__kopieren'"}) {
    EXPECT_NE(shim.find(teil), std::string::npos) << teil;
  }
  const auto& stil = WebFenster::stilSkript();
  EXPECT_NE(stil.find(".fk,.rand{display:none!important}\\n"), std::string::npos);
  // Linux windows have their buttons in the window manager's frame: no room is kept for them.
  EXPECT_EQ(stil.find("padding-left"), std::string::npos);
}

TEST_F(WebFensterTest, BuiltInsAndRepliesFollowTheToken) {
  auto f = oeffnen();
  auto& v = ansichten_->letzte();
  v.posten(R"({"m":"min","r":"t1"})");
  v.posten(R"({"m":"min"})");
  v.posten(R"({"m":"max","r":2})");
  v.posten(R"({"m":"ziehen","r":3})");
  v.posten(R"({"m":"groesse","r":4})");
  v.posten(R"({"m":"__kopieren","p":{"text":"abc"},"r":5})");
  v.posten(R"({"m":"__kopieren","p":{"text":17}})");
  v.posten(R"({"m":"echo","p":{"a":[1,"ü"]},"r":null})");
  v.posten(R"({"m":"unbekannt","r":{"x":1}})");
  v.posten(R"({"p":{},"r":6})");
  v.posten(R"([1,2])");
  v.posten(R"(kein json)");
  zeit_.schleife().abarbeiten();
  EXPECT_TRUE(v.istMinimiert);
  EXPECT_TRUE(v.istMaximiert);
  EXPECT_EQ(ablage_->geschrieben(), (std::vector<std::string>{"abc", ""}));
  EXPECT_EQ(f->namen, (std::vector<std::string>{"echo", "unbekannt", ""}));
  const std::vector<json> erwartet = {
      {{"e", "antwort"}, {"d", {{"r", "t1"}, {"d", nullptr}}}},
      {{"e", "antwort"}, {"d", {{"r", 2}, {"d", nullptr}}}},
      {{"e", "antwort"}, {"d", {{"r", 3}, {"d", nullptr}}}},
      {{"e", "antwort"}, {"d", {{"r", 4}, {"d", nullptr}}}},
      {{"e", "antwort"}, {"d", {{"r", nullptr}, {"d", {{"a", {1, "ü"}}}}}}},
      {{"e", "antwort"}, {"d", {{"r", {{"x", 1}}}, {"d", nullptr}}}},
      {{"e", "antwort"}, {"d", {{"r", 6}, {"d", nullptr}}}},
  };
  EXPECT_EQ(ereignisse(v), erwartet);
}

TEST_F(WebFensterTest, OnlyTheProgramsOwnDocumentsMayUseTheBridge) {
  auto f = oeffnen();
  auto& v = ansichten_->letzte();
  for (const char* dokument : {"https://example.org/", "file:///tmp/x.html", "about:blank", "data:text/html,x", ""}) {
    v.dokument = dokument;
    v.posten(R"({"m":"echo","r":1})");
  }
  v.dokument = "VYN-REMOTE://app/probe.html";
  v.posten(R"({"m":"echo","r":1})");
  EXPECT_EQ(f->namen, std::vector<std::string>{"echo"});
}

TEST_F(WebFensterTest, LateRepliesFromAnyThreadAndAfterTheWindowIsGone) {
  auto f = oeffnen();
  auto& v = ansichten_->letzte();
  v.posten(R"({"m":"spaeter","r":"a"})");
  auto antwort = f->gemerkt;
  std::thread([&] { antwort(json{{"ok", true}}); }).join();
  zeit_.schleife().abarbeiten();
  ASSERT_EQ(ereignisse(v).size(), 1u);
  EXPECT_EQ(ereignisse(v)[0]["d"], (json{{"r", "a"}, {"d", {{"ok", true}}}}));
  f->entfernen();
  f.reset();
  antwort(1);  // the window is gone: nothing happens
  EXPECT_TRUE(zeit_.schleife().abarbeiten() == 0);
}

TEST_F(WebFensterTest, EventsFromOneThreadArriveInOrderAndBadTextIsReplaced) {
  auto f = oeffnen();
  auto& v = ansichten_->letzte();
  std::thread([&] {
    for (int i = 0; i < 200; ++i) f->senden("zahl", i);
  }).join();
  f->senden("leer");
  f->senden("kaputt", std::string("a\xff" "b"));
  f->senden("zeilen", std::string("x\u2028y\"\\"));
  zeit_.schleife().abarbeiten();
  const auto e = ereignisse(v);
  ASSERT_EQ(e.size(), 203u);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(e[static_cast<std::size_t>(i)], (json{{"e", "zahl"}, {"d", i}}));
  EXPECT_EQ(e[200], (json{{"e", "leer"}, {"d", nullptr}}));
  EXPECT_EQ(e[201]["d"], "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(e[202]["d"], "x\u2028y\"\\");
}

TEST_F(WebFensterTest, SizeReportsStartWithReadyAndFullScreenMarksThePage) {
  auto f = oeffnen();
  auto& v = ansichten_->letzte();
  auto ziel = v.ziel();
  ziel->groesseGeaendert();
  zeit_.schleife().abarbeiten();
  EXPECT_TRUE(v.skripte.empty());
  v.posten(R"({"m":"bereit"})");
  EXPECT_TRUE(f->bereit());
  EXPECT_EQ(f->namen, std::vector<std::string>{"bereit"});
  v.istMaximiert = true;
  ziel->groesseGeaendert();
  ziel->groesseGeaendert();
  ziel->vollbildGeaendert(true);
  ziel->vollbildGeaendert(false);
  zeit_.schleife().abarbeiten();
  const std::vector<json> erwartet = {
      {{"e", "fenster"}, {"d", {{"max", true}, {"min", false}}}},
      {{"e", "fenster"}, {"d", {{"max", true}, {"min", false}}}},
      {{"e", "vollbildMac"}, {"d", true}},
      {{"e", "vollbildMac"}, {"d", false}},
  };
  EXPECT_EQ(ereignisse(v), erwartet);
  ASSERT_EQ(v.skripte.size(), 6u);
  EXPECT_EQ(v.skripte[3], "document.getElementById('fenster')?.classList.add('macvoll')");
  EXPECT_EQ(v.skripte[5], "document.getElementById('fenster')?.classList.remove('macvoll')");
}

TEST_F(WebFensterTest, NavigationKeepsTheViewOnTheProgramsPages) {
  auto f = oeffnen();
  auto ziel = ansichten_->letzte().ziel();
  struct Fall {
    const char* adresse;
    NavigationsArt art;
    bool erlaubt;
  };
  const std::vector<Fall> faelle = {
      {"vyn-remote://app/index.html", NavigationsArt::ansicht, true},
      {"about:blank", NavigationsArt::ansicht, true},
      {"https://example.org/a", NavigationsArt::ansicht, false},
      {"HTTP://example.org/b", NavigationsArt::ansicht, false},
      {"https://example.org/c", NavigationsArt::neuesFenster, false},
      {"vyn-remote://app/x.html", NavigationsArt::neuesFenster, false},
      {"file:///etc/passwd", NavigationsArt::ansicht, false},
      {"data:text/html,x", NavigationsArt::ansicht, false},
      {"javascript:alert(1)", NavigationsArt::ansicht, false},
      {"about:srcdoc", NavigationsArt::ansicht, false},
      {"", NavigationsArt::ansicht, false},
  };
  for (const auto& fall : faelle) EXPECT_EQ(ziel->navigation(fall.adresse, fall.art), fall.erlaubt) << fall.adresse;
  EXPECT_EQ(arbeitsplatz_->auftraege(),
            (std::vector<std::string>{"adresse https://example.org/a", "adresse HTTP://example.org/b",
                                      "adresse https://example.org/c"}));
}

TEST_F(WebFensterTest, ACrashingPageReloadsAtMostThreeTimesAMinute) {
  auto f = oeffnen();
  auto& v = ansichten_->letzte();
  auto ziel = v.ziel();
  for (int i = 0; i < 5; ++i) ziel->seitenprozessBeendet();
  EXPECT_EQ(v.neuGeladen, 3);
  zeit_.vorstellen(59s);
  EXPECT_EQ(v.neuGeladen, 3);
  zeit_.vorstellen(1s);
  EXPECT_EQ(v.neuGeladen, 4);  // the waiting ones are one reload: the page is loaded once more
  zeit_.vorstellen(10min);
  EXPECT_EQ(v.neuGeladen, 4);
  ziel->seitenprozessBeendet();
  EXPECT_EQ(v.neuGeladen, 5);
}

TEST_F(WebFensterTest, SchemeRequestsAreAnsweredOnceFromOwnPathsOrUi) {
  auto f = oeffnen();
  auto& v = ansichten_->letzte();
  auto index = v.anfragen("vyn-remote://app/");
  auto fehlt = v.anfragen("vyn-remote://app/a/../b.html");
  auto bild = v.anfragen("vyn-remote://app/bild?n=3");
  EXPECT_EQ(f->offeneAufgaben(), 3u);
  zeit_.schleife().abarbeiten();
  EXPECT_EQ(f->offeneAufgaben(), 1u);
  EXPECT_EQ(index->status, 200);
  EXPECT_EQ(index->text(), "<p>start</p>");
  EXPECT_EQ(index->feld("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(index->feld("Content-Length"), "12");
  EXPECT_EQ(index->feld("Cache-Control"), "no-store");
  EXPECT_EQ(fehlt->status, 404);
  EXPECT_EQ(fehlt->feld("Content-Length"), "0");
  EXPECT_EQ(fehlt->daten, nullptr);
  EXPECT_EQ(bild->antwortenAnzahl(), 0);
  ASSERT_TRUE(f->eigene.count("n=3"));

  // The same shared bytes answer the page, from another thread, once.
  auto jpeg = WebAntwort::teilen({0xff, 0xd8, 0xff});
  auto antwort = f->eigene["n=3"];
  std::thread([&] {
    antwort({200, "image/jpeg", jpeg, {{"X-Nr", "4"}}});
    antwort({204, "text/plain", nullptr, {}});
  }).join();
  zeit_.schleife().abarbeiten();
  EXPECT_EQ(bild->antwortenAnzahl(), 1);
  EXPECT_EQ(bild->status, 200);
  EXPECT_EQ(bild->daten, jpeg);
  EXPECT_EQ(bild->feld("X-Nr"), "4");
  EXPECT_EQ(f->offeneAufgaben(), 0u);
}

TEST_F(WebFensterTest, StoppedRequestsGetNoAnswerAndAGoneWindowFailsItsOpenOnes) {
  auto f = oeffnen();
  auto& v = ansichten_->letzte();
  auto gestoppt = v.anfragen("vyn-remote://app/bild?a");
  auto offen = v.anfragen("vyn-remote://app/bild?b");
  v.ziel()->schemaGestoppt(*gestoppt);
  EXPECT_EQ(f->offeneAufgaben(), 1u);
  f->eigene["a"]({200, "image/jpeg", nullptr, {}});
  zeit_.schleife().abarbeiten();
  EXPECT_EQ(gestoppt->antwortenAnzahl(), 0);

  auto spaet = f->eigene["b"];
  f->entfernen();
  EXPECT_EQ(offen->abgebrochen, 0);  // out of service is not gone
  f.reset();
  EXPECT_EQ(offen->abgebrochen, 1);
  spaet({200, "image/jpeg", nullptr, {}});
  zeit_.schleife().abarbeiten();
  EXPECT_EQ(offen->antwortenAnzahl(), 0);
}

TEST_F(WebFensterTest, OutOfServiceWindowsLeaveTheListAndHearNothing) {
  auto a = oeffnen();
  auto& va = ansichten_->letzte();
  auto b = oeffnen();
  va.posten(R"({"m":"bereit"})");
  a->maximiertZeigen();
  EXPECT_TRUE(va.istSichtbar);
  a->entfernen();
  EXPECT_EQ(WebFenster::alle(), std::vector<std::shared_ptr<WebFenster>>{b});
  EXPECT_TRUE(va.abgemeldet);
  EXPECT_FALSE(va.istSichtbar);
  va.ziel()->groesseGeaendert();
  va.ziel()->vollbildGeaendert(true);
  zeit_.schleife().abarbeiten();
  EXPECT_TRUE(va.skripte.empty());
  std::weak_ptr<ProbeFenster> schwach = a;
  a.reset();
  EXPECT_TRUE(schwach.expired());
}

TEST_F(WebFensterTest, ThemeChangeReachesEveryWindowInListOrder) {
  WebFenster::designAnAlle("ozean", WebFenster::hintergrund("ozean"));  // none open: nothing
  auto a = oeffnen();
  auto& va = ansichten_->letzte();
  auto b = oeffnen();
  auto& vb = ansichten_->letzte();
  WebFenster::designAnAlle("ozean", WebFenster::hintergrund("ozean"));
  zeit_.schleife().abarbeiten();
  for (auto* v : {&va, &vb}) {
    EXPECT_DOUBLE_EQ(v->farbe.rot, 0x06 / 255.0);
    EXPECT_DOUBLE_EQ(v->farbe.gruen, 0x19 / 255.0);
    EXPECT_DOUBLE_EQ(v->farbe.blau, 0x1d / 255.0);
    EXPECT_EQ(ereignisse(*v), std::vector<json>{(json{{"e", "design"}, {"d", "ozean"}})});
  }
  EXPECT_EQ(a->designs, std::vector<std::string>{"ozean"});
  EXPECT_EQ(b->designs, std::vector<std::string>{"ozean"});
}

}  // namespace
}  // namespace vyn
