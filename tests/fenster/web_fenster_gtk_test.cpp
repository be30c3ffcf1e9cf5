// Web windows in the real engine on a private X display: the bridge both ways, scheme answers seen by
// the page's fetch, navigation, a crashing web process, themes and key combinations. The pages are the
// fixture pages of tests/fixtures/web with the program's ui/design.css beside them.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros (None, Status) would clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "ansichten/design_stil.h"
#include "basis/design.h"
#include "basis/protokoll.h"
#include "fenster/web_fenster.h"
#include "glib_warten.h"
#include "gtk_anzeige.h"
#include "plattform/linux/hauptschleife_glib.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/linux/web_ansicht_webkit.h"
#include "plattform/ressourcen.h"
#include "plattform/test/test_arbeitsplatz.h"
#include "testordner.h"
#include "xclip.h"

namespace vyn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using test::laufenBis;

void laufenFuer(std::chrono::milliseconds dauer) {
  laufenBis([] { return false; }, dauer);
}

// One page message as the window's hook got it.
struct Meldung {
  std::string fenster;
  std::string name;
  json parameter;
};

// A window that records every page message and the theme hook, and answers a few commands.
class SeitenFenster final : public WebFenster {
 public:
  SeitenFenster(std::shared_ptr<WebAnsichten> ansichten, std::string name, std::vector<Meldung>& meldungen,
                std::vector<std::string>& designs)
      : WebFenster(std::move(ansichten), {"index.html", name, Design::farbe("#101010"), 900, 600, {}}),
        name_(std::move(name)),
        meldungen_(meldungen),
        designs_(designs) {}

  // The answer function of the last request for "spaet".
  Beantworten spaet;

 protected:
  void behandeln(const std::string& name, const json& parameter, Antworten antwort) override {
    meldungen_.push_back({name_, name, parameter});
    if (name == "echo") {
      antwort(parameter.value("wert", json()));
    } else {
      antwort(nullptr);
    }
  }
  bool eigeneDatei(const std::string& pfad, const std::string& abfrage, Beantworten antwort) override {
    if (pfad == "eigen") {
      antwort({200, "text/x-probe", WebAntwort::teilen({'v', 'o', 'n', ' '}), {{"X-Nr", name_ + abfrage}}});
      return true;
    }
    if (pfad == "spaet") {
      spaet = std::move(antwort);
      return true;
    }
    return false;
  }
  void designGeaendert(const std::string& schluessel) override { designs_.push_back(name_ + " " + schluessel); }

 private:
  std::string name_;
  std::vector<Meldung>& meldungen_;
  std::vector<std::string>& designs_;
};

struct WebFensterGtk : testing::Test {
  static inline std::unique_ptr<test::GtkAnwendung> gtk;
  static inline fs::path ui;

  static void SetUpTestSuite() {
    gtk = test::gtkAnwendungAufXvfb(1280, 900, "de.vynwerk.remote.webtest");
    ASSERT_TRUE(gtk);
    ui = test::wurzel() / "ui";
    fs::create_directories(ui / "ordner");
    for (const char* datei : {"index.html", "probe.js"}) {
      fs::copy_file(fs::path(VYN_TEST_FIXTURES) / "web" / datei, ui / datei);
    }
    fs::copy_file(fs::path(VYN_QUELL_UI) / "design.css", ui / "design.css");
    std::ofstream(ui / "x..y.html") << "zwei Punkte";
    std::ofstream(ui / "b.html") << "b";
    std::ofstream(test::wurzel() / "geheim.txt") << "geheim";
    fs::create_symlink(test::wurzel() / "geheim.txt", ui / "raus.html");
    fs::create_symlink(ui / "b.html", ui / "rein.html");
  }
  static void TearDownTestSuite() { gtk.reset(); }

