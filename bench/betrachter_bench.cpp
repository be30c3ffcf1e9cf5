// Viewer benchmark: from a change on the host's screen to the same change on the viewer's screen, through
// the whole program. Two private X displays: on A (1920 × 1080) the painter changes the whole screen
// about 60 times a second, each frame with its number in a marker, and in a program of its own the real
// host service (fixed password, free port) captures it; on B (2560 × 1440), in this process, GTK and
// WebKitGTK and the real connect flow open the real viewer window and page with the settings "sitzung"
// {"qualitaet": "mittel", "fps": 30, "anpassen": "original"}. A reader thread grabs the marker's
// rectangle on B with MIT-SHM at 500 Hz or more (placed once from the page's picture element) and notes
// when each frame number first shows; the painter's times come from the same monotonic clock.
//
// First H.264, then JPEG with a second viewer whose H.264 decoder is switched off.
//
// The reference is what the viewer asked for: 30 distinct pictures a second, each within one frame
// interval. Figures per mode: distinct frames shown per second ÷ 30; glass-to-glass delay (painted to
// first seen on B) median and 99th percentile in frame intervals; CPU per shown frame of this process's
// viewer threads and of WebKit's web process (and of the host program, for where the time goes);
// WebKit's rendering mode; the time the viewer's window takes to draw, per shown picture. Then, while
// the picture still streams, keys typed into the chat field of the page (after a click on it with
// xdotool): the time from the key to its character in the field (the page's next frame after the field
// changed), median. The keys go in by XTest straight from here, the way xdotool puts them in: xdotool's
// own start took 70 to 320 ms a key on these cores, more than what is measured. Decoder: the H.264 payloads of the run, saved as Annex B, decoded by the
// viewer's decoder and by ffmpeg on one thread in the same run.
//
// Run: build/bench/betrachter_bench  (needs Xvfb, xclip, xdotool and ffmpeg; about two minutes)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dirent.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "basis/daten.h"
#include "basis/protokoll.h"
#include "dekodier_vergleich.h"
#include "helfer/video_dekodierer.h"
#include "maler.h"
#include "messen.h"
#include "plattform/geheimnisse.h"
#include "plattform/linux/linux.h"
#include "plattform/linux/web_ansicht_webkit.h"
#include "plattform/linux/x11.h"
#include "plattform/pfade.h"
#include "plattform/test/test_geheimnisse.h"
#include "plattform/test/test_wachhalter.h"
#include "plattform/vorgaben.h"
#include "protokoll_lesen.h"
#include "seite_lesen.h"
#include "webkit_suche.h"
#include "x11_hilfen.h"
#include "zwei_anzeigen.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using Zeit = std::chrono::steady_clock;

constexpr int hostBreite = 1920;
constexpr int hostHoehe = 1080;
constexpr int betrachterBreite = 2560;
constexpr int betrachterHoehe = 1440;
constexpr int fps = 30;
constexpr double intervallMs = 1000.0 / fps;
constexpr auto einlaufen = 3s;
constexpr auto messDauer = 12s;
// Video payloads kept for the decoder comparison, from the first key frame on.
constexpr std::size_t mitschnittGrenze = 300;
constexpr const char* leserName = "bench.leser";

// Reads the frame numbers off the viewer's screen: the marker's rectangle, grabbed over shared memory as
// fast as the server gives it (with a pause of 0.5 ms), and the moment each number first showed while
// a measurement runs.
class Leser final {
 public:
  Leser(std::string anzeige, int x, int y) : anzeige_(std::move(anzeige)), x_(x), y_(y) {
    faden_ = std::thread([this] { laufen(); });
  }
  ~Leser() {
    halt_ = true;
    faden_.join();
  }

  // The reader grabs and has read a marker.
  bool liest() const { return gelesen_; }

