// Throughput of the encrypted peer connection beside raw loopback TCP, in one run: 1 GiB of file chunks
// (type 53, 256 KiB each, as file transfers send them) through an encrypted `Verbindung` over loopback
// TCP, and the same bytes through a plain loopback TCP socket pair. Each is measured five times in turn
// and the medians count, because a shared machine's speed wanders. For the reading of the figures it
// also measures the plain connection, the CPU time per GiB of the writing and the reading thread of
// each, and the sealing and opening alone on one core.
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "basis/kanal.h"
#include "basis/krypto.h"
#include "basis/verbindung.h"
#include "plattform/linux/linux_dienste.h"

namespace vyn {
namespace {

using Uhrzeit = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t stueckGroesse = 262'144;
constexpr std::size_t gesamt = std::size_t{1} << 30;
constexpr std::size_t stueckZahl = gesamt / stueckGroesse;

// One transfer: its rate and the CPU seconds per GiB of the thread that wrote to the socket and of the
// thread that read from it.
struct Messung {
  double mbs = 0;
  double schreiber = 0;
  double leser = 0;
};

double cpuSekunden() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The CPU seconds of this process's threads called `name`, from /proc (the sender thread is not ours
// to instrument).
double cpuSekundenVon(const std::string& name) {
  double summe = 0;
  const long takt = ::sysconf(_SC_CLK_TCK);
  DIR* ordner = ::opendir("/proc/self/task");
  if (!ordner) return 0;
  while (auto* eintrag = ::readdir(ordner)) {
    if (eintrag->d_name[0] == '.') continue;
    std::ifstream datei(std::string("/proc/self/task/") + eintrag->d_name + "/stat");
    std::string zeile;
    std::getline(datei, zeile);
    const auto auf = zeile.find('(');
    const auto zu = zeile.rfind(')');
    if (auf == std::string::npos || zu == std::string::npos || zeile.substr(auf + 1, zu - auf - 1) != name) continue;
    std::istringstream felder(zeile.substr(zu + 2));
    std::string feld;
    for (int i = 0; i < 11; ++i) felder >> feld;
    long nutzer = 0, system = 0;
    felder >> nutzer >> system;
    summe += static_cast<double>(nutzer + system) / static_cast<double>(takt);
  }
  ::closedir(ordner);
  return summe;
}

double mbProSekunde(std::size_t bytes, Uhrzeit::duration dauer) {
  return static_cast<double>(bytes) / std::chrono::duration<double>(dauer).count() / 1e6;
}

Bytes vorlage() {
  Bytes daten = Krypto::zufall(stueckGroesse);
  return daten;
}

Schluessel zufallsSchluessel() {
  Schluessel s{};
  const auto z = Krypto::zufall(s.size());
  std::copy(z.begin(), z.end(), s.begin());
  return s;
}

// The connection: a producer thread queues the chunks, this thread reads them on the other side.
Messung verbindungMessen(bool verschluesselt) {
  auto lauscher = Netzzugang::gemeinsam().lauschen("127.0.0.1", 0);
  auto kanal = Kanal::tcp("127.0.0.1", lauscher->port());
  if (!kanal->starten(10s)) return {};
  auto angenommen = std::make_unique<Kanal>(lauscher->annehmen(Uhr::gemeinsam().jetzt() + 10s));
  auto sender = Verbindung::erstellen(std::move(kanal), false);
  auto empfaenger = Verbindung::erstellen(std::move(angenommen), false);
  if (verschluesselt) {
    const auto hin = zufallsSchluessel();
    const auto zurueck = zufallsSchluessel();
    sender->verschluesseln(hin, zurueck);
    empfaenger->verschluesseln(zurueck, hin);
  }
  const Bytes muster = vorlage();

  const auto senderVorher = cpuSekundenVon("vyn.senden");
  const auto leserVorher = cpuSekunden();
  const auto anfang = Uhrzeit::now();
  std::thread erzeuger([&] {
    for (std::size_t i = 0; i < stueckZahl; ++i) {
      if (!sender->senden(NachrichtenArt::dateiStueck, muster)) return;
    }
  });
  std::size_t erhalten = 0;
  bool gut = true;
  while (erhalten < gesamt) {
    auto nachricht = empfaenger->lesen(30s);
    if (!nachricht || nachricht->art != NachrichtenArt::dateiStueck || nachricht->inhalt.size() != stueckGroesse) {
      gut = false;
      break;
    }
    erhalten += nachricht->inhalt.size();
  }
  const auto dauer = Uhrzeit::now() - anfang;
  Messung messung{mbProSekunde(gesamt, dauer), cpuSekundenVon("vyn.senden") - senderVorher, cpuSekunden() - leserVorher};
  erzeuger.join();
  sender->schliessen();
  empfaenger->schliessen();
  // The sender thread ends on its own once the channel is closed; the next round counts only its own.
  std::weak_ptr<Verbindung> schwach = sender;
  sender.reset();
  while (!schwach.expired()) std::this_thread::sleep_for(1ms);
  if (!gut) {
    std::fprintf(stderr, "verbindung: transfer broke off after %zu bytes\n", erhalten);
    return {};
  }
  return messung;
}

// The reference: the same chunks written and read on a plain loopback TCP socket pair with no-delay.
Messung rohMessen() {
  const int lauscher = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t laenge = sizeof adresse;
  ::bind(lauscher, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse);
  ::listen(lauscher, 1);
  ::getsockname(lauscher, reinterpret_cast<sockaddr*>(&adresse), &laenge);
  const int aus = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(aus, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) return {};
  const int ein = ::accept4(lauscher, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(lauscher);
  int an = 1;
  ::setsockopt(aus, IPPROTO_TCP, TCP_NODELAY, &an, sizeof an);
  ::setsockopt(ein, IPPROTO_TCP, TCP_NODELAY, &an, sizeof an);
  const Bytes muster = vorlage();

  double schreiber = 0;
  const auto leserVorher = cpuSekunden();
  const auto anfang = Uhrzeit::now();
  std::thread erzeuger([&] {
    const auto vorher = cpuSekunden();
    for (std::size_t i = 0; i < stueckZahl; ++i) {
      std::size_t gesendet = 0;
      while (gesendet < muster.size()) {
        const auto n = ::send(aus, muster.data() + gesendet, muster.size() - gesendet, MSG_NOSIGNAL);
        if (n <= 0) return;
        gesendet += static_cast<std::size_t>(n);
      }
    }
    schreiber = cpuSekunden() - vorher;
  });
  Bytes puffer(stueckGroesse);
  std::size_t erhalten = 0;
  while (erhalten < gesamt) {
    const auto n = ::recv(ein, puffer.data(), std::min(puffer.size(), gesamt - erhalten), 0);
    if (n <= 0) break;
    erhalten += static_cast<std::size_t>(n);
  }
  const auto dauer = Uhrzeit::now() - anfang;
  const auto leser = cpuSekunden() - leserVorher;
  erzeuger.join();
  ::close(aus);
  ::close(ein);
  if (erhalten != gesamt) return {};
  return {mbProSekunde(gesamt, dauer), schreiber, leser};
}

// Sealing and opening alone, on this thread: what one core's share of the work costs.
std::pair<double, double> siegelMessen() {
  Siegel siegel(zufallsSchluessel());
  const Bytes muster = vorlage();
  const std::uint8_t art = 53;
  constexpr std::size_t runden = 256;
  std::vector<Bytes> rahmen(runden, Bytes(1 + stueckGroesse + Siegel::tagLaenge));
  auto anfang = Uhrzeit::now();
  for (std::size_t i = 0; i < runden; ++i) siegel.versiegeln(Siegel::nonce(i), {BytesSicht(&art, 1), muster}, rahmen[i]);
  const auto versiegeln = mbProSekunde(runden * stueckGroesse, Uhrzeit::now() - anfang);
  anfang = Uhrzeit::now();
  for (std::size_t i = 0; i < runden; ++i) siegel.oeffnen(Siegel::nonce(i), rahmen[i]);
  return {versiegeln, mbProSekunde(runden * stueckGroesse, Uhrzeit::now() - anfang)};
}

double median(std::vector<double> werte) {
  std::sort(werte.begin(), werte.end());
  return werte[werte.size() / 2];
}

}  // namespace
}  // namespace vyn

int main() {
  using namespace vyn;
  std::signal(SIGPIPE, SIG_IGN);
  Netzzugang::einsetzen(linuxNetzzugang());

  std::vector<Messung> roh, verschluesselt, klar;
  for (int runde = 1; runde <= 5; ++runde) {
    roh.push_back(rohMessen());
    verschluesselt.push_back(verbindungMessen(true));
    klar.push_back(verbindungMessen(false));
    std::printf("runde %d: tcp roh %.0f MB/s, verbindung verschluesselt %.0f MB/s, verbindung klar %.0f MB/s\n", runde,
                roh.back().mbs, verschluesselt.back().mbs, klar.back().mbs);
  }
  const auto zeilen = [](const char* name, const std::vector<Messung>& messungen) {
    std::vector<double> schreiber, leser;
    for (const auto& m : messungen) {
      schreiber.push_back(m.schreiber);
      leser.push_back(m.leser);
    }
    std::printf("%s: CPU je GiB (Median) schreibender Faden %.2f s, lesender Faden %.2f s\n", name, median(schreiber),
                median(leser));
  };
  zeilen("tcp roh", roh);
  zeilen("verbindung verschluesselt", verschluesselt);
  zeilen("verbindung klar", klar);
  const auto [versiegeln, oeffnen] = siegelMessen();
  std::printf("ein Kern: versiegeln %.0f MB/s, oeffnen %.0f MB/s (je 256 KiB)\n", versiegeln, oeffnen);

  const auto rate = [](const std::vector<Messung>& messungen) {
    std::vector<double> werte;
    for (const auto& m : messungen) werte.push_back(m.mbs);
    return median(werte);
  };
  const double r = rate(roh);
  const double v = rate(verschluesselt);
  std::printf("RESULT verbindung_klar %.0f MB/s\n", rate(klar));
  std::printf("RESULT tcp_roh %.0f MB/s\n", r);
  std::printf("RESULT verbindung_verschluesselt %.0f MB/s\n", v);
  std::printf("RESULT verbindung_verhaeltnis %.3f ratio\n", r > 0 ? v / r : 0.0);
  return r > 0 && v > 0 ? 0 : 1;
}