  void SetUp() override {
    alteSchleife = Hauptschleife::einsetzen(glibHauptschleife());
    alteAblage = Zwischenablage::einsetzen(gtkZwischenablage(1s));
    alterArbeitsplatz = Arbeitsplatz::einsetzen(arbeitsplatz);
    Ressourcen::uiOrdnerSetzen(ui);
  }
  void TearDown() override {
    while (!WebFenster::alle().empty()) WebFenster::alle().back()->entfernen();
    fenster.clear();
    laufenFuer(50ms);
    Ressourcen::uiOrdnerSetzen(std::nullopt);
    Arbeitsplatz::einsetzen(alterArbeitsplatz);
    Zwischenablage::einsetzen(alteAblage);
    Hauptschleife::einsetzen(alteSchleife);
  }

  // Opens a window on the fixture page and waits for its "bereit".
  std::shared_ptr<SeitenFenster> oeffnen(const std::string& name) {
    auto f = WebFenster::oeffnen<SeitenFenster>(ansichten, name, meldungen, designs);
    fenster.push_back(f);
    EXPECT_TRUE(laufenBis([&] { return anzahl(name, "bereit") > 0; }, 30s)) << name;
    return f;
  }
  int anzahl(const std::string& name, const std::string& meldung) const {
    int n = 0;
    for (const auto& m : meldungen) n += m.fenster == name && m.name == meldung;
    return n;
  }
  // Waits for the next page message of that name and takes it.
  std::optional<json> warten(const std::string& meldung, std::chrono::milliseconds grenze = 10s) {
    std::optional<json> gefunden;
    laufenBis(
        [&] {
          for (auto it = meldungen.begin(); it != meldungen.end(); ++it) {
            if (it->name == meldung) {
              gefunden = it->parameter;
              meldungen.erase(it);
              return true;
            }
          }
          return false;
        },
        grenze);
    return gefunden;
  }

  std::shared_ptr<Hauptschleife> alteSchleife;
  std::shared_ptr<Zwischenablage> alteAblage;
  std::shared_ptr<Arbeitsplatz> alterArbeitsplatz;
  std::shared_ptr<TestArbeitsplatz> arbeitsplatz = std::make_shared<TestArbeitsplatz>();
  std::shared_ptr<WebAnsichten> ansichten = webkitAnsichten(gtk->anwendung);
  std::vector<Meldung> meldungen;
  std::vector<std::string> designs;
  std::vector<std::shared_ptr<SeitenFenster>> fenster;
};

TEST_F(WebFensterGtk, PageTextArrivesExactlyAndRepliesCarryTheTokenUnchanged) {
  auto f = oeffnen("a");
  const std::string text = "Anf\"hrung \\ Rückstrich äöüß \u2028 Zeile 😀";
  f->web().skriptAusfuehren("melden('text', {t: " + json(text).dump() + "})");
  auto t = warten("text");
  ASSERT_TRUE(t);
  EXPECT_EQ((*t)["t"], text);

  for (const json& token : {json(7), json("x"), json(nullptr)}) {
    f->web().skriptAusfuehren("melden('echo', {wert: [1, 'ü']}, " + token.dump() + ")");
    auto z = warten("zurueck");
    ASSERT_TRUE(z) << token;
    EXPECT_EQ((*z)["r"], token);
    EXPECT_TRUE((*z)["hatR"]);
    EXPECT_EQ((*z)["d"], json::parse(R"([1, "ü"])"));
  }
  // Without a token no answer comes; an object posted past the bridge is no message at all.
  f->web().skriptAusfuehren("melden('echo', {wert: 1}); window.webkit.messageHandlers.vyn.postMessage({m: 'direkt'});"
                            "melden('danach')");
  ASSERT_TRUE(warten("danach"));
  laufenFuer(200ms);
  EXPECT_FALSE(warten("zurueck", 0ms));
  EXPECT_FALSE(warten("direkt", 0ms));
}

TEST_F(WebFensterGtk, EventsFromAWorkerArriveInOrderPastAThrowingListener) {
  auto f = oeffnen("a");
  std::thread([f] {
    for (int i = 0; i < 1000; ++i) f->senden("zahl", i);
  }).join();
  auto z = warten("gezaehlt", 30s);
  ASSERT_TRUE(z);
  EXPECT_EQ((*z)["n"], 1000);
  EXPECT_TRUE((*z)["inOrdnung"]);
  EXPECT_GE((*z)["geworfen"].get<int>(), 1000);
}

