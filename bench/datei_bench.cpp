// Throughput of the host session's file transfers beside raw loopback TCP, in one run: a 1 GiB file
// from the host to a helper ("hin") and from a helper to the host ("her"), each through an encrypted
// connection over loopback TCP after a real key exchange, with the real session's operations on the
// host side (its sender thread reads the file in 256 KiB chunks under the connection's back-pressure;
// its receive path writes every chunk straight from the received buffer). The helper's end reads and
// writes its files the same way. The reference is the same number of bytes through a plain loopback
// socket pair, memory to memory. Each figure is the median of five rounds taken in turn, because a
// shared machine's speed wanders.
//
// For the reading of the figures the program also measures the pieces the way is made of, each alone on
// one core (sealing, opening, reading and writing a file through the page cache, copying memory), the
// encrypted connection alone with chunks from memory, and the CPU time per GiB of every thread taking
// part in a transfer.
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "basis/krypto.h"
#include "basis/siegel.h"
#include "datei_gegenstelle.h"
#include "dienst/sitzung.h"
#include "plattform/dateigriff.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/pfade.h"
#include "plattform/test/test_eingabe.h"
#include "plattform/vorgaben.h"
#include "messen.h"

namespace vyn {
namespace {

using namespace bench;

using Uhrzeit = std::chrono::steady_clock;
using namespace std::chrono_literals;
using Art = NachrichtenArt;
namespace fs = std::filesystem;

constexpr std::size_t stueckGroesse = 262'144;
constexpr std::size_t gesamt = std::size_t{1} << 30;
constexpr int runden = 5;

// Samples the CPU time of every thread of this process every 20 ms and keeps each thread's last value,
// so threads that end during a transfer (the host's sender of one file) are counted too.
class Faeden {
 public:
  Faeden() {
    faden_ = std::thread([this] {
      std::unique_lock lock(sperre_);
      while (!ende_) {
        lock.unlock();
        abtasten();
        lock.lock();
        wecker_.wait_for(lock, 20ms, [this] { return ende_; });
      }
    });
  }
  ~Faeden() {
    {
      std::scoped_lock lock(sperre_);
      ende_ = true;
    }
    wecker_.notify_all();
    faden_.join();
  }
  // CPU seconds per thread name since `start`.
  std::map<std::string, double> seit(const std::map<std::string, double>& start) {
    abtasten();
    std::scoped_lock lock(sperre_);
    std::map<std::string, double> summe;
    for (const auto& [tid, wert] : werte_) summe[wert.first] += wert.second;
    for (auto& [name, sekunden] : summe) {
      const auto s = start.find(name);
      if (s != start.end()) sekunden -= s->second;
    }
    return summe;
  }
  std::map<std::string, double> jetzt() { return seit({}); }

 private:
  void abtasten() {
    const long takt = ::sysconf(_SC_CLK_TCK);
    DIR* ordner = ::opendir("/proc/self/task");
    if (!ordner) return;
    std::vector<std::pair<std::string, std::pair<std::string, double>>> gelesen;
    while (auto* eintrag = ::readdir(ordner)) {
      if (eintrag->d_name[0] == '.') continue;
      std::ifstream datei(std::string("/proc/self/task/") + eintrag->d_name + "/stat");
      std::string zeile;
      std::getline(datei, zeile);
      const auto auf = zeile.find('(');
      const auto zu = zeile.rfind(')');
      if (auf == std::string::npos || zu == std::string::npos) continue;
      std::istringstream felder(zeile.substr(zu + 2));
      std::string feld;
      for (int i = 0; i < 11; ++i) felder >> feld;
      long nutzer = 0, system = 0;
      felder >> nutzer >> system;
      gelesen.push_back({eintrag->d_name,
                         {zeile.substr(auf + 1, zu - auf - 1), static_cast<double>(nutzer + system) / static_cast<double>(takt)}});
    }
    ::closedir(ordner);
    std::scoped_lock lock(sperre_);
    for (auto& [tid, wert] : gelesen) werte_[tid] = wert;
  }

