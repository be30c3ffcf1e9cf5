// Byte rate of a relayed peer connection beside a direct one, in one run. Relayed: the real `vyn-relais`
// on loopback, a host registered with `Fernzugang`, a helper joined to it with `Helfer::zu`, so the
// bytes go helper → TLS → relay → TLS → host. Direct: a loopback TCP connection as on the LAN. Both
// carry the same file chunks (type 53, 256 KiB each) through an encrypted `Verbindung`, from the
// helper's side to the host's. The two take turns five times and the medians count, because a shared
// machine's speed wanders.
#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "basis/fernzugang.h"
#include "basis/krypto.h"
#include "basis/verbindung.h"
#include "helfer/helfer_relais.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/vorgaben.h"
#include "relais_klient.h"
#include "messen.h"

namespace vyn {
namespace {

using namespace bench;

using Uhrzeit = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t stueckGroesse = 262'144;
constexpr std::size_t gesamt = std::size_t{1} << 29;  // 512 MiB per transfer
constexpr std::size_t stueckZahl = gesamt / stueckGroesse;
constexpr int runden = 5;

Schluessel zufallsSchluessel() {
  Schluessel s{};
  const auto z = Krypto::zufall(s.size());
  std::copy(z.begin(), z.end(), s.begin());
  return s;
}

// The channels of the calls the host accepted, handed from the call threads to the measuring thread.
struct Eingang {
  std::mutex sperre;
  std::condition_variable neu;
  std::deque<std::unique_ptr<Kanal>> kanaele;

  std::unique_ptr<Kanal> nehmen() {
    std::unique_lock lock(sperre);
    if (!neu.wait_for(lock, 30s, [&] { return !kanaele.empty(); })) return nullptr;
    auto kanal = std::move(kanaele.front());
    kanaele.pop_front();
    return kanal;
  }
};

// One transfer of `gesamt` bytes from `helfer` to `host`, both sealed with the same pair of keys; the
// rate in MB/s, 0 when it broke off.
double messen(std::unique_ptr<Kanal> helferKanal, std::unique_ptr<Kanal> hostKanal, bool ueberServer) {
  auto helfer = Verbindung::erstellen(std::move(helferKanal), ueberServer);
  auto host = Verbindung::erstellen(std::move(hostKanal), ueberServer);
  const auto hin = zufallsSchluessel();
  const auto zurueck = zufallsSchluessel();
  helfer->verschluesseln(hin, zurueck);
  host->verschluesseln(zurueck, hin);
  const Bytes muster = Krypto::zufall(stueckGroesse);

  const auto anfang = Uhrzeit::now();
  std::thread erzeuger([&] {
    for (std::size_t i = 0; i < stueckZahl; ++i)
      if (!helfer->senden(NachrichtenArt::dateiStueck, muster)) return;
  });
  std::size_t erhalten = 0;
  while (erhalten < gesamt) {
    auto nachricht = host->lesen(30s);
    if (!nachricht || nachricht->art != NachrichtenArt::dateiStueck || nachricht->inhalt != muster) break;
    erhalten += nachricht->inhalt.size();
  }
  const auto dauer = std::chrono::duration<double>(Uhrzeit::now() - anfang).count();
  erzeuger.join();
  helfer->schliessen();
  host->schliessen();
  // The sender threads end once their channels are closed; the next round counts only its own.
  std::weak_ptr<Verbindung> a = helfer, b = host;
  helfer.reset();
  host.reset();
  while (!a.expired() || !b.expired()) std::this_thread::sleep_for(1ms);
  if (erhalten < gesamt) {
    std::fprintf(stderr, "%s: transfer broke off after %zu bytes\n", ueberServer ? "relais" : "direkt", erhalten);
    return 0;
  }
  return static_cast<double>(gesamt) / dauer / 1e6;
}

double direktMessen() {
  auto lauscher = Netzzugang::gemeinsam().lauschen("127.0.0.1", 0);
  if (!lauscher) return 0;
  auto helfer = Kanal::tcp("127.0.0.1", lauscher->port());
  if (!helfer->starten(10s)) return 0;
  auto angenommen = lauscher->annehmen(Uhr::gemeinsam().jetzt() + 10s);
  if (!angenommen) return 0;
  auto host = std::make_unique<Kanal>(std::move(angenommen));
  if (!host->starten(10s)) return 0;
  return messen(std::move(helfer), std::move(host), false);
}

double relaisMessen(const std::string& adresse, const std::string& id, Eingang& eingang) {
  auto zugang = Helfer::zu(adresse, id);
  if (!zugang.kanal) {
    std::fprintf(stderr, "relais: zu gave %s\n", zugang.grund.value_or("?").c_str());
    return 0;
  }
  auto host = eingang.nehmen();
  if (!host) return 0;
  return messen(std::move(zugang.kanal), std::move(host), true);
}

}  // namespace
}  // namespace vyn

