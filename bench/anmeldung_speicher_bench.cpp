// Resident memory of the host under two loads, each on a real host in a program of its own (on a private
// Xvfb display):
// - strangers that never log in: three rounds of 32 connections to its LAN port, each announcing a
//   60 MiB login frame and sending 4 MiB of it, held for a while and closed;
// - helpers that log in: three rounds of 20 sessions one after the other (the host holds one at a
//   time), each logging in with the fixed password, sending a 50 MB file to the host and ending.
// The host's VmRSS is read before, at its highest during the round, and after each round, once its
// threads have had a moment to end.
//
// Run: build/bench/anmeldung_speicher_bench  (needs Xvfb)
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "basis/kanal.h"
#include "datei_gegenstelle.h"
#include "helfer/helfer.h"
#include "hilfsprozess.h"
#include "messen.h"
#include "plattform/linux/linux_dienste.h"
#include "xvfb.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int runden = 3;
constexpr int verbindungen = 32;
constexpr std::uint32_t angekuendigt = 60u << 20;
constexpr std::size_t gesendet = 4u << 20;
constexpr int sitzungenJeRunde = 20;
constexpr std::size_t dateiGroesse = 50'000'000;
constexpr std::size_t helferStueck = 262'144;
const std::string festesPasswort = "Sonne42";

// A field of the process's status in KB: "VmRSS" (all it holds in memory), "RssAnon" (its own memory:
// what the allocator holds) or "RssFile" (pages of its program and libraries).
std::optional<long> statusKb(pid_t pid, const std::string& feld) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string zeile;
  while (std::getline(status, zeile)) {
    if (zeile.rfind(feld + ":", 0) == 0) return std::stol(zeile.substr(feld.size() + 1));
  }
  return std::nullopt;
}

std::optional<long> residentKb(pid_t pid) { return statusKb(pid, "VmRSS"); }

// One stranger: connects, announces the frame and sends what the host takes of it; the socket stays
// open until the object goes. A host that closes at once makes the sending stop early.
class Fremder final {
 public:
  explicit Fremder(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (fd_ < 0) return;
    // A host that neither reads nor closes must not hold the benchmark.
    const timeval frist{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &frist, sizeof frist);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons(port);
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) return;
    std::vector<std::uint8_t> daten(5 + gesendet, '{');
    daten[0] = 2;  // the login
    for (int i = 0; i < 4; ++i) daten[1 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(angekuendigt >> (8 * i));
    std::size_t da = 0;
    while (da < daten.size()) {
      const auto n = ::send(fd_, daten.data() + da, daten.size() - da, MSG_NOSIGNAL);
      if (n <= 0) break;
      da += static_cast<std::size_t>(n);
    }
    angenommen_ = da;
  }
  ~Fremder() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fremder(const Fremder&) = delete;
  Fremder& operator=(const Fremder&) = delete;
  std::size_t angenommen() const { return angenommen_; }

 private:
  int fd_;
  std::size_t angenommen_ = 0;
};

struct Runde {
  long gehalten = 0;
  long nachher = 0;
  std::size_t angenommen = 0;
};

// The host's highest VmRSS since the last `neu`, read every 20 ms on a thread of its own: a session's
// peak may last less than the time between two of its steps.
class Hoechststand final {
 public:
  explicit Hoechststand(pid_t pid) : pid_(pid), faden_([this] { schleife(); }) {}
  ~Hoechststand() {
    ende_ = true;
    faden_.join();
  }
  Hoechststand(const Hoechststand&) = delete;
  Hoechststand& operator=(const Hoechststand&) = delete;
  long neu() { return hoechst_.exchange(residentKb(pid_).value_or(0)); }
  long stand() const { return hoechst_.load(); }

 private:
  void schleife() {
    while (!ende_) {
      const long jetzt = residentKb(pid_).value_or(0);
      long bisher = hoechst_.load();
      while (jetzt > bisher && !hoechst_.compare_exchange_weak(bisher, jetzt)) {
      }
      std::this_thread::sleep_for(20ms);
    }
  }

  const pid_t pid_;
  std::atomic<bool> ende_{false};
  std::atomic<long> hoechst_{0};
  std::thread faden_;
};

