// Capture benchmark: our capture + JPEG path and our capture + NV12 + H.264 path beside ffmpeg's
// x11grab with MJPEG and with libx264 (ultrafast, zerolatency), on the same private 1920 × 1080 Xvfb
// screen whose content a painter process keeps changing; then the CPU our capture spends on a still
// screen. Figures are CPU milliseconds per frame (user + system of the capturing process) and frames
// per second; the ratios are ffmpeg's CPU per frame divided by ours (greater is better for us).
//
// Run: build/bench/aufnahme_bench  (needs Xvfb and ffmpeg; takes about two minutes)
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dienst/aufnahme.h"
#include "dienst/video_kodierer.h"
#include "plattform/linux/linux_dienste.h"
#include "xvfb.h"

extern char** environ;

namespace vyn {
namespace {

using Zeit = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int breite = 1920;
constexpr int hoehe = 1080;
constexpr int fps = 30;
constexpr int bilder = 150;
// Ours and ffmpeg take turns this many times; the medians are reported, so that a burst of load on the
// machine during one turn does not decide the result.
constexpr int runden = 3;
constexpr int bitrate = 4'000'000;

double sekunden(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double prozessCpu() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return sekunden(r.ru_utime) + sekunden(r.ru_stime);
}

double dauer(Zeit::time_point von, Zeit::time_point bis) { return std::chrono::duration<double>(bis - von).count(); }

// Draws random filled rectangles on the root window 60 times a second until it is killed.
int malen(const char* anzeigeName) {
  Display* d = XOpenDisplay(anzeigeName);
  if (!d) return 1;
  const Window wurzel = DefaultRootWindow(d);
  GC gc = XCreateGC(d, wurzel, 0, nullptr);
  std::mt19937 zufall(7);
  while (true) {
    for (int i = 0; i < 12; ++i) {
      const int w = 40 + static_cast<int>(zufall() % 440);
      const int h = 30 + static_cast<int>(zufall() % 260);
      XSetForeground(d, gc, zufall() & 0xffffff);
      XFillRectangle(d, wurzel, gc, static_cast<int>(zufall() % (breite - 40)), static_cast<int>(zufall() % (hoehe - 30)),
                     static_cast<unsigned>(w), static_cast<unsigned>(h));
    }
    XSync(d, False);
    std::this_thread::sleep_for(16ms);
  }
}

pid_t starten(const std::vector<std::string>& argumente) {
  std::vector<char*> argv;
  for (const auto& a : argumente) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

struct Messung {
  double cpuMsProBild = 0;
  double bilderProSekunde = 0;
};

// The median of each figure on its own.
Messung median(std::vector<Messung> werte) {
  auto mitte = [&](auto feld) {
    std::vector<double> v;
    for (const auto& w : werte) v.push_back(w.*feld);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return {mitte(&Messung::cpuMsProBild), mitte(&Messung::bilderProSekunde)};
}

// The median of the turns' ratios: each compares two measurements taken moments apart.
double verhaeltnis(const std::vector<Messung>& referenz, const std::vector<Messung>& unsere) {
  std::vector<double> v;
  for (std::size_t i = 0; i < unsere.size(); ++i) v.push_back(referenz[i].cpuMsProBild / unsere[i].cpuMsProBild);
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// ffmpeg's cost per frame: two runs, with `bilder` more frames in the second, so that start-up (probing,
// encoder set-up) falls out.
std::optional<Messung> ffmpegMessen(const std::string& anzeige, const std::vector<std::string>& kodierung) {
  auto lauf = [&](int anzahl) -> std::optional<std::pair<double, double>> {
    std::vector<std::string> argumente = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-f", "x11grab",
                                          "-framerate", std::to_string(fps), "-video_size",
                                          std::to_string(breite) + "x" + std::to_string(hoehe), "-i", anzeige + "+0,0",
                                          "-frames:v", std::to_string(anzahl),
                                          // x11grab stamps a late grab with the time of the one before;
                                          // the encoders refuse such frames unless ffmpeg evens them out.
                                          "-fps_mode", "cfr"};
    argumente.insert(argumente.end(), kodierung.begin(), kodierung.end());
    argumente.insert(argumente.end(), {"-f", "null", "-"});
    const auto anfang = Zeit::now();
    const pid_t pid = starten(argumente);
    if (pid < 0) return std::nullopt;
    int status = 0;
    rusage r{};
    if (wait4(pid, &status, 0, &r) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return std::pair{sekunden(r.ru_utime) + sekunden(r.ru_stime), dauer(anfang, Zeit::now())};
  };
  const auto kurz = lauf(30);
  const auto lang = lauf(30 + bilder);
  if (!kurz || !lang) return std::nullopt;
  return Messung{(lang->first - kurz->first) * 1000.0 / bilder, bilder / (lang->second - kurz->second)};
}

// Our capture as the send loop drives it: each round takes the newest frame, if any, and sleeps for the
// rest of 1/fps. In video mode the round encodes it as the send loop does.
struct Lauf {
  int genommen = 0;
  int ueberholt = 0;
  double cpu = 0;
  double wand = 0;
};

Lauf unsereAufnahme(const Bildschirm& bildschirm, bool video, int anzahl, std::chrono::seconds hoechstens) {
  Aufnahme aufnahme;
  aufnahme.guete = 0.7;
  Lauf lauf;
  if (!aufnahme.starten(bildschirm, 1920, fps, video)) return lauf;
  std::unique_ptr<VideoKodierer> kodierer;
  bool erstes = true;
  double cpuAnfang = 0;
  auto anfang = Zeit::now();
  const auto runde = std::chrono::duration_cast<Zeit::duration>(std::chrono::duration<double>(1.0 / fps));
  while (true) {
    const auto rundenAnfang = Zeit::now();
    std::shared_ptr<const Bild> puffer;
    bool neu = false;
    int ueberholt = 0;
    {
      std::scoped_lock lock(aufnahme.sperre);
      if (aufnahme.neu) {
        aufnahme.neu = false;
        neu = true;
        puffer = aufnahme.puffer;
        ueberholt = std::exchange(aufnahme.ueberholt, 0);
      }
    }
    if (neu) {
      if (video && puffer) {
        if (!kodierer) kodierer = VideoKodierer::erstellen(puffer->breite / 2 * 2, puffer->hoehe / 2 * 2, bitrate, fps);
        if (kodierer) kodierer->kodieren(*puffer, erstes);
      }
      if (erstes) {
        // The start and the first frame are set-up; the measurement begins after them.
        erstes = false;
        cpuAnfang = prozessCpu();
        anfang = Zeit::now();
      } else {
        ++lauf.genommen;
        lauf.ueberholt += ueberholt;
      }
    }
    if (!erstes && (lauf.genommen + lauf.ueberholt >= anzahl || Zeit::now() - anfang >= hoechstens)) break;
    std::this_thread::sleep_until(rundenAnfang + runde);
  }
  lauf.cpu = prozessCpu() - cpuAnfang;
  lauf.wand = dauer(anfang, Zeit::now());
  return lauf;
}

int messen() {
  test::PrivatesXvfb xvfb(breite, hoehe);
  if (!xvfb.laeuft()) {
    std::fprintf(stderr, "Xvfb startet nicht\n");
    return 1;
  }
  Bildschirme::einsetzen(x11Bildschirme(xvfb.name()));
  Bildquelle::einsetzen(x11Bildquelle(xvfb.name()));
  const auto liste = Aufnahme::bildschirme();
  if (liste.empty()) return 1;
  const Bildschirm bildschirm = liste.front();

  const pid_t maler = starten({"/proc/self/exe", "--malen", xvfb.name()});
  if (maler < 0) return 1;
  std::this_thread::sleep_for(500ms);

  std::printf("Bildschirm %dx%d, %d fps, %d Runden zu %d Bildern, Inhalt: zufällige Rechtecke (60 Hz)\n", breite,
              hoehe, fps, runden, bilder);
  std::vector<Messung> jpeg, ffmpegJpeg, h264, ffmpegH264;
  for (int runde = 0; runde < runden; ++runde) {
    const Lauf j = unsereAufnahme(bildschirm, false, bilder, 60s);
    jpeg.push_back({j.cpu * 1000.0 / (j.genommen + j.ueberholt), (j.genommen + j.ueberholt) / j.wand});
    std::printf("unsere Aufnahme + JPEG: %.2f ms CPU je Bild, %.1f Bilder/s (%d genommen, %d überholt)\n",
                jpeg.back().cpuMsProBild, jpeg.back().bilderProSekunde, j.genommen, j.ueberholt);
    const auto f = ffmpegMessen(xvfb.name(), {"-pix_fmt", "yuvj420p", "-c:v", "mjpeg", "-q:v", "5"});
    if (!f) return 1;
    ffmpegJpeg.push_back(*f);
    std::printf("ffmpeg x11grab + MJPEG: %.2f ms CPU je Bild, %.1f Bilder/s\n", f->cpuMsProBild, f->bilderProSekunde);
  }
  for (int runde = 0; runde < runden; ++runde) {
    const Lauf h = unsereAufnahme(bildschirm, true, bilder, 60s);
    // Frames replaced in the slot were captured and converted but not encoded; their capture cost stays
    // in the CPU time, which is divided by the encoded frames only.
    h264.push_back({h.cpu * 1000.0 / h.genommen, h.genommen / h.wand});
    std::printf("unsere Aufnahme + NV12 + x264: %.2f ms CPU je Bild, %.1f Bilder/s (%d kodiert, %d überholt)\n",
                h264.back().cpuMsProBild, h264.back().bilderProSekunde, h.genommen, h.ueberholt);
    const auto f = ffmpegMessen(xvfb.name(), {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-tune",
                                              "zerolatency", "-b:v", "4M", "-maxrate", "6M", "-bufsize", "6M"});
    if (!f) return 1;
    ffmpegH264.push_back(*f);
    std::printf("ffmpeg x11grab + libx264 ultrafast zerolatency: %.2f ms CPU je Bild, %.1f Bilder/s\n",
                f->cpuMsProBild, f->bilderProSekunde);
  }

  kill(maler, SIGTERM);
  waitpid(maler, nullptr, 0);
  std::this_thread::sleep_for(300ms);
  const Lauf still = unsereAufnahme(bildschirm, false, 1'000'000, 10s);
  const double stillProzent = still.cpu / still.wand * 100.0;
  std::printf("Standbild, %d fps, %.1f s: %.3f s CPU (%.2f %% eines Kerns), %d Bilder geliefert\n", fps, still.wand,
              still.cpu, stillProzent, still.genommen);

  const Messung j = median(jpeg);
  const Messung fj = median(ffmpegJpeg);
  const Messung h = median(h264);
  const Messung fh = median(ffmpegH264);
  std::printf("RESULT jpeg_cpu_ms_pro_bild %.2f ms\n", j.cpuMsProBild);
  std::printf("RESULT jpeg_bilder_pro_s %.1f fps\n", j.bilderProSekunde);
  std::printf("RESULT ffmpeg_mjpeg_cpu_ms_pro_bild %.2f ms\n", fj.cpuMsProBild);
  std::printf("RESULT ffmpeg_mjpeg_bilder_pro_s %.1f fps\n", fj.bilderProSekunde);
  std::printf("RESULT h264_cpu_ms_pro_bild %.2f ms\n", h.cpuMsProBild);
  std::printf("RESULT h264_bilder_pro_s %.1f fps\n", h.bilderProSekunde);
  std::printf("RESULT ffmpeg_x264_cpu_ms_pro_bild %.2f ms\n", fh.cpuMsProBild);
  std::printf("RESULT ffmpeg_x264_bilder_pro_s %.1f fps\n", fh.bilderProSekunde);
  std::printf("RESULT jpeg_verhaeltnis %.2f ratio\n", verhaeltnis(ffmpegJpeg, jpeg));
  std::printf("RESULT h264_verhaeltnis %.2f ratio\n", verhaeltnis(ffmpegH264, h264));
  std::printf("RESULT standbild_cpu_prozent %.2f percent\n", stillProzent);
  return 0;
}

}  // namespace
}  // namespace vyn

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--malen") return vyn::malen(argv[2]);
  signal(SIGPIPE, SIG_IGN);
  return vyn::messen();
}