int main() {
  using namespace vyn;
  std::signal(SIGPIPE, SIG_IGN);
  Netzzugang::einsetzen(linuxNetzzugang());
  Vorgaben::einsetzen(speicherVorgaben());

  std::string vorlage = (std::filesystem::temp_directory_path() / "vyn-relais-rate-XXXXXX").string();
  if (!::mkdtemp(vorlage.data())) return 2;
  const std::filesystem::path ordner = vorlage;
  const auto zert = test::testZertifikateErzeugen(ordner);
  if (!zert) return 2;
  Vorgaben::gemeinsam().setzen("serverCA", zert->ca.string());

  int ergebnis = 1;
  {
    test::RelaisProzess relais;
    if (!relais.starten(VYN_RELAIS_PROGRAMM, {"--zertifikat", zert->zertifikat.string(), "--schluessel",
                                               zert->schluessel.string(), "--datenbank",
                                               (ordner / "relais.sqlite").string(), "--adresse", "127.0.0.1",
                                               "--port", "0"})) {
      std::fprintf(stderr, "vyn-relais did not start\n");
      return 2;
    }
    const std::string adresse = "127.0.0.1:" + std::to_string(relais.port());
    const std::string id = "123456789";

    auto eingang = std::make_shared<Eingang>();
    auto verbunden = std::make_shared<std::promise<void>>();
    auto gemeldet = std::make_shared<std::once_flag>();
    auto fern = Fernzugang::erstellen(
        adresse, id, Krypto::hex(Krypto::sha256(alsBytes("bench"))), "VYN Remote macOS", "0.1.0",
        [eingang](std::unique_ptr<Kanal> kanal) {
          std::scoped_lock lock(eingang->sperre);
          eingang->kanaele.push_back(std::move(kanal));
          eingang->neu.notify_all();
        },
        [verbunden, gemeldet](Fernzugang::Zustand zustand) {
          if (zustand == Fernzugang::Zustand::verbunden) std::call_once(*gemeldet, [&] { verbunden->set_value(); });
        });
    fern->starten();
    if (verbunden->get_future().wait_for(30s) != std::future_status::ready) {
      std::fprintf(stderr, "the host did not register\n");
      fern->beenden();
      return 2;
    }

    std::vector<double> direkt, relayed;
    for (int runde = 1; runde <= runden; ++runde) {
      direkt.push_back(direktMessen());
      relayed.push_back(relaisMessen(adresse, id, *eingang));
      std::printf("runde %d: direkt %.0f MB/s, ueber das Relais %.0f MB/s\n", runde, direkt.back(), relayed.back());
      std::fflush(stdout);
    }
    fern->beenden();
    relais.beenden();

    const double d = median(direkt);
    const double r = median(relayed);
    std::printf("RESULT direkt_rate %.0f MB/s\n", d);
    std::printf("RESULT relais_rate %.0f MB/s\n", r);
    std::printf("RESULT relais_verhaeltnis %.3f ratio\n", d > 0 ? r / d : 0.0);
    ergebnis = d > 0 && r > 0 ? 0 : 1;
  }
  std::error_code egal;
  std::filesystem::remove_all(ordner, egal);
  return ergebnis;
}