TEST_F(WebFensterGtk, WriteTextPutsTheTextOnTheXClipboardWithoutAnEvent) {
  auto f = oeffnen("a");
  f->web().skriptAusfuehren("navigator.clipboard.writeText('abc').then(function () {"
                            "  return navigator.clipboard.readText(); }).then(function (t) { melden('gelesen', {t: t}); })");
  auto g = warten("gelesen");
  ASSERT_TRUE(g);
  EXPECT_EQ((*g)["t"], "");  // pages never read the clipboard
  laufenFuer(100ms);
  EXPECT_EQ(test::zwischenablageAuslesen(), "abc");
  EXPECT_FALSE(warten("zurueck", 0ms));
  EXPECT_FALSE(warten("ereignis", 0ms));
}

TEST_F(WebFensterGtk, FetchSeesStatusHeadersAndBodyOfEveryKindOfAnswer) {
  auto a = oeffnen("a");
  auto b = oeffnen("b");
  a->web().skriptAusfuehren("holen('b.html')");
  auto ok = warten("geholt");
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)["status"], 200);
  EXPECT_EQ((*ok)["text"], "b");
  EXPECT_EQ((*ok)["typ"], "text/html; charset=utf-8");
  EXPECT_EQ((*ok)["cache"], "no-store");
  EXPECT_EQ((*ok)["laenge"], "1");

  a->web().skriptAusfuehren("holen('fehlt.html')");
  auto fehlt = warten("geholt");
  ASSERT_TRUE(fehlt);
  EXPECT_EQ((*fehlt)["status"], 404);
  EXPECT_EQ((*fehlt)["typ"], "text/plain");
  EXPECT_EQ((*fehlt)["laenge"], "0");
  EXPECT_EQ((*fehlt)["text"], "");

  // Two windows asking one path each get their own answer.
  a->web().skriptAusfuehren("holen('eigen?1')");
  b->web().skriptAusfuehren("holen('eigen?2')");
  std::map<std::string, json> eigene;
  for (int i = 0; i < 2; ++i) {
    auto e = warten("geholt");
    ASSERT_TRUE(e);
    eigene[(*e)["nr"].get<std::string>()] = *e;
  }
  ASSERT_TRUE(eigene.count("a1") && eigene.count("b2"));
  EXPECT_EQ(eigene["a1"]["typ"], "text/x-probe");
  EXPECT_EQ(eigene["a1"]["text"], "von ");

  // An answer two seconds later from another thread; the second answer is dropped.
  a->web().skriptAusfuehren("holen('spaet')");
  ASSERT_TRUE(laufenBis([&] { return static_cast<bool>(a->spaet); }));
  EXPECT_EQ(a->offeneAufgaben(), 1u);
  std::thread spaeter([antwort = a->spaet] {
    std::this_thread::sleep_for(2s);
    antwort({201, "text/plain", WebAntwort::teilen({'s', 'p', 'a', 'e', 't'}), {{"X-Nr", "9"}}});
    antwort({500, "text/plain", WebAntwort::teilen({'z', 'w', 'e', 'i'}), {}});
  });
  auto s = warten("geholt", 10s);
  spaeter.join();
  ASSERT_TRUE(s);
  EXPECT_EQ((*s)["status"], 201);
  EXPECT_EQ((*s)["text"], "spaet");
  EXPECT_EQ((*s)["nr"], "9");
  laufenFuer(200ms);
  EXPECT_FALSE(warten("geholt", 0ms));
  EXPECT_EQ(a->offeneAufgaben(), 0u);
}

TEST_F(WebFensterGtk, PathsThatCouldLeaveUiGet404FromThePageToo) {
  auto f = oeffnen("a");
  const std::vector<std::pair<std::string, int>> faelle = {
      {"x..y.html", 404}, {"%2Fetc%2Fpasswd", 404}, {"%00", 404},   {"ordner", 404},
      {"raus.html", 404}, {"rein.html", 200},       {"%zz", 404},   {"..%2Fgeheim.txt", 404},
  };
  for (const auto& [pfad, status] : faelle) {
    f->web().skriptAusfuehren("holen(" + json(pfad).dump() + ")");
    auto g = warten("geholt");
    ASSERT_TRUE(g) << pfad;
    EXPECT_EQ((*g)["status"], status) << pfad << " " << g->dump();
  }
}