  void beginnen() {
    std::scoped_lock lock(sperre_);
    erstesMal_.clear();
    griffe_ = 0;
    misst_ = true;
  }
  // The first sighting of each frame number since `beginnen` (ns of the steady clock), and how many
  // grabs were made.
  std::pair<std::map<std::uint32_t, std::int64_t>, std::uint64_t> beenden() {
    std::scoped_lock lock(sperre_);
    misst_ = false;
    return {erstesMal_, griffe_};
  }

 private:
  void laufen() {
    ::pthread_setname_np(::pthread_self(), leserName);
    auto anzeige = x11::oeffnen(anzeige_);
    if (!anzeige) return;
    Display* d = anzeige.get();
    XShmSegmentInfo segment{};
    XImage* bild = XShmCreateImage(d, DefaultVisual(d, DefaultScreen(d)),
                                   static_cast<unsigned>(DefaultDepth(d, DefaultScreen(d))), ZPixmap, nullptr, &segment,
                                   bench::markeBreite, bench::markeHoehe);
    if (!bild || bild->bits_per_pixel != 32) return;
    segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(bild->bytes_per_line) * bench::markeHoehe,
                           IPC_CREAT | 0600);
    void* adresse = shmat(segment.shmid, nullptr, 0);
    // Marked for removal at once: the segment goes when both sides have let it go.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (adresse == reinterpret_cast<void*>(-1)) return;
    segment.shmaddr = bild->data = static_cast<char*>(adresse);
    segment.readOnly = False;
    if (!XShmAttach(d, &segment)) return;
    XSync(d, False);
    const Window wurzel = DefaultRootWindow(d);
    const auto hell = [bild](int x, int y) {
      const auto p = reinterpret_cast<const std::uint32_t*>(bild->data + y * bild->bytes_per_line)[x];
      return static_cast<int>(((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff)) / 3;
    };
    std::optional<std::uint32_t> letzte;
    while (!halt_) {
      if (XShmGetImage(d, wurzel, bild, x_, y_, AllPlanes)) {
        const auto jetzt = bench::nanos(Zeit::now());
        const auto nr = bench::markeLesen(hell);
        std::scoped_lock lock(sperre_);
        ++griffe_;
        if (nr) gelesen_ = true;
        if (nr && nr != letzte) {
          letzte = nr;
          if (misst_) erstesMal_.try_emplace(*nr, jetzt);
        }
      }
      std::this_thread::sleep_for(500us);
    }
    XShmDetach(d, &segment);
    bild->data = nullptr;
    XDestroyImage(bild);
    shmdt(segment.shmaddr);
  }

  const std::string anzeige_;
  const int x_;
  const int y_;
  std::atomic<bool> halt_{false};
  std::atomic<bool> gelesen_{false};
  std::mutex sperre_;
  std::map<std::uint32_t, std::int64_t> erstesMal_;
  std::uint64_t griffe_ = 0;
  bool misst_ = false;
  std::thread faden_;
};

double summeCpu(const std::vector<pid_t>& prozesse) {
  double summe = 0;
  for (const auto pid : prozesse) summe += bench::prozessCpu(pid);
  return summe;
}

// Runs the main loop for that long, waking only for its events.
void schleifeLaufen(std::chrono::milliseconds dauer) {
  GMainLoop* schleife = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(
      static_cast<guint>(dauer.count()),
      [](gpointer s) {
        g_main_loop_quit(static_cast<GMainLoop*>(s));
        return G_SOURCE_REMOVE;
      },
      schleife);
  g_main_loop_run(schleife);
  g_main_loop_unref(schleife);
}

const char* beschleunigung(WebKitHardwareAccelerationPolicy p) {
  switch (p) {
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS:
      return "immer";
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER:
      return "nie";
    default:
      return "bei Bedarf";
  }
}

struct Ergebnis {
  double verhaeltnis = 0;
  double medianIntervalle = 0;
  double p99Intervalle = 0;
  double cpuMsProBild = 0;
  double zeichnenMsProBild = 0;
  double feldMs = 0;
};

