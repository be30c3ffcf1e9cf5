// The real program under Xvfb with its own session bus, on which Debian's status-notifier-watcher and
// a throw-away keyring run: its status item registers and follows the host (a helper's session through
// the real relay, a new password), the item's actions and the menu's keys work in the page and in a
// native field, and a second start hands over to the running copy and ends.
//
// Where a test must look into the page, it runs the program's entry with a probe beside it
// (programm_sonde.cpp); the rest runs vyn-remote itself.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros would clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <libsecret/secret.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "basis/anmeldung.h"
#include "basis/json.h"
#include "basis/kennung.h"
#include "basis/rechner.h"
#include "basis/schluesselbund.h"
#include "glib_warten.h"
#include "helfer/helfer_relais.h"
#include "plattform/datei.h"
#include "plattform/geheimnisse.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/linux/x11.h"
#include "plattform/vorgaben.h"
#include "programm_prozess.h"
#include "relais_klient.h"
#include "statusbereich.h"
#include "test_betrachter.h"
#include "testordner.h"
#include "xclip.h"
#include "xvfb.h"

namespace vyn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::laufenBis;
using Zeilen = std::vector<test::MenueZeile>;

constexpr const char* hauptTitel = "VYN Remote";
constexpr const char* hilfeTitel = "VYN Remote \u2013 Hilfe bekommen";

std::optional<std::string> fensterTitel(Display* d, Window w) {
  const Atom name = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom art = 0;
  int format = 0;
  unsigned long n = 0, rest = 0;
  unsigned char* wert = nullptr;
  if (XGetWindowProperty(d, w, name, 0, 1024, False, utf8, &art, &format, &n, &rest, &wert) != Success || !wert) {
    return std::nullopt;
  }
  std::string titel(reinterpret_cast<char*>(wert), n);
  XFree(wert);
  return titel;
}

// The top-level windows of the display that `passt`; with `sichtbar` only the mapped ones.
std::vector<Window> fensterWo(Display* d, const std::function<bool(Window)>& passt, bool sichtbar = true) {
  Window wurzel = 0, eltern = 0;
  Window* kinder = nullptr;
  unsigned anzahl = 0;
  std::vector<Window> gefunden;
  // A window listed here may be gone by the next request (a menu, a tooltip); that is no error.
  x11::Fehlerfalle falle;
  if (!XQueryTree(d, DefaultRootWindow(d), &wurzel, &eltern, &kinder, &anzahl)) return gefunden;
  for (unsigned i = 0; i < anzahl; ++i) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, kinder[i], &a) || (sichtbar && a.map_state != IsViewable)) continue;
    if (passt(kinder[i])) gefunden.push_back(kinder[i]);
  }
  if (kinder) XFree(kinder);
  return gefunden;
}

std::vector<Window> fensterMitTitel(Display* d, const std::string& titel, bool sichtbar = true) {
  return fensterWo(d, [&](Window w) { return fensterTitel(d, w) == titel; }, sichtbar);
}

// What a window manager sends when the user closes a window.
void schliessen(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XSync(d, False);
}

// Presses the keys in order and lets them go in reverse, as a keyboard would.
void tasten(Display* d, const std::vector<KeySym>& folge) {
  for (const auto k : folge) XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), True, CurrentTime);
  for (auto k = folge.rbegin(); k != folge.rend(); ++k) XTestFakeKeyEvent(d, XKeysymToKeycode(d, *k), False, CurrentTime);
  XSync(d, False);
}

// The keyring's unlock prompts shown on the display (the desktop's prompter is a program of its own).
std::vector<Window> schluesselbundFragen(Display* d) {
  return fensterWo(d, [d](Window w) {
    XClassHint klasse{};
    if (!XGetClassHint(d, w, &klasse)) return false;
    const bool prompter = klasse.res_name && std::string(klasse.res_name).find("gcr-prompter") != std::string::npos;
    if (klasse.res_name) XFree(klasse.res_name);
    if (klasse.res_class) XFree(klasse.res_class);
    return prompter;
  });
}