TEST_F(WebFensterGtk, WebLinksGoToTheBrowserAndOtherSchemesAreRefused) {
  auto f = oeffnen("a");
  f->web().skriptAusfuehren("document.getElementById('web').click()");
  ASSERT_TRUE(laufenBis([&] { return !arbeitsplatz->auftraege().empty(); }));
  EXPECT_EQ(arbeitsplatz->auftraege(), std::vector<std::string>{"adresse https://example.org/pfad"});
  f->web().skriptAusfuehren("location.href = 'file:///etc/passwd'");
  laufenFuer(300ms);
  f->web().skriptAusfuehren("location.href = 'data:text/html,<p>x</p>'");
  laufenFuer(300ms);
  f->web().skriptAusfuehren("window.open('vyn-remote://app/b.html'); melden('wo', {href: location.href})");
  auto wo = warten("wo");
  ASSERT_TRUE(wo);
  EXPECT_EQ((*wo)["href"], "vyn-remote://app/index.html");
  EXPECT_EQ(f->web().adresse(), "vyn-remote://app/index.html");
  EXPECT_EQ(arbeitsplatz->auftraege().size(), 1u);

  // A frame may not load another scheme either; each refusal leaves a line in the log (a file: address
  // the engine refuses itself before it asks).
  f->web().skriptAusfuehren("var r = document.createElement('iframe'); r.src = 'data:text/html,<p>rahmen</p>';"
                            "document.body.appendChild(r); melden('rahmen')");
  ASSERT_TRUE(warten("rahmen"));
  laufenFuer(500ms);
  Protokoll::leeren();
  std::ifstream log(Protokoll::datei());
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  for (const char* adresse : {"data:text/html,<p>x</p>", "data:text/html,<p>rahmen</p>"}) {
    EXPECT_NE(text.find(std::string("Adresse abgelehnt: ") + adresse), std::string::npos) << adresse;
  }
}

TEST_F(WebFensterGtk, ShowingFillsTheWorkAreaAndThePageHearsTheNewSize) {
  auto f = oeffnen("a");
  f->maximiertZeigen();
  auto* fenster = GTK_WINDOW(f->fenster().einheimisch());
  ASSERT_TRUE(laufenBis([&] {
    int breite = 0, hoehe = 0;
    gtk_window_get_size(fenster, &breite, &hoehe);
    return gtk_widget_get_mapped(GTK_WIDGET(fenster)) && breite == 1280 && hoehe == 900;
  }));
  auto e = warten("ereignis");
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, (json{{"e", "fenster"}, {"d", {{"max", false}, {"min", false}}}}));
  EXPECT_TRUE(f->fenster().sichtbar());
  f->entfernen();
  EXPECT_FALSE(f->fenster().sichtbar());
}

