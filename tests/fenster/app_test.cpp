// The real program under Xvfb with its own session bus, on which Debian's status-notifier-watcher and
// a throw-away keyring run: its status item registers and shows the host's rows, the item's actions
// work, and a second start hands over to the running copy and ends.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros would clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "glib_warten.h"
#include "statusbereich.h"
#include "testordner.h"
#include "xvfb.h"

extern char** environ;

namespace vyn {
namespace {

namespace fs = std::filesystem;
using test::laufenBis;

std::vector<std::string> umgebungMit(const std::vector<std::string>& eigene) {
  std::vector<std::string> env = eigene;
  for (char** e = environ; *e; ++e) {
    const std::string eintrag = *e;
    const auto name = eintrag.substr(0, eintrag.find('=') + 1);
    bool ersetzt = false;
    for (const auto& u : eigene) ersetzt = ersetzt || u.rfind(name, 0) == 0;
    if (!ersetzt) env.push_back(eintrag);
  }
  return env;
}

pid_t starten(std::vector<std::string> env) {
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string pfad = VYN_REMOTE_PROGRAMM;
  char* argv[] = {pfad.data(), nullptr};
  pid_t pid = -1;
  return ::posix_spawn(&pid, pfad.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

// The mapped top-level windows of the display whose title is `titel`.
int fensterMitTitel(Display* d, const std::string& titel) {
  Window wurzel = 0, eltern = 0;
  Window* kinder = nullptr;
  unsigned anzahl = 0;
  int gefunden = 0;
  const Atom name = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  if (!XQueryTree(d, DefaultRootWindow(d), &wurzel, &eltern, &kinder, &anzahl)) return 0;
  for (unsigned i = 0; i < anzahl; ++i) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, kinder[i], &a) || a.map_state != IsViewable) continue;
    Atom art = 0;
    int format = 0;
    unsigned long n = 0, rest = 0;
    unsigned char* wert = nullptr;
    if (XGetWindowProperty(d, kinder[i], name, 0, 1024, False, utf8, &art, &format, &n, &rest, &wert) == Success && wert) {
      gefunden += std::string(reinterpret_cast<char*>(wert), n) == titel;
      XFree(wert);
    }
  }
  if (kinder) XFree(kinder);
  return gefunden;
}

struct Zeile {
  int id;
  std::string titel;
};

std::vector<Zeile> zeilen(test::Statusbereich& bereich, const std::string& dienst, const std::string& menue) {
  std::vector<Zeile> aus;
  GVariant* antwort = bereich.rufen(dienst, menue, "com.canonical.dbusmenu", "GetLayout",
                                    g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  if (!antwort) return aus;
  GVariant* wurzel = g_variant_get_child_value(antwort, 1);
  GVariant* kinder = g_variant_get_child_value(wurzel, 2);
  for (gsize i = 0; i < g_variant_n_children(kinder); ++i) {
    GVariant* v = g_variant_get_child_value(kinder, i);
    GVariant* kind = g_variant_get_variant(v);
    Zeile z{0, ""};
    GVariant* werte = nullptr;
    g_variant_get(kind, "(i@a{sv}@av)", &z.id, &werte, nullptr);
    const gchar* text = nullptr;
    if (g_variant_lookup(werte, "label", "&s", &text)) z.titel = text;
    g_variant_unref(werte);
    g_variant_unref(kind);
    g_variant_unref(v);
    aus.push_back(z);
  }
  g_variant_unref(kinder);
  g_variant_unref(wurzel);
  g_variant_unref(antwort);
  return aus;
}

TEST(App, TheStatusItemShowsTheHostAndItsActionsWorkAndASecondStartHandsOver) {
  const auto heim = test::wurzel() / "app";
  fs::create_directories(heim / "schluesselbund");
  test::Statusbereich bereich((heim / "schluesselbund").string());
  ASSERT_TRUE(bereich.bereit());
  test::PrivatesXvfb xvfb(1024, 768);
  ASSERT_TRUE(xvfb.laeuft());
  fs::create_directories(heim / "konfiguration/VYN Remote macOS");
  fs::create_directories(heim / "daten/VYN Remote macOS");
  // No relay to reach: the host still runs; German texts.
  std::ofstream(heim / "konfiguration/VYN Remote macOS/vorgaben.json") << R"({"server": "127.0.0.1:1"})";
  std::ofstream(heim / "daten/VYN Remote macOS/einstellungen.json") << R"({"sprache": "de"})";
  const auto env = umgebungMit({"DISPLAY=" + xvfb.name(), "HOME=" + heim.string(),
                                "XDG_CONFIG_HOME=" + (heim / "konfiguration").string(),
                                "XDG_DATA_HOME=" + (heim / "daten").string(), "NO_AT_BRIDGE=1",
                                "DBUS_SESSION_BUS_ADDRESS=" + bereich.adresse()});
  const pid_t erster = starten(env);
  ASSERT_GT(erster, 0);
  struct Ende {
    pid_t pid;
    ~Ende() {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  } ende{erster};

  std::vector<std::string> eintraege;
  ASSERT_TRUE(laufenBis([&] {
    eintraege = bereich.eintraege();
    return !eintraege.empty();
  }, std::chrono::seconds(30)));
  const auto [dienst, pfad] = bereich.eintragOrt(eintraege[0]);
  ASSERT_FALSE(pfad.empty());
  GVariant* menuePfad = bereich.eigenschaft(dienst, pfad, "org.kde.StatusNotifierItem", "Menu");
  ASSERT_NE(menuePfad, nullptr);
  const std::string menue = g_variant_get_string(menuePfad, nullptr);
  g_variant_unref(menuePfad);

  std::vector<Zeile> z;
  ASSERT_TRUE(laufenBis([&] {
    z = zeilen(bereich, dienst, menue);
    return z.size() == 8 && z[1].titel.rfind("VYN-ID ", 0) == 0;
  }, std::chrono::seconds(20)));
  EXPECT_NE(z[1].titel.find("  \u00b7  Passwort "), std::string::npos) << z[1].titel;
  EXPECT_EQ(z[3].titel, "Öffnen");
  EXPECT_EQ(z[4].titel, "Hilfe bekommen");
  EXPECT_EQ(z[7].titel, "Beenden");

  // "Hilfe bekommen" twice: one help window.
  Display* d = XOpenDisplay(xvfb.name().c_str());
  ASSERT_NE(d, nullptr);
  const std::string hilfe = "VYN Remote macOS \u2013 Hilfe bekommen";
  for (int i = 0; i < 2; ++i) {
    GVariant* e = bereich.rufen(dienst, menue, "com.canonical.dbusmenu", "Event",
                                g_variant_new("(isvu)", z[4].id, "clicked", g_variant_new_int32(0), 0u));
    if (e) g_variant_unref(e);
  }
  EXPECT_TRUE(laufenBis([&] { return fensterMitTitel(d, hilfe) == 1; }, std::chrono::seconds(10)));
  laufenBis([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(fensterMitTitel(d, hilfe), 1);
  EXPECT_EQ(fensterMitTitel(d, "VYN Remote macOS"), 1);

  // A second start ends at once and leaves the first copy running.
  const pid_t zweiter = starten(env);
  ASSERT_GT(zweiter, 0);
  int status = -1;
  ASSERT_TRUE(laufenBis([&] { return ::waitpid(zweiter, &status, WNOHANG) == zweiter; }, std::chrono::seconds(20)));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(::waitpid(erster, nullptr, WNOHANG), 0);
  EXPECT_EQ(bereich.eintraege().size(), 1u);
  XCloseDisplay(d);
}

}  // namespace
}  // namespace vyn
