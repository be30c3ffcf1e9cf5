// Start-up of the program until this device's ID shows in its main page, beside a bare WebKitGTK window
// until an empty page has loaded. Ten runs of each, alternating; every run is a fresh process on its
// own Xvfb display, in its own D-Bus session with a throw-away keyring (scripts/umgebung) and with
// empty settings. Inside the run one observer, a script evaluated in every web view of the process
// every 5 ms, sees when the page is ready, from the process's `main` on (loading the executable is the
// same for both: both are this program).
//
// Prints the medians and their ratio (bare ÷ ours: greater is better for us), then, for our start, the
// median time until the first window existed and until its page had loaded, which is where the time
// goes.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fenster/start.h"
#include "messen.h"
#include "webkit_suche.h"
#include "xvfb.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;

constexpr int laeufe = 10;
constexpr guint beobachtungsTakt = 5;  // ms
// The run's own alarm (60 s) plus the start and the end of its environment.
constexpr std::chrono::seconds laufFrist{90};

// ---- Inside one run ----------------------------------------------------------------------------------

Uhr::time_point anfang;
const char* bedingung = nullptr;
bool frageLaeuft = false;
std::optional<double> fensterDa;
std::optional<double> seiteGeladen;

double seitAnfang() { return std::chrono::duration<double, std::milli>(Uhr::now() - anfang).count(); }

void beantwortet(GObject* quelle, GAsyncResult* ergebnis, gpointer) {
  frageLaeuft = false;
  GError* fehler = nullptr;
  JSCValue* wert = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(quelle), ergebnis, &fehler);
  if (fehler) {
    g_error_free(fehler);
    return;
  }
  const bool fertig = jsc_value_to_boolean(wert);
  g_object_unref(wert);
  if (!fertig) return;
  std::printf("ZEIT %.2f %.2f %.2f\n", seitAnfang(), fensterDa.value_or(0), seiteGeladen.value_or(0));
  std::fflush(stdout);
  std::_Exit(0);
}

gboolean beobachten(gpointer) {
  if (frageLaeuft) return G_SOURCE_CONTINUE;
  GList* fenster = gtk_window_list_toplevels();
  WebKitWebView* web = nullptr;
  for (GList* f = fenster; f && !web; f = f->next) web = vyn::test::webAnsichtIn(GTK_WIDGET(f->data));
  g_list_free(fenster);
  if (!web) return G_SOURCE_CONTINUE;
  if (!fensterDa) fensterDa = seitAnfang();
  if (!seiteGeladen && !webkit_web_view_is_loading(web) && webkit_web_view_get_uri(web)) seiteGeladen = seitAnfang();
  frageLaeuft = true;
  webkit_web_view_evaluate_javascript(web, bedingung, -1, nullptr, nullptr, nullptr, beantwortet, nullptr);
  return G_SOURCE_CONTINUE;
}

int leeresFenster() {
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  GtkWidget* fenster = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(fenster), 1180, 760);
  GtkWidget* web = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(fenster), web);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(web), "<!doctype html><title>leer</title>", "about:blank");
  gtk_widget_show_all(fenster);
  gtk_main();
  return 0;
}

int lauf(const std::string& art, char* programm) {
  anfang = Uhr::now();
  bedingung = art == "haupt"
                  ? "(function(){var e=document.getElementById('id-text');return !!e&&/^\\d{3} \\d{3} \\d{3}$/.test(e.textContent)})()"
                  : "document.readyState==='complete'";
  g_timeout_add(beobachtungsTakt, beobachten, nullptr);
  if (art == "haupt") {
    char* argv[] = {programm, nullptr};
    return vyn::vynRemoteAusfuehren(1, argv);
  }
  return leeresFenster();
}

// ---- The runs ----------------------------------------------------------------------------------------

struct Messung {
  double ms = 0;
  double fenster = 0;
  double geladen = 0;
};