// The real host with the fixed password, on `anzeige`, with its folders under `ordner`.
struct Gastgeber {
  explicit Gastgeber(const std::string& anzeige, const fs::path& ordner)
      : prozess({VYN_GASTGEBER_PROGRAMM, "--anzeige", anzeige, "--ordner", ordner.string(), "--passwort",
                 festesPasswort}) {
    std::istringstream zeile(prozess.zeile());
    unsigned p = 0;
    zeile >> p;
    if (p > 0 && p <= 0xffff && prozess.pid() > 0) port = static_cast<std::uint16_t>(p);
  }
  vyn::test::Hilfsprozess prozess;
  std::uint16_t port = 0;
};

// One helper's session: logs in with the fixed password, sends the file and waits until the host has
// all of it in its downloads, then ends the session as a helper does. A host still ending the session
// before answers "belegt", and the login is tried again. False when a step failed.
bool sitzungMitDatei(std::uint16_t port, const fs::path& datei, const fs::path& empfangen, const fs::path& helferOrdner) {
  using namespace vyn;
  std::optional<HelferErgebnis> anmeldung;
  for (int versuch = 0; versuch < 100; ++versuch) {
    auto kanal = Kanal::tcp("127.0.0.1", port);
    if (!kanal->starten(10s)) return false;
    anmeldung = Helfer::anmelden(Verbindung::erstellen(std::move(kanal), false),
                                 {festesPasswort, "Messung", "111222333", "vyn", "127.0.0.1"});
    if (!anmeldung->fehler || *anmeldung->fehler != "belegt") break;
    std::this_thread::sleep_for(50ms);
  }
  if (!anmeldung || anmeldung->fehler) {
    std::fprintf(stderr, "Anmeldung: %s\n", anmeldung ? anmeldung->fehler->c_str() : "?");
    return false;
  }
  bool gut = false;
  {
    test::DateiGegenstelle helfer(anmeldung->v, helferOrdner, true);
    gut = helfer.senden(datei, 1, helferStueck) && helfer.warte(
                                                      [&] {
                                                        std::error_code fehler;
                                                        return fs::file_size(empfangen, fehler) == dateiGroesse;
                                                      },
                                                      60s);
    helfer.verbindung()->senden(NachrichtenArt::sitzungEnde);
  }
  std::error_code fehler;
  fs::remove(empfangen, fehler);
  return gut;
}

// Rounds of sessions, each sending the file; prints each round and gives the figures.
std::optional<std::vector<Runde>> sitzungenMessen(const Gastgeber& host, const fs::path& ordner, long& vorher) {
  const auto datei = ordner / "helfer-quelle" / "fuenfzig.bin";
  fs::create_directories(datei.parent_path());
  if (!vyn::test::musterDatei(datei, dateiGroesse, 7)) return std::nullopt;
  const auto empfangen = ordner / "host" / "Downloads" / "VYN Remote" / datei.filename();
  const auto helferOrdner = ordner / "helfer-empfang";
  std::this_thread::sleep_for(1s);
  vorher = residentKb(host.prozess.pid()).value_or(0);
  std::printf("Sitzungen vorher: %ld KB (eigener Speicher %ld KB, Bibliotheken %ld KB)\n", vorher,
              statusKb(host.prozess.pid(), "RssAnon").value_or(0), statusKb(host.prozess.pid(), "RssFile").value_or(0));
  Hoechststand hoechst(host.prozess.pid());
  std::vector<Runde> ergebnisse;
  for (int r = 0; r < runden; ++r) {
    Runde runde;
    hoechst.neu();
    for (int i = 0; i < sitzungenJeRunde; ++i) {
      if (!sitzungMitDatei(host.port, datei, empfangen, helferOrdner)) return std::nullopt;
      runde.angenommen += dateiGroesse;
    }
    // The last session's end reaches the host after its goodbye; its threads then have a moment.
    std::this_thread::sleep_for(2s);
    runde.gehalten = hoechst.stand();
    runde.nachher = residentKb(host.prozess.pid()).value_or(0);
    std::printf("Sitzungen Runde %d: vorher %ld KB, hoechstens %ld KB, nachher %ld KB (eigener Speicher %ld KB, "
                "Bibliotheken %ld KB), Dateien %.0f MB\n",
                r + 1, r == 0 ? vorher : ergebnisse.back().nachher, runde.gehalten, runde.nachher,
                statusKb(host.prozess.pid(), "RssAnon").value_or(0), statusKb(host.prozess.pid(), "RssFile").value_or(0),
                static_cast<double>(runde.angenommen) / 1e6);
    std::fflush(stdout);
    ergebnisse.push_back(runde);
  }
  return ergebnisse;
}