// Locks the login keyring of the test's own bus, as it is after a login without its password.
bool schluesselbundSperren() {
  GError* fehler = nullptr;
  SecretService* dienst = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &fehler);
  if (!dienst) {
    g_clear_error(&fehler);
    return false;
  }
  SecretCollection* sammlung =
      secret_collection_for_alias_sync(dienst, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &fehler);
  bool gesperrt = false;
  if (sammlung) {
    GList liste{sammlung, nullptr, nullptr};
    gesperrt = secret_service_lock_sync(dienst, &liste, nullptr, nullptr, &fehler) == 1;
    g_object_unref(sammlung);
  }
  g_clear_error(&fehler);
  g_object_unref(dienst);
  return gesperrt;
}

// "_" doubled, as a dbusmenu label carries a literal underscore.
std::string alsMenueText(const std::string& text) {
  std::string aus;
  for (const char c : text) aus += c == '_' ? std::string("__") : std::string(1, c);
  return aus;
}

// One copy of the program on a desktop of its own: a private Xvfb display, a session bus with the
// status area and a throw-away keyring, a home folder with German texts. Each test is a process of its
// own, so the bus address may go into this process's environment.
struct AppTest : testing::Test {
  fs::path heim = test::wurzel() / "app";
  std::unique_ptr<test::Statusbereich> bereich;
  std::unique_ptr<test::PrivatesXvfb> xvfb;
  // Opened with the program's own error handlers: Xlib's default one ends the test process at the
  // first error, leaving its buses and daemons behind.
  x11::Anzeige anzeige;
  Display* d = nullptr;
  test::ProgrammProzess programm;
  // Where the status item's menu is on the bus, once it registered.
  std::string dienst;
  std::string menue;

  void SetUp() override {
    fs::create_directories(heim / "schluesselbund");
    bereich = std::make_unique<test::Statusbereich>((heim / "schluesselbund").string());
    ASSERT_TRUE(bereich->bereit());
    xvfb = std::make_unique<test::PrivatesXvfb>(1024, 768);
    ASSERT_TRUE(xvfb->laeuft());
    anzeige = x11::oeffnen(xvfb->name());
    d = anzeige.get();
    ASSERT_NE(d, nullptr);
    fs::create_directories(heim / "konfiguration/VYN Remote macOS");
    fs::create_directories(heim / "daten/VYN Remote macOS");
    std::ofstream(heim / "daten/VYN Remote macOS/einstellungen.json") << R"({"sprache": "de"})";
    // No relay to reach unless a test starts one: the host still runs.
    vorgaben({{"server", "127.0.0.1:1"}});
  }

  void vorgaben(const json& werte) {
    std::ofstream(heim / "konfiguration/VYN Remote macOS/vorgaben.json") << Json::text(werte);
  }
  std::vector<std::string> umgebung() const {
    return {"DISPLAY=" + xvfb->name(), "HOME=" + heim.string(), "XDG_CONFIG_HOME=" + (heim / "konfiguration").string(),
            "XDG_DATA_HOME=" + (heim / "daten").string(), "NO_AT_BRIDGE=1",
            "DBUS_SESSION_BUS_ADDRESS=" + bereich->adresse()};
  }
  bool starten(const std::string& pfad = VYN_REMOTE_PROGRAMM) { return programm.starten(pfad, {}, umgebung()); }

