#include "dekodier_vergleich.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "helfer/bildfach.h"
#include "helfer/video_dekodierer.h"
#include "messen.h"

extern char** environ;

namespace vyn::bench {

namespace {

double sekunden(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

bool annexBSchreiben(const std::filesystem::path& datei, const std::vector<Bytes>& pakete, std::size_t anzahl) {
  std::ofstream aus(datei, std::ios::binary | std::ios::trunc);
  for (std::size_t i = 0; i < anzahl && i < pakete.size(); ++i) {
    const auto& p = pakete[i];
    if (p.size() <= VideoDekodierer::kopfLaenge) continue;
    aus.write(reinterpret_cast<const char*>(p.data() + VideoDekodierer::kopfLaenge),
              static_cast<std::streamsize>(p.size() - VideoDekodierer::kopfLaenge));
  }
  return static_cast<bool>(aus);
}

// ffmpeg's CPU seconds for decoding the file on one thread.
std::optional<double> ffmpegCpu(const std::filesystem::path& datei) {
  const std::string pfad = datei.string();
  std::vector<std::string> argumente = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-threads", "1",
                                        "-f", "h264", "-i", pfad, "-f", "null", "-"};
  std::vector<char*> argv;
  for (auto& a : argumente) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
  int status = 0;
  rusage r{};
  if (wait4(pid, &status, 0, &r) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return sekunden(r.ru_utime) + sekunden(r.ru_stime);
}

// Our CPU seconds for all packets; with `liefern` each picture also becomes the pixels the viewer's
// window paints, published in a picture slot, as the viewer does.
std::optional<double> unsereCpu(const std::vector<Bytes>& pakete, bool liefern) {
  VideoDekodierer dekodierer;
  auto fach = Bildfach::erstellen([] { return true; });
  const double anfang = cpuSekunden();
  for (const auto& p : pakete) {
    if (dekodierer.dekodieren(p) != VideoDekodierer::Ergebnis::bild) return std::nullopt;
    if (!liefern) continue;
    auto raster = std::make_shared<Rasterbild>();
    if (!dekodierer.raster(*raster)) return std::nullopt;
    fach->veroeffentlichen(Fernbild::ausRaster(std::move(raster)), Bildfach::Herkunft::video);
  }
  return cpuSekunden() - anfang;
}

}  // namespace

std::optional<DekodierVergleich> dekodierVergleich(const std::vector<Bytes>& pakete, int runden) {
  // ffmpeg's start (probing, set-up) falls out as the difference to a run over the first few frames.
  constexpr std::size_t vorlauf = 10;
  if (pakete.size() <= vorlauf) return std::nullopt;
  const auto ordner = std::filesystem::temp_directory_path() / ("vyn-dekodier-" + std::to_string(::getpid()));
  std::filesystem::create_directories(ordner);
  const auto lang = ordner / "strom.h264";
  const auto kurz = ordner / "anfang.h264";
  std::optional<DekodierVergleich> ergebnis;
  if (annexBSchreiben(lang, pakete, pakete.size()) && annexBSchreiben(kurz, pakete, vorlauf)) {
    const double n = static_cast<double>(pakete.size() - vorlauf);
    const double alle = static_cast<double>(pakete.size());
    std::vector<double> ffmpeg, dekodieren, liefern, dv, lv;
    bool gut = true;
    for (int r = 0; r < runden && gut; ++r) {
      const auto fl = ffmpegCpu(lang);
      const auto fk = ffmpegCpu(kurz);
      const auto d = unsereCpu(pakete, false);
      const auto l = unsereCpu(pakete, true);
      gut = fl && fk && d && l;
      if (!gut) break;
      const double f = (*fl - *fk) / n * 1000.0;
      ffmpeg.push_back(f);
      dekodieren.push_back(*d / alle * 1000.0);
      liefern.push_back(*l / alle * 1000.0);
      dv.push_back(f / dekodieren.back());
      lv.push_back(f / liefern.back());
    }
    if (gut) {
      ergebnis = DekodierVergleich{static_cast<int>(pakete.size()), median(ffmpeg), median(dekodieren),
                                   median(liefern), median(dv), median(lv)};
    }
  }
  std::error_code fehler;
  std::filesystem::remove_all(ordner, fehler);
  return ergebnis;
}

}  // namespace vyn::bench
