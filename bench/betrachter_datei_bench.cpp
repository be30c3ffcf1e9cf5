// Files through the viewer, end to end: the real host service in a program of its own on a private
// display, the real viewer window and page on a second one, connected through the real connect flow
// (the two-display harness of the viewer benchmarks). 1 GiB each way: "hin", from the viewer to the
// host, with the window's file sender as the page's send button starts it after the file panel; "her",
// from the host to the viewer, with the page's command "holen". Each is timed on the monotonic clock
// from the command until the last byte is in the receiver's file (both receivers write each piece as
// it comes), and the transfer's "fertig" is checked afterwards. The reference is 1 GiB through raw
// loopback TCP in the same run, memory to memory. Three rounds taken in turn; the medians count.
//
// For where the time goes it prints the CPU seconds per GiB of the viewer's threads, of the host
// program and of WebKit's web process.
//
// Run: build/bench/betrachter_datei_bench  (needs Xvfb and about 3 GiB free in the temporary folder;
// about a minute)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "basis/krypto.h"
#include "datei_gegenstelle.h"
#include "glib_warten.h"
#include "messen.h"
#include "ordner.h"
#include "plattform/linux/web_ansicht_webkit.h"
#include "plattform/linux/x11.h"
#include "seite_lesen.h"
#include "x11_hilfen.h"
#include "zwei_anzeigen.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using Stoppuhr = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::size_t gib = std::size_t{1} << 30;
constexpr std::size_t tcpStueck = 262'144;
constexpr int runden = 3;

std::uintmax_t groesse(const fs::path& datei) {
  std::error_code fehler;
  const auto g = fs::file_size(datei, fehler);
  return fehler ? 0 : g;
}

// What one transfer took, and the CPU it cost: this process's threads by name, the host program, the
// web process.
struct Messung {
  double mbs = 0;
  std::map<std::string, double> cpu;
};

class Kosten final {
 public:
  Kosten() : faeden_(bench::fadenCpu()), host_(summe("vyn-test-gastgeber")), web_(summe("WebKitWebProcess")) {}

  std::map<std::string, double> seither() const {
    auto jetzt = bench::fadenCpu();
    for (auto& [name, sekunden] : jetzt) {
      if (const auto vorher = faeden_.find(name); vorher != faeden_.end()) sekunden -= vorher->second;
    }
    jetzt["(Host-Programm)"] = summe("vyn-test-gastgeber") - host_;
    jetzt["(WebKit-Webprozess)"] = summe("WebKitWebProcess") - web_;
    return jetzt;
  }

 private:
  static double summe(const std::string& name) {
    double s = 0;
    for (const auto pid : bench::kinder(name)) s += bench::prozessCpu(pid);
    return s;
  }
  std::map<std::string, double> faeden_;
  double host_;
  double web_;
};

// Runs the viewer's main loop until `ziel` holds the whole GiB; the transfer's measurement, or nothing
// when it did not come within the limit.
std::optional<Messung> bisVoll(const fs::path& ziel, Stoppuhr::time_point anfang, const Kosten& kosten) {
  if (!test::laufenBis([&] { return groesse(ziel) >= gib; }, 300s)) return std::nullopt;
  const auto dauer = Stoppuhr::now() - anfang;
  return Messung{bench::mbProSekunde(gib, dauer), kosten.seither()};
}

void cpuZeile(const char* richtung, const std::vector<Messung>& messungen) {
  std::vector<std::map<std::string, double>> runden;
  for (const auto& m : messungen) runden.push_back(m.cpu);
  bench::cpuMedianeDrucken(richtung, runden);
}

double rate(const std::vector<Messung>& messungen) {
  std::vector<double> werte;
  for (const auto& m : messungen) werte.push_back(m.mbs);
  return bench::median(werte);
}