// One run in a child process; nothing when it did not see its page within a minute, with the reason in
// `grund`.
std::optional<Messung> messen(const std::string& art, const std::string& selbst, const fs::path& umgebung,
                              std::string& grund) {
  vyn::test::PrivatesXvfb xvfb(1920, 1080);
  if (!xvfb.laeuft()) {
    grund = "Xvfb did not start";
    return std::nullopt;
  }
  char vorlage[] = "/tmp/vyn-start-bench-XXXXXX";
  if (!::mkdtemp(vorlage)) {
    grund = "no temporary folder";
    return std::nullopt;
  }
  const fs::path ordner = vorlage;
  fs::create_directories(ordner / "konfiguration" / "VYN Remote macOS");
  // No relay to reach: the registration gives up at once instead of waiting for a name lookup.
  std::ofstream(ordner / "konfiguration" / "VYN Remote macOS" / "vorgaben.json") << R"({"server":"127.0.0.1:9"})";

  std::vector<std::string> env = {"DISPLAY=" + xvfb.name(), "HOME=" + ordner.string(),
                                  "XDG_CONFIG_HOME=" + (ordner / "konfiguration").string(),
                                  "XDG_DATA_HOME=" + (ordner / "daten").string(), "NO_AT_BRIDGE=1"};
  for (char** e = environ; *e; ++e) {
    const std::string eintrag = *e;
    const auto name = eintrag.substr(0, eintrag.find('=') + 1);
    bool ersetzt = false;
    for (const auto& u : env) ersetzt = ersetzt || u.rfind(name, 0) == 0;
    if (!ersetzt && name != "DBUS_SESSION_BUS_ADDRESS=") env.push_back(eintrag);
  }
  // The child's own alarm ends a run that never sees its page; this bound also ends one whose
  // environment hangs before or after it.
  const auto lauf = vyn::bench::kindLaufen({umgebung.string(), selbst, "--lauf", art}, std::move(env), laufFrist,
                                           [](const std::string& ausgabe) {
                                             const auto zeit = ausgabe.find("ZEIT");
                                             return zeit != std::string::npos && ausgabe.find('\n', zeit) != std::string::npos;
                                           });
  std::error_code egal;
  fs::remove_all(ordner, egal);
  if (!lauf.grund.empty()) {
    grund = lauf.grund;
    return std::nullopt;
  }
  std::istringstream zeilen(lauf.ausgabe);
  std::string wort;
  Messung m;
  while (zeilen >> wort) {
    if (wort == "ZEIT" && (zeilen >> m.ms >> m.fenster >> m.geladen)) return m;
  }
  grund = "its answer could not be read";
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--lauf") == 0) {
    // A run that never sees its page ends itself.
    ::alarm(60);
    return lauf(argv[2], argv[0]);
  }
  const auto selbst = fs::canonical("/proc/self/exe").string();
  const fs::path umgebung = fs::path(VYN_QUELLE) / "scripts" / "umgebung";
  std::vector<double> haupt, leer, fenster, geladen;
  for (int i = 0; i < laeufe; ++i) {
    for (const char* art : {"haupt", "leer"}) {
      std::string grund;
      const auto m = messen(art, selbst, umgebung, grund);
      if (!m) {
        std::fprintf(stderr, "run %d (%s) did not see its page: %s\n", i, art, grund.c_str());
        return 1;
      }
      std::printf("%s %d: %.1f ms (window %.1f ms, page loaded %.1f ms)\n", art, i, m->ms, m->fenster, m->geladen);
      std::fflush(stdout);
      if (std::strcmp(art, "haupt") == 0) {
        haupt.push_back(m->ms);
        fenster.push_back(m->fenster);
        geladen.push_back(m->geladen);
      } else {
        leer.push_back(m->ms);
      }
    }
  }
  const double ms = vyn::bench::median(haupt);
  const double leerMs = vyn::bench::median(leer);
  std::printf("ours: window made after %.1f ms, page loaded after %.1f ms, ID shown after %.1f ms (medians)\n",
              vyn::bench::median(fenster), vyn::bench::median(geladen), ms);
  std::printf("RESULT hauptfenster_start_verhaeltnis %.3f ratio\n", leerMs / ms);
  std::printf("RESULT hauptfenster_start_ms %.1f ms\n", ms);
  std::printf("RESULT leeres_fenster_start_ms %.1f ms\n", leerMs);
  return 0;
}