  // Waits until the item registered and knows its menu's place.
  bool symbolFinden() {
    std::vector<std::string> eintraege;
    if (!laufenBis([&] {
          eintraege = bereich->eintraege();
          return !eintraege.empty();
        }, 30s)) {
      return false;
    }
    std::string pfad;
    std::tie(dienst, pfad) = bereich->eintragOrt(eintraege[0]);
    if (pfad.empty()) return false;
    GVariant* wert = bereich->eigenschaft(dienst, pfad, "org.kde.StatusNotifierItem", "Menu");
    if (!wert) return false;
    menue = g_variant_get_string(wert, nullptr);
    g_variant_unref(wert);
    return !menue.empty();
  }
  // The status menu's rows once `passt` holds for them (the last rows read when it never did).
  Zeilen zeilenBis(const std::function<bool(const Zeilen&)>& passt, std::chrono::milliseconds grenze = 20s) {
    Zeilen z;
    laufenBis([&] {
      z = bereich->menueZeilen(dienst, menue);
      return passt(z);
    }, grenze);
    return z;
  }
  // The row of the ID and the password, once it shows an ID.
  std::string idZeile() {
    const auto z = zeilenBis([](const Zeilen& z) { return z.size() >= 2 && z[1].titel.rfind("VYN-ID ", 0) == 0; });
    return z.size() >= 2 ? z[1].titel : "";
  }
  // The row titled `titel`, for clicking it.
  static int zeile(const Zeilen& z, const std::string& titel) {
    for (const auto& r : z) {
      if (r.titel == titel) return r.id;
    }
    return -1;
  }

  std::optional<Window> hauptfenster() {
    std::vector<Window> f;
    laufenBis([&] {
      f = fensterMitTitel(d, hauptTitel);
      return !f.empty();
    }, 30s);
    if (f.size() != 1) return std::nullopt;
    return f[0];
  }
  bool sichtbar(const char* titel, std::size_t anzahl) {
    return laufenBis([&] { return fensterMitTitel(d, titel).size() == anzahl; }, 10s);
  }
  // Gives a window the keyboard, as a click into it would, and lets the program see it.
  void fokus(Window w) {
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    laufenBis([] { return false; }, 300ms);
  }

  // A probe's script in the main page, once the page answers; its value as JSON.
  std::string skript(const std::string& text) {
    std::optional<std::string> antwort;
    laufenBis([&] {
      antwort = programm.fragen("skript " + text);
      return antwort && antwort->rfind("fehler", 0) != 0;
    }, 30s);
    return antwort.value_or("");
  }
};

TEST_F(AppTest, TheStatusItemShowsTheHostAndItsActionsWorkAndASecondStartHandsOver) {
  ASSERT_TRUE(starten());
  ASSERT_TRUE(symbolFinden());
  const auto z = zeilenBis([](const Zeilen& z) { return z.size() == 8 && z[1].titel.rfind("VYN-ID ", 0) == 0; });
  ASSERT_EQ(z.size(), 8u);
  // The online count, or that it is being checked: without favourites the first check ends at once.
  EXPECT_EQ(z[0].titel.rfind("Geräte online: ", 0), 0u) << z[0].titel;
  EXPECT_TRUE(std::regex_match(z[1].titel, std::regex("VYN-ID \\d{3} \\d{3} \\d{3}  \u00b7  Passwort [a-z2-9]{6}")))
      << z[1].titel;
  EXPECT_EQ(z[3].titel, "Öffnen");
  EXPECT_EQ(z[4].titel, "Hilfe bekommen");
  EXPECT_EQ(z[5].titel, "Nach Updates suchen");
  EXPECT_EQ(z[7].titel, "Beenden");
  // Text rows cannot be chosen; the actions can.
  for (const std::size_t i : {0u, 1u}) EXPECT_FALSE(z[i].aktiv) << i;
  for (const std::size_t i : {3u, 4u, 5u, 7u}) EXPECT_TRUE(z[i].aktiv) << i;
  for (const std::size_t i : {2u, 6u}) EXPECT_EQ(z[i].art, "separator") << i;

  // "Hilfe bekommen" twice: one help window.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(bereich->klicken(dienst, menue, z[4].id));
  EXPECT_TRUE(sichtbar(hilfeTitel, 1));
  laufenBis([] { return false; }, 300ms);
  EXPECT_EQ(fensterMitTitel(d, hilfeTitel).size(), 1u);

  // Closing the main window hides it; a second start ends at once, leaves the first copy running and
  // brings its main window back.
  const auto haupt = hauptfenster();
  ASSERT_TRUE(haupt);
  schliessen(d, *haupt);
  ASSERT_TRUE(sichtbar(hauptTitel, 0));
  test::ProgrammProzess zweiter;
  ASSERT_TRUE(zweiter.starten(VYN_REMOTE_PROGRAMM, {}, umgebung()));
  EXPECT_EQ(zweiter.ende(20s), 0);
  EXPECT_TRUE(sichtbar(hauptTitel, 1));
  EXPECT_TRUE(programm.laeuft());
  EXPECT_EQ(bereich->eintraege().size(), 1u);
}