// The time the toolkit spends drawing the window, from the start of its draw to the end of it (its
// children, the page's pixels and the picture over them, included).
struct Zeichenzeit {
  std::int64_t anfang = 0;
  std::int64_t summe = 0;
  std::int64_t mal = 0;
};

gboolean zeichnenBeginnt(GtkWidget*, cairo_t*, gpointer z) {
  static_cast<Zeichenzeit*>(z)->anfang = bench::nanos(Zeit::now());
  return FALSE;
}

gboolean zeichnenEndet(GtkWidget*, cairo_t*, gpointer z) {
  auto* zeit = static_cast<Zeichenzeit*>(z);
  zeit->summe += bench::nanos(Zeit::now()) - zeit->anfang;
  ++zeit->mal;
  return FALSE;
}

std::int64_t wandMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Keys typed into the page's chat field on the viewer's display while the picture streams: from the key
// going in to the page's first frame after its field changed (both by the wall clock, which the page
// reads too), in ms; the median, or nothing when a step failed.
std::optional<double> feldMessen(Sitzungsfenster& f, const std::string& anzeige) {
  f.web().skriptAusfuehren(
      "(function () { var c = document.getElementById('chat'); if (c.hidden) document.getElementById('kChat').click();"
      " var e = document.getElementById('chatEingabe'); e.value = ''; window.__feld = [];"
      " e.addEventListener('input', function () { requestAnimationFrame(function () {"
      " window.__feld.push(Date.now()); }); }); })()");
  if (!test::zeigt(f, "Array.isArray(window.__feld)", "true", 10s)) return std::nullopt;
  const std::string feld = "document.getElementById('chatEingabe').getBoundingClientRect()";
  const auto punkt = test::seitenpunkt(f, "Math.round(" + feld + ".left + 20)", "Math.round(" + feld + ".top + " + feld +
                                              ".height / 2)");
  // A press on the field gives the keys to the page, as a user's would.
  const std::string vorne = "DISPLAY=" + anzeige + " xdotool mousemove " + std::to_string(punkt.first) + " " +
                            std::to_string(punkt.second) + " click 1";
  if (std::system(vorne.c_str()) != 0) return std::nullopt;
  schleifeLaufen(500ms);
  auto x = x11::oeffnen(anzeige);
  if (!x) return std::nullopt;
  std::vector<double> zeiten;
  constexpr int tasten = 15;
  for (int i = 0; i < tasten; ++i) {
    const auto gesendet = wandMs();
    test::tasteDruecken(x.get(), "AC01", true);
    test::tasteDruecken(x.get(), "AC01", false);
    const std::string anzahl = std::to_string(i + 1);
    if (!test::laufenBis([&] { return test::seitenwert(f, "String(window.__feld.length)") == anzahl; }, 10s)) {
      return std::nullopt;
    }
    const auto gesehen = test::seitenwert(f, "String(window.__feld[" + std::to_string(i) + "])");
    if (!gesehen) return std::nullopt;
    zeiten.push_back(static_cast<double>(std::stoll(*gesehen) - gesendet));
    schleifeLaufen(150ms);
  }
  return bench::median(zeiten);
}

struct Lauf {
  const bench::Maler& maler;
  test::FernerHost& host;
  test::Betrachterumgebung& umgebung;
  std::shared_ptr<WebAnsichten> ansichten;
  Daten& daten;
  std::string betrachterAnzeige;
};

std::size_t getrenntZahl(const test::FernerHost& host) { return test::zaehlen(host.protokoll(), "Getrennt von "); }

