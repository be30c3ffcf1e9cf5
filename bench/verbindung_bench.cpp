// Throughput of the encrypted peer connection beside raw loopback TCP, in one run: 1 GiB of file chunks
// (type 53, 256 KiB each, as file transfers send them: each filled into a buffer the connection kept,
// and given back by the receiving end once taken, as the receive loops do) through an encrypted
// `Verbindung` over loopback TCP, and the same bytes through a plain loopback TCP socket pair. Each is measured five times in turn
// and the medians count, because a shared machine's speed wanders. For the reading of the figures it
// also measures the plain connection, the CPU time per GiB of the writing and the reading thread of
// each, and the sealing and opening alone on one core.
#include <dirent.h>
#include <pthread.h>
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
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "basis/kanal.h"
#include "basis/krypto.h"
#include "basis/verbindung.h"
#include "plattform/linux/linux_dienste.h"
#include "messen.h"

namespace vyn {
namespace {

using namespace bench;

using Uhrzeit = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t stueckGroesse = 262'144;
constexpr std::size_t gesamt = std::size_t{1} << 30;
constexpr std::size_t stueckZahl = gesamt / stueckGroesse;

// One transfer: its rate and the CPU seconds per GiB of the thread that wrote to the socket and of the
// thread that read from it; for the connection also every thread's CPU seconds per GiB by name, and
// where the frames waited at each end.
struct Messung {
  double mbs = 0;
  double schreiber = 0;
  double leser = 0;
  std::map<std::string, double> faeden;
  Verbindung::Wartezeiten aus;
  Verbindung::Wartezeiten ein;
};

double ms(std::chrono::nanoseconds dauer) { return std::chrono::duration<double, std::milli>(dauer).count(); }

// One line of where the frames waited: the sending end, then the receiving end, in milliseconds of the
// round.
void wartezeitenDrucken(const Messung& m) {
  std::printf("  gewartet (ms): senden auf Platz %.0f; Sender leer %.0f, auf Versiegeln %.0f, im Schreiben %.0f; "
              "Leser auf Platz %.0f, im Lesen %.0f; lesen auf Rahmen %.0f, auf Oeffnen %.0f\n",
              ms(m.aus.platz), ms(m.aus.leerlauf), ms(m.aus.versiegeln), ms(m.aus.schreiben), ms(m.ein.vorausVoll),
              ms(m.ein.kanal), ms(m.ein.rahmen), ms(m.ein.oeffnen));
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
  const auto faedenVorher = fadenCpu();
  const auto anfang = Uhrzeit::now();
  std::thread erzeuger([&] {
    pthread_setname_np(pthread_self(), "bench.erzeuger");
    // As a file sender does: each chunk is read into a buffer the connection kept.
    for (std::size_t i = 0; i < stueckZahl; ++i) {
      auto stueck = sender->puffer();
      stueck.assign(muster.begin(), muster.end());
      if (!sender->senden(NachrichtenArt::dateiStueck, std::move(stueck))) return;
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
    // As a receive loop does once it is done with a chunk.
    empfaenger->pufferZurueck(std::move(nachricht->inhalt));
  }
  const auto dauer = Uhrzeit::now() - anfang;
  Messung messung{mbProSekunde(gesamt, dauer), cpuSekundenVon("vyn.senden") - senderVorher, cpuSekunden() - leserVorher,
                  {}, sender->wartezeiten(), empfaenger->wartezeiten()};
  // Threads of an earlier round are gone; a thread that started in this one counts from nothing.
  for (const auto& [name, sekunden] : fadenCpu()) {
    const auto vorher = faedenVorher.find(name);
    messung.faeden[name] = sekunden - (vorher == faedenVorher.end() ? 0.0 : vorher->second);
  }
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
  auto paar = bench::TcpPaar::oeffnen();
  const Bytes muster = vorlage();
  const auto e = paar ? paar->uebertragen(muster, stueckZahl) : std::nullopt;
  if (!e) return {};
  Messung m;
  m.mbs = e->mbs;
  m.schreiber = e->schreiberCpu;
  m.leser = e->leserCpu;
  return m;
}

// Sealing and opening alone, on this thread: what one core's share of the work costs.
std::pair<double, double> siegelMessen() {
  Siegel siegel(zufallsSchluessel());
  const Bytes muster = vorlage();
  const std::uint8_t art = 53;
  constexpr std::size_t runden = 256;
  std::vector<Bytes> rahmen(runden, Bytes(1 + stueckGroesse + Siegel::tagLaenge));
  auto anfang = Uhrzeit::now();
  for (std::size_t i = 0; i < runden; ++i) {
    gelungen(siegel.versiegeln(Siegel::nonce(i), {BytesSicht(&art, 1), muster}, rahmen[i]), "sealing");
  }
  const auto versiegeln = mbProSekunde(runden * stueckGroesse, Uhrzeit::now() - anfang);
  anfang = Uhrzeit::now();
  for (std::size_t i = 0; i < runden; ++i) gelungen(siegel.oeffnen(Siegel::nonce(i), rahmen[i]), "opening");
  return {versiegeln, mbProSekunde(runden * stueckGroesse, Uhrzeit::now() - anfang)};
}

}  // namespace
}  // namespace vyn

int main() {
  using namespace vyn;
  std::signal(SIGPIPE, SIG_IGN);
  Netzzugang::einsetzen(linuxNetzzugang());
  // The thread that takes the messages, by a name of its own among the connection's threads.
  pthread_setname_np(pthread_self(), "bench.nehmen");

  std::vector<Messung> roh, verschluesselt, klar;
  for (int runde = 1; runde <= 5; ++runde) {
    roh.push_back(rohMessen());
    verschluesselt.push_back(verbindungMessen(true));
    klar.push_back(verbindungMessen(false));
    std::printf("runde %d: tcp roh %.0f MB/s, verbindung verschluesselt %.0f MB/s, verbindung klar %.0f MB/s\n", runde,
                roh.back().mbs, verschluesselt.back().mbs, klar.back().mbs);
    wartezeitenDrucken(verschluesselt.back());
    std::fflush(stdout);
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
  // Each end's workers go by the same name: "vyn.siegel" is both ends' together.
  const auto alleFaeden = [](const char* titel, const std::vector<Messung>& messungen) {
    std::vector<std::map<std::string, double>> runden;
    for (const auto& m : messungen) runden.push_back(m.faeden);
    cpuMedianeDrucken(titel, runden);
  };
  alleFaeden("verbindung verschluesselt, alle Faeden", verschluesselt);
  alleFaeden("verbindung klar, alle Faeden", klar);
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