TEST_F(AppTest, DuringASessionTheStatusMenuNamesTheHelperAndDisconnectEndsIt) {
  const auto alteGeheimnisse = Geheimnisse::einsetzen(secretServiceGeheimnisse());
  const auto alterNetzzugang = Netzzugang::einsetzen(linuxNetzzugang());
  // The keyring is this test's own, on its own bus.
  const std::string fest = "Unbeaufsichtigt-7";
  ASSERT_TRUE(Schluesselbund::schreiben("festesPasswort", fest));
  auto zert = test::testZertifikateErzeugen(heim / "tls");
  ASSERT_TRUE(zert);
  test::RelaisProzess relais;
  ASSERT_TRUE(relais.starten(VYN_RELAIS_PROGRAMM,
                             {"--zertifikat", zert->zertifikat.string(), "--schluessel", zert->schluessel.string(),
                              "--datenbank", (heim / "relais.sqlite").string(), "--adresse", "127.0.0.1", "--port", "0"}));
  const std::string relaisAdresse = "localhost:" + std::to_string(relais.port());
  Vorgaben::gemeinsam().setzen("serverCA", zert->ca.string());
  vorgaben({{"server", relaisAdresse}, {"serverCA", zert->ca.string()}});

  ASSERT_TRUE(starten());
  ASSERT_TRUE(symbolFinden());
  const auto idText = idZeile();
  std::smatch treffer;
  ASSERT_TRUE(std::regex_search(idText, treffer, std::regex("^VYN-ID (\\d{3}) (\\d{3}) (\\d{3})  "))) << idText;
  const std::string id = std::string(treffer[1]) + std::string(treffer[2]) + std::string(treffer[3]);
  const auto log = heim / "daten/VYN Remote macOS/sitzung.log";
  ASSERT_TRUE(laufenBis([&] { return ganzLesen(log).value_or("").find("VYN-Server: angemeldet") != std::string::npos; },
                        30s))
      << ganzLesen(log).value_or("");

  // The name carries an underscore, which the menu must show as it is.
  const std::string name = "Hans_Wurst";
  auto e = Helfer::ueberServer(relaisAdresse, id, fest, name, "111222333", "vyn");
  ASSERT_EQ(e.fehler, std::nullopt);
  auto betrachter = std::make_unique<test::TestBetrachter>(e.v);
  const auto mitSitzung = zeilenBis([](const Zeilen& z) { return z.size() == 11; });
  ASSERT_EQ(mitSitzung.size(), 11u);
  EXPECT_EQ(mitSitzung[1].titel, idText);
  EXPECT_EQ(mitSitzung[2].art, "separator");
  EXPECT_EQ(mitSitzung[3].titel, alsMenueText("Verbunden mit " + Anmeldung{name, Rechner::name(), false}.anzeige()));
  EXPECT_FALSE(mitSitzung[3].aktiv);
  EXPECT_EQ(mitSitzung[4].titel, "Trennen");
  EXPECT_TRUE(mitSitzung[4].aktiv);
  EXPECT_EQ(mitSitzung[6].titel, "Öffnen");
  EXPECT_EQ(mitSitzung[10].titel, "Beenden");

  // "Trennen": the helper hears the session's end, and the menu loses the session's rows.
  ASSERT_TRUE(bereich->klicken(dienst, menue, mitSitzung[4].id));
  EXPECT_TRUE(betrachter->warteAufNachricht(NachrichtenArt::sitzungEnde, [](const auto&) { return true; }, 10s));
  EXPECT_TRUE(betrachter->warteAufEnde(10s));
  EXPECT_EQ(zeilenBis([](const Zeilen& z) { return z.size() == 8; }).size(), 8u);
  EXPECT_TRUE(programm.laeuft());

  betrachter.reset();
  Vorgaben::gemeinsam().entfernen("serverCA");
  Netzzugang::einsetzen(alterNetzzugang);
  Geheimnisse::einsetzen(alteGeheimnisse);
}