// The engine's page processes that are children of this test.
std::vector<pid_t> seitenprozesse() {
  std::vector<pid_t> gefunden;
  DIR* proc = ::opendir("/proc");
  while (auto* eintrag = proc ? ::readdir(proc) : nullptr) {
    const pid_t pid = static_cast<pid_t>(std::atoi(eintrag->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string zeile;
    std::getline(stat, zeile);
    const auto klammer = zeile.rfind(')');
    if (klammer == std::string::npos || zeile.find("WebKitWebProces") == std::string::npos) continue;
    int eltern = 0;
    char zustand = 0;
    std::sscanf(zeile.c_str() + klammer + 1, " %c %d", &zustand, &eltern);
    if (eltern == ::getpid()) gefunden.push_back(pid);
  }
  if (proc) ::closedir(proc);
  return gefunden;
}

TEST_F(WebFensterGtk, AKilledWebProcessReloadsThePage) {
  auto f = oeffnen("a");
  const auto prozesse = seitenprozesse();
  ASSERT_FALSE(prozesse.empty());
  for (pid_t p : prozesse) ::kill(p, SIGKILL);
  EXPECT_TRUE(laufenBis([&] { return anzahl("a", "bereit") == 2; }, 30s));
  EXPECT_TRUE(f->bereit());
}

TEST_F(WebFensterGtk, ThemeChangeRecoloursEveryPageAndTheNativeStyle) {
  DesignStil::einrichten();
  auto a = oeffnen("a");
  auto b = oeffnen("b");
  WebFenster::designAnAlle("ozean", WebFenster::hintergrund("ozean"));
  for (int i = 0; i < 2; ++i) {
    auto g = warten("gefaerbt");
    ASSERT_TRUE(g);
    EXPECT_EQ((*g)["farbe"], "rgb(6, 25, 29)");
  }
  EXPECT_EQ(designs, (std::vector<std::string>{"a ozean", "b ozean"}));

  GtkWidget* etikett = gtk_label_new("x");
  g_object_ref_sink(etikett);
  const auto akzent = [&] {
    GdkRGBA farbe{};
    EXPECT_TRUE(gtk_style_context_lookup_color(gtk_widget_get_style_context(etikett), "akzent", &farbe));
    return Farbe{farbe.red, farbe.green, farbe.blue};
  };
  const auto dunkel = [] {
    gboolean an = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &an, nullptr);
    return an == TRUE;
  };
  Design::aktuellSetzen("hell");
  EXPECT_EQ(akzent().hex(), "#0a72d6");
  EXPECT_FALSE(dunkel());
  Design::aktuellSetzen("ozean");
  EXPECT_EQ(akzent().hex(), "#2fe0c4");
  EXPECT_TRUE(dunkel());
  Design::aktuellSetzen(Design::standard);
  g_object_unref(etikett);
}

// Presses Ctrl+1 on the X server, as a keyboard would.
void strgEins() {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const KeyCode strg = XKeysymToKeycode(d, XK_Control_L);
  const KeyCode eins = XKeysymToKeycode(d, XK_1);
  XTestFakeKeyEvent(d, strg, True, CurrentTime);
  XTestFakeKeyEvent(d, eins, True, CurrentTime);
  XTestFakeKeyEvent(d, eins, False, CurrentTime);
  XTestFakeKeyEvent(d, strg, False, CurrentTime);
  XSync(d, False);
  XCloseDisplay(d);
}

TEST_F(WebFensterGtk, KeyCombinationsGoToThePageWhileItAsksForThem) {
  int aktionen = 0;
  GSimpleAction* aktion = g_simple_action_new("probe", nullptr);
  g_signal_connect(aktion, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer n) { ++*static_cast<int*>(n); }),
                   &aktionen);
  g_action_map_add_action(G_ACTION_MAP(gtk->anwendung), G_ACTION(aktion));
  const char* tasten[] = {"<Control>1", nullptr};
  gtk_application_set_accels_for_action(gtk->anwendung, "app.probe", tasten);

  auto f = oeffnen("a");
  f->maximiertZeigen();
  auto* fenster = GTK_WIDGET(f->fenster().einheimisch());
  ASSERT_TRUE(laufenBis([&] { return gtk_widget_get_mapped(fenster); }));
  gtk_widget_grab_focus(gtk_bin_get_child(GTK_BIN(fenster)));
  Display* d = GDK_WINDOW_XDISPLAY(gtk_widget_get_window(fenster));
  XSetInputFocus(d, GDK_WINDOW_XID(gtk_widget_get_window(fenster)), RevertToParent, CurrentTime);
  XSync(d, False);
  laufenFuer(300ms);

  bool zurSeite = true;
  f->web().kuerzelAnSeite([&] { return zurSeite; });
  strgEins();
  auto t = warten("taste");
  ASSERT_TRUE(t);
  EXPECT_EQ((*t)["taste"], "1");
  EXPECT_TRUE((*t)["strg"]);
  laufenFuer(300ms);
  EXPECT_EQ(aktionen, 0);

  zurSeite = false;
  strgEins();
  EXPECT_TRUE(laufenBis([&] { return aktionen == 1; }));
  f->web().kuerzelAnSeite(nullptr);
  strgEins();
  EXPECT_TRUE(laufenBis([&] { return aktionen == 2; }));

  g_action_map_remove_action(G_ACTION_MAP(gtk->anwendung), "probe");
  g_object_unref(aktion);
}

}  // namespace
}  // namespace vyn