  std::mutex sperre_;
  std::condition_variable wecker_;
  bool ende_ = false;
  std::map<std::string, std::pair<std::string, double>> werte_;
  std::thread faden_;
};

// The host service as far as the transfers reach it: waits for a row's end.
struct Besitzer final : SitzungsBesitzer {
  void helferSprechen(bool) override {}
  void hilfefensterBefehl(Hilfefenster) override {}
  void chatEmpfangen(std::string) override {}
  void schwarzbildErkannt() override {}
  void uebertragung(Uebertragung) override {}
  void fortschritt(std::string id, std::int64_t, std::optional<std::string> zustand) override {
    if (!zustand) return;
    std::scoped_lock lock(sperre);
    enden[id] = *zustand;
    neu.notify_all();
  }
  bool warte(const std::string& id, const std::string& zustand) {
    std::unique_lock lock(sperre);
    return neu.wait_for(lock, 300s, [&] { return enden.contains(id) && enden[id] == zustand; });
  }
  std::mutex sperre;
  std::condition_variable neu;
  std::map<std::string, std::string> enden;
};

struct Messung {
  double mbs = 0;
  std::map<std::string, double> cpu;
};

// One transfer with the real session on the host's end of a fresh encrypted pair.
Messung sitzungMessen(bool hin, const fs::path& quelle, std::size_t helferStueck, Faeden& faeden) {
  auto paar = test::verschluesseltesPaar();
  if (!paar) return {};
  auto besitzer = std::make_shared<Besitzer>();
  Sitzung::Teile teile;
  teile.eingabe = std::make_unique<Eingabe>(std::make_shared<AufzeichnenderEingeber>(),
                                            std::make_shared<TestZeigerWache>(), Ablage<Bildschirme>::teilen());
  auto sitzung = Sitzung::erstellen(paar->host, "Bank", besitzer, std::move(teile));
  const auto helferOrdner = quelle.parent_path() / "helfer";
  auto helfer = std::make_unique<test::DateiGegenstelle>(paar->helfer, helferOrdner);
  // The session's receive loop, as its receive thread runs it.
  std::thread empfang([&] {
    ::pthread_setname_np(::pthread_self(), "host.empfang");
    while (auto n = paar->host->lesen()) sitzung->verarbeiten(*n);
  });

  Messung messung;
  const auto vorher = faeden.jetzt();
  const double hauptVorher = cpuSekunden();
  const auto anfang = Uhrzeit::now();
  bool gut = false;
  if (hin) {
    sitzung->dateiSenden(quelle.string());
    gut = helfer->warte(
        [&] {
          const auto e = helfer->empfangen(1);
          return e && e->stand == test::DateiGegenstelle::Stand::fertig;
        },
        300s);
  } else {
    gut = helfer->senden(quelle, 4711, helferStueck) && besitzer->warte("ein-4711", "fertig");
  }
  const auto dauer = Uhrzeit::now() - anfang;
  messung.cpu = faeden.seit(vorher);
  if (!hin) messung.cpu["helfer.senden"] = cpuSekunden() - hauptVorher;
  if (gut) messung.mbs = mbProSekunde(gesamt, dauer);

  helfer->verbindung()->senden(Art::sitzungEnde);
  paar->host->schliessen();
  empfang.join();
  helfer.reset();
  sitzung->abbauen();
  sitzung.reset();
  std::error_code fehler;
  fs::remove_all(helferOrdner, fehler);
  fs::remove_all(Pfade::gemeinsam().downloads() / "VYN Remote", fehler);
  // Both connections' sender threads let go before the next round counts its own.
  std::weak_ptr<Verbindung> a = paar->host, b = paar->helfer;
  paar.reset();
  while (!a.expired() || !b.expired()) std::this_thread::sleep_for(1ms);
  // The file system finishes the deletions (a mount with online discard trims a whole gigabyte) and any
  // write-back now, not during the next measurement.
  ::sync();
  if (!gut) std::fprintf(stderr, "%s: transfer failed\n", hin ? "hin" : "her");
  return messung;
}

// The encrypted connection alone: 256 KiB chunks from memory, read on this thread.
double verbindungMessen() {
  auto paar = test::verschluesseltesPaar();
  if (!paar) return 0;
  const Bytes muster = Krypto::zufall(4 + stueckGroesse);
  const auto anfang = Uhrzeit::now();
  // Each chunk in a buffer the connection kept, each one taken given back, as the program's file
  // senders and receive loops do.
  std::thread erzeuger([&] {
    for (std::size_t i = 0; i < gesamt / stueckGroesse; ++i) {
      auto stueck = paar->host->puffer();
      stueck.assign(muster.begin(), muster.end());
      if (!paar->host->senden(Art::dateiStueck, std::move(stueck))) return;
    }
  });
  std::size_t erhalten = 0;
  while (erhalten < gesamt) {
    auto n = paar->helfer->lesen(30s);
    if (!n) break;
    erhalten += n->inhalt.size() - 4;
    paar->helfer->pufferZurueck(std::move(n->inhalt));
  }
  const auto dauer = Uhrzeit::now() - anfang;
  erzeuger.join();
  paar->host->schliessen();
  paar->helfer->schliessen();
  std::weak_ptr<Verbindung> a = paar->host, b = paar->helfer;
  paar.reset();
  while (!a.expired() || !b.expired()) std::this_thread::sleep_for(1ms);
  return erhalten == gesamt ? mbProSekunde(gesamt, dauer) : 0;
}

// The reference: the same bytes through a plain loopback TCP socket pair with no-delay.
double rohMessen() {
  auto paar = bench::TcpPaar::oeffnen();
  const Bytes muster = Krypto::zufall(stueckGroesse);
  const auto e = paar ? paar->uebertragen(muster, gesamt / stueckGroesse) : std::nullopt;
  return e ? e->mbs : 0;
}

// The pieces alone, on this thread: MB/s of sealing, opening, reading and writing the file through the
// page cache in 256 KiB chunks, and copying 256 KiB in memory.
struct Teile {
  double versiegeln = 0, oeffnen = 0, lesen = 0, schreiben = 0, kopieren = 0;
};

Teile teileMessen(const fs::path& quelle) {
  Teile t;
  Schluessel schluessel{};
  schluessel.fill(7);
  Siegel siegel(schluessel);
  const Bytes muster = Krypto::zufall(4 + stueckGroesse);
  const std::uint8_t art = 53;
  constexpr std::size_t n = 512;
  Bytes rahmen(1 + muster.size() + Siegel::tagLaenge);
  auto anfang = Uhrzeit::now();
  for (std::size_t i = 0; i < n; ++i) {
    gelungen(siegel.versiegeln(Siegel::nonce(i), {BytesSicht(&art, 1), muster}, rahmen), "sealing");
  }
  t.versiegeln = mbProSekunde(n * stueckGroesse, Uhrzeit::now() - anfang);
  Siegel oeffner(schluessel);
  std::vector<Bytes> versiegelt(16, Bytes(rahmen.size()));
  for (std::size_t i = 0; i < versiegelt.size(); ++i) {
    gelungen(siegel.versiegeln(Siegel::nonce(i), {BytesSicht(&art, 1), muster}, versiegelt[i]), "sealing");
  }
  anfang = Uhrzeit::now();
  for (std::size_t i = 0; i < n; ++i) {
    auto kopie = versiegelt[i % versiegelt.size()];
    gelungen(oeffner.oeffnen(Siegel::nonce(i % versiegelt.size()), kopie), "opening");
  }
  // The copy needed to open the same frames again is taken off below, where copying is measured.
  const auto oeffnenMitKopie = Uhrzeit::now() - anfang;

  Bytes puffer(stueckGroesse);
  anfang = Uhrzeit::now();
  for (std::size_t i = 0; i < n; ++i) std::memcpy(puffer.data(), muster.data() + (i & 3), stueckGroesse);
  const auto kopieren = Uhrzeit::now() - anfang;
  t.kopieren = mbProSekunde(n * stueckGroesse, kopieren);
  t.oeffnen = mbProSekunde(n * stueckGroesse, oeffnenMitKopie - kopieren);

  auto griff = Dateigriff::oeffnen(quelle);
  anfang = Uhrzeit::now();
  std::size_t gelesen = 0;
  while (griff) {
    const auto m = griff->lesen(puffer);
    if (!m || *m == 0) break;
    gelesen += *m;
  }
  t.lesen = mbProSekunde(gelesen, Uhrzeit::now() - anfang);

  const auto ziel = quelle.parent_path() / "schreibprobe";
  Dateigriff schreiber;
  std::error_code fehler;
  fs::remove(ziel, fehler);
  if (Dateigriff::anlegen(ziel, schreiber) == Dateigriff::Anlage::neu) {
    anfang = Uhrzeit::now();
    for (std::size_t i = 0; i < gesamt / stueckGroesse; ++i) gelungen(schreiber.schreiben(puffer), "writing");
    gelungen(schreiber.schliessen(), "closing");
    t.schreiben = mbProSekunde(gesamt, Uhrzeit::now() - anfang);
  }
  fs::remove(ziel, fehler);
  return t;
}

// CPU seconds per GiB by thread, medians over the rounds, for the threads that did real work.
void cpuZeilen(const char* name, const std::vector<Messung>& messungen) {
  std::vector<std::map<std::string, double>> runden;
  for (const auto& m : messungen) runden.push_back(m.cpu);
  cpuMedianeDrucken(name, runden);
}

}  // namespace
}  // namespace vyn