// One viewer from its connect to its close; the figures of its measurement, or nothing when a step failed.
std::optional<Ergebnis> messen(Lauf& lauf, bool video, std::vector<Bytes>& mitschnitt) {
  const char* name = video ? "H.264" : "JPEG";
  auto mitschnittSperre = std::make_shared<std::mutex>();
  const auto getrenntVorher = getrenntZahl(lauf.host);
  auto verbunden = lauf.umgebung.oeffnen(lauf.ansichten, lauf.daten, lauf.host, [&](Sitzungsfenster& fenster) {
    if (!video) return;
    fenster.kern().videoMitschneiden([&mitschnitt, mitschnittSperre](const Bytes& p) {
      std::scoped_lock lock(*mitschnittSperre);
      // From the first key frame on (its header's first byte flags it), as ffmpeg needs the stream.
      if (mitschnitt.size() < mitschnittGrenze && (!mitschnitt.empty() || (!p.empty() && p[0] != 0))) {
        mitschnitt.push_back(p);
      }
    });
  });
  auto f = verbunden.fenster;
  if (!f) {
    std::fprintf(stderr, "%s: keine Verbindung: %s\n", name, verbunden.antwort.dump().c_str());
    return std::nullopt;
  }
  if (f->kern().h264() != video) {
    std::fprintf(stderr, "%s: der Betrachter will %s\n", name, f->kern().h264() ? "H.264" : "JPEG");
    return std::nullopt;
  }
  if (!test::zeigt(*f, "document.getElementById('bild').naturalWidth", std::to_string(hostBreite), 60s)) {
    std::fprintf(stderr, "%s: kein Bild auf der Seite\n", name);
    return std::nullopt;
  }
  const std::string rahmen = "document.getElementById('bild').getBoundingClientRect()";
  const auto ecke = test::seitenpunkt(*f, "Math.round(" + rahmen + ".left)", "Math.round(" + rahmen + ".top)");
  Leser leser(lauf.betrachterAnzeige, ecke.first, ecke.second);
  if (!test::laufenBis([&] { return leser.liest(); }, 20s)) {
    std::fprintf(stderr, "%s: die Marke ist auf dem Schirm bei %d,%d nicht zu lesen\n", name, ecke.first, ecke.second);
    return std::nullopt;
  }

  auto* fensterWidget = static_cast<GtkWidget*>(f->fenster().einheimisch());
  auto* ansicht = test::webAnsichtIn(fensterWidget);
  if (ansicht) {
    const auto policy =
        webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(ansicht)));
    const auto webgl = test::seitenwert(*f, "!!document.createElement('canvas').getContext('webgl')");
    const char* ohneComposit = std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE");
    std::printf("%s: WebKit zeichnet mit Hardware-Beschleunigung \"%s\", WebGL %s, WEBKIT_DISABLE_COMPOSITING_MODE=%s\n",
                name, beschleunigung(policy), webgl.value_or("?").c_str(), ohneComposit ? ohneComposit : "(nicht gesetzt)");
  }

  schleifeLaufen(std::chrono::duration_cast<std::chrono::milliseconds>(einlaufen));
  Zeichenzeit zeichnen;
  const auto vorZeichnen = g_signal_connect(fensterWidget, "draw", G_CALLBACK(zeichnenBeginnt), &zeichnen);
  const auto nachZeichnen = g_signal_connect_after(fensterWidget, "draw", G_CALLBACK(zeichnenEndet), &zeichnen);
  const auto webProzesse = bench::kinder("WebKitWebProcess");
  const auto hostProzesse = bench::kinder("vyn-test-gastgeber");
  const auto faedenVorher = bench::fadenCpu();
  const double webVorher = summeCpu(webProzesse);
  const double hostVorher = summeCpu(hostProzesse);
  leser.beginnen();
  const auto anfang = Zeit::now();
  schleifeLaufen(std::chrono::duration_cast<std::chrono::milliseconds>(messDauer));
  const auto [gesehen, griffe] = leser.beenden();
  const double sekunden = std::chrono::duration<double>(Zeit::now() - anfang).count();
  g_signal_handler_disconnect(fensterWidget, vorZeichnen);
  g_signal_handler_disconnect(fensterWidget, nachZeichnen);
  const auto faedenNachher = bench::fadenCpu();
  const double web = summeCpu(webProzesse) - webVorher;
  const double hostCpu = summeCpu(hostProzesse) - hostVorher;

  std::vector<double> intervalle;
  for (const auto& [nr, wann] : gesehen) {
    const auto gemalt = lauf.maler.gemalt(nr);
    if (gemalt > 0 && wann >= gemalt) intervalle.push_back(static_cast<double>(wann - gemalt) / 1e6 / intervallMs);
  }
  const double bilder = static_cast<double>(gesehen.size());
  Ergebnis r;
  r.verhaeltnis = bilder / sekunden / fps;
  r.medianIntervalle = bench::median(intervalle);
  r.p99Intervalle = bench::quantil(intervalle, 0.99);
  double betrachter = 0;
  std::printf("%s: %.1f verschiedene Bilder/s auf B (angefragt %d), Glas zu Glas Median %.2f, 99 %% %.2f Intervalle "
              "(%.1f / %.1f ms), Leser %.0f Griffe/s\n",
              name, bilder / sekunden, fps, r.medianIntervalle, r.p99Intervalle, r.medianIntervalle * intervallMs,
              r.p99Intervalle * intervallMs, static_cast<double>(griffe) / sekunden);
  std::printf("  CPU je gezeigtes Bild:");
  for (const auto& [faden, nachher] : faedenNachher) {
    if (faden == leserName || faden == "bench.maler") continue;
    const auto vorher = faedenVorher.find(faden);
    const double ms = (nachher - (vorher == faedenVorher.end() ? 0 : vorher->second)) * 1000.0;
    betrachter += ms;
    if (bilder > 0 && ms / bilder >= 0.05) std::printf(" %s %.2f ms", faden.c_str(), ms / bilder);
  }
  const double je = bilder > 0 ? 1.0 / bilder : 0;
  std::printf("\n  Betrachter (Faeden) %.2f ms, WebKit-Webprozess %.2f ms (%zu), Host-Programm %.2f ms\n",
              betrachter * je, web * 1000.0 * je, webProzesse.size(), hostCpu * 1000.0 * je);
  r.cpuMsProBild = (betrachter + web * 1000.0) * je;
  r.zeichnenMsProBild = static_cast<double>(zeichnen.summe) / 1e6 * je;
  std::printf("  Zeichnen des Fensters %.2f ms je gezeigtes Bild (%lld-mal gezeichnet)\n", r.zeichnenMsProBild,
              static_cast<long long>(zeichnen.mal));
  std::fflush(stdout);

  const auto feld = feldMessen(*f, lauf.betrachterAnzeige);
  if (!feld) {
    std::fprintf(stderr, "%s: die Tasten im Chatfeld kamen nicht an\n", name);
    return std::nullopt;
  }
  r.feldMs = *feld;
  std::printf("  Taste bis zum Zeichen im Chatfeld, Median %.1f ms\n", r.feldMs);
  std::fflush(stdout);

  // The window's close button; the page's disconnect button ends the session, and the host lets it go.
  dynamic_cast<WebAnsichtZiel*>(f.get())->schliessenAngefragt();
  f.reset();
  if (!test::laufenBis([&] { return *verbunden.geschlossen == 1 && getrenntZahl(lauf.host) > getrenntVorher; },
                       30s)) {
    std::fprintf(stderr, "%s: die Sitzung endet nicht\n", name);
    return std::nullopt;
  }
  return r;
}