TEST_F(AppTest, ANewPasswordReachesTheUnopenedMenuAndOpenBringsBackTheHiddenMainWindow) {
  ASSERT_TRUE(starten(VYN_PROGRAMM_SONDE));
  ASSERT_TRUE(symbolFinden());
  const auto vorher = idZeile();
  const auto trenner = vorher.rfind(' ');
  ASSERT_NE(trenner, std::string::npos) << vorher;
  const auto altesPasswort = vorher.substr(trenner + 1);
  // The page has its state once it shows the password the menu shows.
  const auto seitenPasswort = [&] {
    const auto wert = json::parse(skript("document.getElementById('passwort-text').textContent"), nullptr, false);
    return wert.is_string() ? wert.get<std::string>() : std::string();
  };
  ASSERT_TRUE(laufenBis([&] { return seitenPasswort() == altesPasswort; }, 30s)) << seitenPasswort();

  // The page's button draws a new password; the menu shows it without being opened.
  skript("document.getElementById('passwort-neu').click()");
  std::string passwort;
  ASSERT_TRUE(laufenBis([&] {
    passwort = seitenPasswort();
    return !passwort.empty() && passwort != altesPasswort;
  }, 20s));
  const auto nachher = vorher.substr(0, trenner + 1) + passwort;
  const auto z = zeilenBis([&](const Zeilen& z) { return z.size() == 8 && z[1].titel == nachher; });
  ASSERT_EQ(z.size(), 8u);
  EXPECT_EQ(z[1].titel, nachher);

  // "Öffnen" brings the hidden main window back.
  const auto haupt = hauptfenster();
  ASSERT_TRUE(haupt);
  schliessen(d, *haupt);
  ASSERT_TRUE(sichtbar(hauptTitel, 0));
  ASSERT_EQ(z[3].titel, "Öffnen");
  ASSERT_TRUE(bereich->klicken(dienst, menue, z[3].id));
  EXPECT_TRUE(sichtbar(hauptTitel, 1));
}