int main() {
  using namespace vyn;
  std::signal(SIGPIPE, SIG_IGN);
  Netzzugang::einsetzen(linuxNetzzugang());
  Vorgaben::einsetzen(speicherVorgaben());
  std::string vorlage = (fs::temp_directory_path() / "vyn-datei-bench-XXXXXX").string();
  if (!::mkdtemp(vorlage.data())) return 2;
  const fs::path wurzel = vorlage;
  Pfade::einsetzen(pfadeUnter(wurzel));
  Bildschirme::einsetzen(festeBildschirme({{1, 0, 0, 1280, 800, true, "A"}}));
  const auto quelle = wurzel / "quelle" / "gigabyte.bin";
  fs::create_directories(quelle.parent_path());
  if (!test::musterDatei(quelle, gesamt, 42)) return 2;
  ::sync();

  Faeden faeden;
  std::vector<double> roh, verbindung;
  std::vector<Messung> hin, her, her32;
  for (int runde = 1; runde <= runden; ++runde) {
    roh.push_back(rohMessen());
    verbindung.push_back(verbindungMessen());
    hin.push_back(sitzungMessen(true, quelle, stueckGroesse, faeden));
    her.push_back(sitzungMessen(false, quelle, stueckGroesse, faeden));
    her32.push_back(sitzungMessen(false, quelle, 32'768, faeden));
    std::printf("runde %d: tcp roh %.0f MB/s, verbindung allein %.0f MB/s, datei hin %.0f MB/s, datei her %.0f MB/s "
                "(Helfer-Stuecke 32 KiB: %.0f MB/s)\n",
                runde, roh.back(), verbindung.back(), hin.back().mbs, her.back().mbs, her32.back().mbs);
    std::fflush(stdout);
  }
  const auto t = teileMessen(quelle);
  std::printf("ein Kern je 256 KiB: versiegeln %.0f MB/s, oeffnen %.0f MB/s, Datei lesen %.0f MB/s, Datei schreiben "
              "%.0f MB/s, kopieren %.0f MB/s\n",
              t.versiegeln, t.oeffnen, t.lesen, t.schreiben, t.kopieren);
  cpuZeilen("datei hin", hin);
  cpuZeilen("datei her", her);
  cpuZeilen("datei her (32 KiB)", her32);

  const auto rate = [](const std::vector<Messung>& m) {
    std::vector<double> werte;
    for (const auto& x : m) werte.push_back(x.mbs);
    return median(werte);
  };
  const double r = median(roh);
  const double v = median(verbindung);
  const double h = rate(hin);
  const double z = rate(her);
  std::error_code fehler;
  fs::remove_all(wurzel, fehler);
  std::printf("RESULT tcp_roh %.0f MB/s\n", r);
  std::printf("RESULT verbindung_allein %.0f MB/s\n", v);
  std::printf("RESULT datei_hin %.0f MB/s\n", h);
  std::printf("RESULT datei_her %.0f MB/s\n", z);
  std::printf("RESULT datei_her_32k %.0f MB/s\n", rate(her32));
  std::printf("RESULT datei_verhaeltnis_hin %.3f ratio\n", r > 0 ? h / r : 0.0);
  std::printf("RESULT datei_verhaeltnis_her %.3f ratio\n", r > 0 ? z / r : 0.0);
  return r > 0 && h > 0 && z > 0 ? 0 : 1;
}