// Rounds of strangers; prints each round and gives the figures.
std::optional<std::vector<Runde>> fremdeMessen(const Gastgeber& host, long& vorher) {
  std::this_thread::sleep_for(1s);
  vorher = residentKb(host.prozess.pid()).value_or(0);
  std::vector<Runde> ergebnisse;
  for (int r = 0; r < runden; ++r) {
    Runde runde;
    std::vector<std::unique_ptr<Fremder>> fremde;
    for (int i = 0; i < verbindungen; ++i) {
      fremde.push_back(std::make_unique<Fremder>(host.port));
      runde.angenommen += fremde.back()->angenommen();
      runde.gehalten = std::max(runde.gehalten, residentKb(host.prozess.pid()).value_or(0));
    }
    // Held as the attacker in the report held them, then let go.
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(100ms);
      runde.gehalten = std::max(runde.gehalten, residentKb(host.prozess.pid()).value_or(0));
    }
    fremde.clear();
    std::this_thread::sleep_for(2s);
    runde.nachher = residentKb(host.prozess.pid()).value_or(0);
    std::printf("Runde %d: vorher %ld KB, gehalten %ld KB, nachher %ld KB (eigener Speicher %ld KB), vom Host "
                "angenommen %.1f MiB\n",
                r + 1, r == 0 ? vorher : ergebnisse.back().nachher, runde.gehalten, runde.nachher,
                statusKb(host.prozess.pid(), "RssAnon").value_or(0), static_cast<double>(runde.angenommen) / (1 << 20));
    std::fflush(stdout);
    ergebnisse.push_back(runde);
  }
  return ergebnisse;
}

// One "RESULT" line, in megabytes.
struct Zeile {
  std::string name;
  double mb = 0;
};

void zeilenAnhaengen(std::vector<Zeile>& zeilen, const std::string& name, long vorher,
                     const std::vector<Runde>& ergebnisse) {
  long gehaltenMax = 0;
  for (const auto& runde : ergebnisse) gehaltenMax = std::max(gehaltenMax, runde.gehalten);
  const auto mb = [](long kb) { return static_cast<double>(kb) / 1024; };
  zeilen.push_back({name + "_rss_vorher", mb(vorher)});
  zeilen.push_back({name + "_rss_gehalten_max", mb(gehaltenMax)});
  for (std::size_t r = 0; r < ergebnisse.size(); ++r) {
    zeilen.push_back({name + "_rss_nach_runde" + std::to_string(r + 1), mb(ergebnisse[r].nachher)});
  }
  zeilen.push_back({name + "_rss_zuwachs", mb(ergebnisse.back().nachher - vorher)});
}

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  vyn::Netzzugang::einsetzen(vyn::linuxNetzzugang());
  vyn::test::PrivatesXvfb xvfb(1280, 720);
  if (!xvfb.laeuft()) {
    std::fprintf(stderr, "Xvfb startet nicht\n");
    return 1;
  }
  std::string vorlage = (fs::temp_directory_path() / "vyn-anmeldung-bench-XXXXXX").string();
  if (!::mkdtemp(vorlage.data())) return 1;
  const fs::path ordner = vorlage;
  int ergebnis = 1;
  std::vector<Zeile> zeilen;
  {
    // Each load on a host of its own, so each starts from a host that has served nobody.
    long vorher = 0;
    std::optional<std::vector<Runde>> fremde;
    {
      Gastgeber host(xvfb.name(), ordner / "fremde");
      if (host.port == 0) {
        std::fprintf(stderr, "Host startet nicht\n");
      } else {
        fremde = fremdeMessen(host, vorher);
      }
    }
    if (fremde) {
      std::printf("Host VmRSS vorher: %ld KB\n", vorher);
      zeilenAnhaengen(zeilen, "anmeldung", vorher, *fremde);
    }
    std::optional<std::vector<Runde>> sitzungen;
    {
      Gastgeber host(xvfb.name(), ordner / "host");
      if (host.port == 0) {
        std::fprintf(stderr, "Host startet nicht\n");
      } else {
        sitzungen = sitzungenMessen(host, ordner, vorher);
        if (!sitzungen) std::fprintf(stderr, "Sitzung mit Datei misslungen\n");
      }
    }
    if (sitzungen) zeilenAnhaengen(zeilen, "sitzung_datei", vorher, *sitzungen);
    if (fremde && sitzungen) ergebnis = 0;
  }
  for (const auto& z : zeilen) std::printf("RESULT %s %.1f MB\n", z.name.c_str(), z.mb);
  std::fflush(stdout);
  std::error_code egal;
  fs::remove_all(ordner, egal);
  return ergebnis;
}