int laufen() {
  auto* anzeige = test::betrachteranzeige(betrachterBreite, betrachterHoehe);
  if (!anzeige) {
    std::fprintf(stderr, "Xvfb oder GTK startet nicht\n");
    return 1;
  }
  linuxEinrichten();
  // The viewer's settings, log, defaults and keychain stay in a folder of the run's own.
  std::string ordner = (std::filesystem::temp_directory_path() / "vyn-betrachter-bench-XXXXXX").string();
  if (!::mkdtemp(ordner.data())) return 1;
  Pfade::einsetzen(pfadeUnter(ordner));
  Vorgaben::einsetzen(speicherVorgaben());
  Geheimnisse::einsetzen(std::make_shared<TestGeheimnisse>());
  Wachhalter::einsetzen(std::make_shared<TestWachhalter>());

  test::FernerHost::Optionen optionen;
  optionen.breite = hostBreite;
  optionen.hoehe = hostHoehe;
  test::FernerHost host(optionen);
  if (!host.laeuft()) {
    std::fprintf(stderr, "der Host startet nicht\n");
    return 1;
  }
  bench::Maler maler(host.anzeige(), hostBreite, hostHoehe);
  while (!maler.bereit()) std::this_thread::sleep_for(10ms);

  std::optional<Ergebnis> h264;
  std::optional<Ergebnis> jpeg;
  std::vector<Bytes> mitschnitt;
  {
    test::Betrachterumgebung umgebung(VYN_QUELL_UI);
    Daten daten;
    daten.setzen("sitzung", json{{"qualitaet", "mittel"}, {"fps", fps}, {"anpassen", "original"}});
    Lauf lauf{maler, host, umgebung, webkitAnsichten(anzeige->anwendung), daten, anzeige->xvfb->name()};
    std::printf("Host %dx%d, Inhalt ändert sich etwa 60-mal je Sekunde; Betrachter auf %dx%d will %d fps (mittel, 1:1); "
                "Messung je Weg %lld s nach %lld s Anlauf\n",
                hostBreite, hostHoehe, betrachterBreite, betrachterHoehe, fps,
                static_cast<long long>(messDauer.count()), static_cast<long long>(einlaufen.count()));
    std::fflush(stdout);
    h264 = messen(lauf, true, mitschnitt);
    VideoDekodierer::abschalten(true);
    if (h264) jpeg = messen(lauf, false, mitschnitt);
    VideoDekodierer::abschalten(false);
  }
  std::error_code fehler;
  std::filesystem::remove_all(ordner, fehler);
  if (!h264 || !jpeg) return 1;

  std::printf("Dekodierer: %zu Pakete des Laufs\n", mitschnitt.size());
  const auto vergleich = bench::dekodierVergleich(mitschnitt);
  if (!vergleich) {
    std::fprintf(stderr, "der Vergleich mit ffmpeg lief nicht (ffmpeg fehlt, oder ein Paket dekodiert nicht)\n");
    return 1;
  }
  std::printf("  CPU je Bild: ffmpeg %.2f ms, unser Dekodieren %.2f ms, mit Umwandlung und Veröffentlichung %.2f ms\n",
              vergleich->ffmpegMs, vergleich->dekodierMs, vergleich->lieferMs);

  // Of the two modes the worse counts.
  bench::ergebnisseDrucken({
      {"betrachter_fps_verhaeltnis_jpeg", jpeg->verhaeltnis, "ratio"},
      {"betrachter_fps_verhaeltnis_h264", h264->verhaeltnis, "ratio"},
      {"glas_zu_glas_intervalle", std::max(jpeg->medianIntervalle, h264->medianIntervalle), "intervals", 2},
      {"glas_zu_glas_p99_intervalle", std::max(jpeg->p99Intervalle, h264->p99Intervalle), "intervals", 2},
      {"betrachter_cpu_ms_pro_bild", std::max(jpeg->cpuMsProBild, h264->cpuMsProBild), "ms", 2},
      {"betrachter_zeichnen_ms_pro_bild", std::max(jpeg->zeichnenMsProBild, h264->zeichnenMsProBild), "ms", 2},
      {"betrachter_feld_ms", std::max(jpeg->feldMs, h264->feldMs), "ms", 1},
      {"dekodier_verhaeltnis", vergleich->dekodierVerhaeltnis, "ratio"},
      {"dekodier_liefer_verhaeltnis", vergleich->lieferVerhaeltnis, "ratio"},
  });
  return 0;
}

}  // namespace
}  // namespace vyn

int main() {
  signal(SIGPIPE, SIG_IGN);
  return vyn::laufen();
}