TEST_F(AppTest, TheMenuKeysWorkInThePageAndInANativeField) {
  ::setenv("DISPLAY", xvfb->name().c_str(), 1);
  ASSERT_TRUE(starten(VYN_PROGRAMM_SONDE));
  const auto haupt = hauptfenster();
  ASSERT_TRUE(haupt);
  ASSERT_EQ(skript("seite"), "\"start\"");

  // Ctrl+, opens the settings in the page.
  fokus(*haupt);
  tasten(d, {XK_Control_L, XK_comma});
  EXPECT_TRUE(laufenBis([&] { return skript("seite") == "\"einstellungen\""; }, 10s)) << skript("seite");

  // Ctrl+2 twice: one help window, made once.
  tasten(d, {XK_Control_L, XK_2});
  ASSERT_TRUE(sichtbar(hilfeTitel, 1));
  const auto hilfe = fensterMitTitel(d, hilfeTitel);
  fokus(*haupt);
  tasten(d, {XK_Control_L, XK_2});
  laufenBis([] { return false; }, 500ms);
  EXPECT_EQ(fensterMitTitel(d, hilfeTitel), hilfe);
  EXPECT_EQ(fensterMitTitel(d, hilfeTitel, false), hilfe);

  // Ctrl+C copies the page's selection, as the menu's copy does: the ID, on the start view.
  fokus(*haupt);
  const auto id = skript(
      "seite='start';zeigen();getSelection().selectAllChildren(document.getElementById('id-text'));"
      "document.getElementById('id-text').textContent");
  ASSERT_TRUE(std::regex_match(id, std::regex("\"\\d{3} \\d{3} \\d{3}\""))) << id;
  tasten(d, {XK_Control_L, XK_c});
  EXPECT_TRUE(laufenBis([&] { return "\"" + test::zwischenablageAuslesen() + "\"" == id; }, 10s))
      << test::zwischenablageAuslesen();

  // In a native field of the program the same keys select and copy the field's own text.
  ASSERT_EQ(programm.fragen("feld Text im Feld"), "ok");
  ASSERT_TRUE(sichtbar("Sonde", 1));
  const auto feld = fensterMitTitel(d, "Sonde");
  ASSERT_EQ(feld.size(), 1u);
  fokus(feld[0]);
  tasten(d, {XK_Control_L, XK_a});
  tasten(d, {XK_Control_L, XK_c});
  EXPECT_TRUE(laufenBis([] { return test::zwischenablageAuslesen() == "Text im Feld"; }, 10s))
      << test::zwischenablageAuslesen();
}

// One language for the whole program: chosen in the help window or in the main page, it reaches the
// other window, the menu bar, the status menu and the help window's title at once, and a choice made in
// the help window is the one the next start has.
TEST_F(AppTest, OneLanguageFromEitherWindowReachesEveryWindowAndMenuAndSurvivesARestart) {
  ASSERT_TRUE(starten(VYN_PROGRAMM_SONDE));
  ASSERT_TRUE(symbolFinden());
  ASSERT_TRUE(hauptfenster());
  const auto sprache = [&] { return skript("document.documentElement.lang"); };
  ASSERT_TRUE(laufenBis([&] { return sprache() == "\"de\""; }, 30s)) << sprache();
  const auto statusOeffnen = [&](const std::string& titel) {
    return zeilenBis([&](const Zeilen& z) { return z.size() == 8 && z[3].titel == titel; }).size() == 8;
  };
  ASSERT_TRUE(statusOeffnen("Öffnen"));
  const auto z = zeilenBis([](const Zeilen& z) { return z.size() == 8; });
  ASSERT_TRUE(bereich->klicken(dienst, menue, z[4].id));  // "Hilfe bekommen"
  ASSERT_TRUE(sichtbar(hilfeTitel, 1));
  const auto menueLeiste = [&] { return programm.fragen("menue").value_or(""); };
  EXPECT_NE(menueLeiste().find("VYN Remote beenden"), std::string::npos) << menueLeiste();

  // The page, the help window's title, the status menu and the menu bar, all in one language.
  const auto ueberall = [&](const char* kuerzel, const char* titel, const char* oeffnen, const char* beenden) {
    EXPECT_TRUE(laufenBis([&] { return sprache() == "\"" + std::string(kuerzel) + "\""; }, 20s)) << sprache();
    EXPECT_TRUE(sichtbar(titel, 1)) << titel;
    EXPECT_TRUE(statusOeffnen(oeffnen)) << oeffnen;
    EXPECT_TRUE(laufenBis([&] { return menueLeiste().find(beenden) != std::string::npos; }, 10s)) << menueLeiste();
  };
  const auto englischUeberall = [&] { ueberall("en", "VYN Remote \u2013 Get help", "Open", "Quit VYN Remote|"); };
  // In the help window.
  ASSERT_EQ(programm.fragen("klick English"), "ok");
  englischUeberall();

  // In the main page.
  skript("(function(){ var s = document.getElementById('sprache'); s.value = 'de';"
         " s.dispatchEvent(new Event('change', { bubbles: true })); return true; })()");
  ueberall("de", hilfeTitel, "Öffnen", "VYN Remote beenden");

  // Once more in the help window, then the program ends and starts again.
  ASSERT_EQ(programm.fragen("klick English"), "ok");
  englischUeberall();
  const auto ende = zeilenBis([](const Zeilen& z) { return z.size() == 8; });
  ASSERT_EQ(ende[7].titel, "Quit");
  // Quitting ends the process at once, maybe before the menu's call is answered.
  bereich->klicken(dienst, menue, ende[7].id);
  ASSERT_TRUE(programm.ende(20s));
  // The watcher drops the ended copy's item once its bus name is gone.
  ASSERT_TRUE(laufenBis([&] { return bereich->eintraege().empty(); }, 20s));
  test::ProgrammProzess zweiter;
  ASSERT_TRUE(zweiter.starten(VYN_PROGRAMM_SONDE, {}, umgebung()));
  ASSERT_TRUE(symbolFinden());
  EXPECT_TRUE(statusOeffnen("Open"));
  EXPECT_TRUE(laufenBis([&] { return zweiter.fragen("skript document.documentElement.lang") == "\"en\""; }, 30s));
}