int laufen() {
  const auto ordner = bench::privateOrdner("vyn-betrachter-datei-bench");
  bench::gelungen(ordner.has_value(), "the private folder");
  auto* anzeige = test::betrachteranzeige(1280, 900);
  bench::gelungen(anzeige != nullptr, "the viewer's display");

  std::vector<double> tcp;
  std::vector<Messung> hin;
  std::vector<Messung> her;
  {
    test::FernerHost host({});
    bench::gelungen(host.laeuft(), "the host");
    {
      // A black screen would count at the host as a capture without permission.
      auto d = x11::oeffnen(host.anzeige());
      bench::gelungen(static_cast<bool>(d), "the host's display");
      test::rechteckFuellen(d.get(), 0, 0, host.optionen().breite, host.optionen().hoehe, 0x3060a0);
    }
    const auto hinQuelle = *ordner / "Quelle" / "hin.bin";
    const auto hinZiel = host.ordner() / "Downloads" / "VYN Remote" / "hin.bin";
    const auto herQuelle = host.ordner() / "Dokumente" / "her.bin";
    const auto herZiel = *ordner / "Empfang" / "her.bin";
    fs::create_directories(hinQuelle.parent_path());
    fs::create_directories(herQuelle.parent_path());
    bench::gelungen(test::musterDatei(hinQuelle, gib, 1) && test::musterDatei(herQuelle, gib, 2), "the files");

    test::Betrachterumgebung umgebung(VYN_QUELL_UI);
    Daten daten;
    daten.setzen("sitzung", nullptr);
    daten.setzen("dateiOrdner", herZiel.parent_path().string());
    auto verbunden = umgebung.oeffnen(webkitAnsichten(anzeige->anwendung), daten, host);
    bench::gelungen(verbunden.fenster != nullptr, "connecting");
    auto& f = *verbunden.fenster;
    bench::gelungen(test::zeigt(f, "document.getElementById('name').textContent", "Gegenstelle", 30s), "the page");

    const Bytes muster = Krypto::zufall(tcpStueck);
    for (int runde = 1; runde <= runden; ++runde) {
      // What the previous round wrote is on the disk before this one counts.
      ::sync();
      auto paar = bench::TcpPaar::oeffnen();
      bench::gelungen(paar.has_value(), "raw loopback TCP");
      const auto roh = paar->uebertragen(muster, gib / tcpStueck);
      bench::gelungen(roh.has_value(), "raw loopback TCP");
      tcp.push_back(roh.value_or(bench::TcpPaar::Ergebnis{}).mbs);

      {
        const Kosten kosten;
        const auto anfang = Stoppuhr::now();
        f.imHintergrundSenden({hinQuelle.string()}, std::nullopt, false);
        auto m = bisVoll(hinZiel, anfang, kosten);
        bench::gelungen(m.has_value(), "viewer to host");
        hin.push_back(std::move(*m));
        bench::gelungen(test::laufenBis([&] {
          return host.protokoll().find("Datei empfangen: " + hinZiel.string()) != std::string::npos;
        }, 60s), "the host's end of the file");
      }
      {
        const Kosten kosten;
        const auto anfang = Stoppuhr::now();
        f.web().skriptAusfuehren("window.vynSitzung.senden('holen', {pfad: " + json(herQuelle.string()).dump() + "})");
        auto m = bisVoll(herZiel, anfang, kosten);
        bench::gelungen(m.has_value(), "host to viewer");
        her.push_back(std::move(*m));
        bench::gelungen(test::zeigt(f, "document.querySelector('#transfers li.transfer').getAttribute('data-zustand')",
                                    "fertig", 60s), "the viewer's end of the file");
      }
      std::printf("Runde %d: TCP roh %.0f MB/s, hin (Betrachter zum Host) %.0f MB/s, her (Host zum Betrachter) %.0f MB/s\n",
                  runde, tcp.back(), hin.back().mbs, her.back().mbs);
      std::fflush(stdout);
      std::error_code fehler;
      fs::remove(hinZiel, fehler);
      fs::remove(herZiel, fehler);
    }
    cpuZeile("hin", hin);
    cpuZeile("her", her);
  }
  std::error_code fehler;
  fs::remove_all(*ordner, fehler);

  const double r = bench::median(tcp);
  const double h = rate(hin);
  const double z = rate(her);
  bench::ergebnisseDrucken({
      {"tcp_roh", r, "MB/s", 0},
      {"betrachter_datei_hin", h, "MB/s", 0},
      {"betrachter_datei_her", z, "MB/s", 0},
      {"betrachter_datei_verhaeltnis_hin", r > 0 ? h / r : 0.0, "ratio"},
      {"betrachter_datei_verhaeltnis_her", r > 0 ? z / r : 0.0, "ratio"},
  });
  return 0;
}

}  // namespace
}  // namespace vyn

int main() { return vyn::laufen(); }