// A login keyring that is locked holds no window back: the main window comes while the keyring asks for
// its password. Declined, the program goes on with a password held in memory and asks nobody again
// until the user's own action needs the keychain ("Neues Passwort").
TEST_F(AppTest, ALockedKeyringHoldsNoWindowAndADeclinedUnlockIsAskedAgainOnlyForTheUser) {
  // The keyring's prompter is started by the bus: it shows on this test's display.
  GVariantBuilder umgebung;
  g_variant_builder_init(&umgebung, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&umgebung, "{ss}", "DISPLAY", xvfb->name().c_str());
  GVariant* antwort = bereich->rufen("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "UpdateActivationEnvironment", g_variant_new("(a{ss})", &umgebung));
  ASSERT_TRUE(antwort);
  g_variant_unref(antwort);
  ASSERT_TRUE(schluesselbundSperren());

  ASSERT_TRUE(starten(VYN_PROGRAMM_SONDE));
  std::vector<Window> fragen;
  ASSERT_TRUE(laufenBis([&] { return !(fragen = schluesselbundFragen(d)).empty(); }, 60s))
      << "the keyring never asked";
  // The windows do not wait for the answer.
  EXPECT_TRUE(hauptfenster());
  const auto seitenPasswort = [&] {
    const auto wert = json::parse(skript("document.getElementById('passwort-text').textContent"), nullptr, false);
    return wert.is_string() ? wert.get<std::string>() : std::string();
  };
  schliessen(d, fragen[0]);
  // A password for this run, held in memory.
  std::string passwort;
  ASSERT_TRUE(laufenBis([&] { return (passwort = seitenPasswort()).size() == 6; }, 30s)) << passwort;
  // Nobody is asked again while the program only reads (the start's reads are over once the page has
  // the password; the favourites' and the fixed password's came with it).
  laufenBis([] { return false; }, 3s);
  EXPECT_TRUE(schluesselbundFragen(d).empty());

  // The user's "Neues Passwort" may ask once more; declined again, the new password still holds.
  skript("document.getElementById('passwort-neu').click()");
  ASSERT_TRUE(laufenBis([&] { return !(fragen = schluesselbundFragen(d)).empty(); }, 30s));
  schliessen(d, fragen[0]);
  EXPECT_TRUE(laufenBis([&] {
    const auto neu = seitenPasswort();
    return neu.size() == 6 && neu != passwort;
  }, 30s));
  laufenBis([] { return false; }, 2s);
  EXPECT_TRUE(schluesselbundFragen(d).empty());
  EXPECT_TRUE(programm.laeuft());
}

}  // namespace
}  // namespace vyn
