// Resident memory of the host under strangers that never log in: the real host in a program of its own
// (on a private Xvfb display), then three rounds of 32 connections to its LAN port, each announcing a
// 60 MiB login frame and sending 4 MiB of it, held for a while and closed. The host's VmRSS is read
// before, at its highest while the connections are held, and after each round, once their threads have
// had a moment to end.
//
// Run: build/bench/anmeldung_speicher_bench  (needs Xvfb)
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hilfsprozess.h"
#include "messen.h"
#include "xvfb.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int runden = 3;
constexpr int verbindungen = 32;
constexpr std::uint32_t angekuendigt = 60u << 20;
constexpr std::size_t gesendet = 4u << 20;

std::optional<long> residentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string zeile;
  while (std::getline(status, zeile)) {
    if (zeile.rfind("VmRSS:", 0) == 0) return std::stol(zeile.substr(6));
  }
  return std::nullopt;
}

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

}  // namespace

int main() {
  vyn::test::PrivatesXvfb xvfb(1280, 720);
  if (!xvfb.laeuft()) {
    std::fprintf(stderr, "Xvfb startet nicht\n");
    return 1;
  }
  std::string vorlage = (fs::temp_directory_path() / "vyn-anmeldung-bench-XXXXXX").string();
  if (!::mkdtemp(vorlage.data())) return 1;
  const fs::path ordner = vorlage;
  int ergebnis = 1;
  {
    vyn::test::Hilfsprozess host(
        {VYN_GASTGEBER_PROGRAMM, "--anzeige", xvfb.name(), "--ordner", ordner.string(), "--passwort", "Sonne42"});
    std::istringstream zeile(host.zeile());
    unsigned port = 0;
    zeile >> port;
    if (port == 0 || port > 0xffff || host.pid() <= 0) {
      std::fprintf(stderr, "Host startet nicht\n");
    } else {
      std::this_thread::sleep_for(1s);
      const auto vorher = residentKb(host.pid()).value_or(0);
      std::vector<Runde> ergebnisse;
      for (int r = 0; r < runden; ++r) {
        Runde runde;
        std::vector<std::unique_ptr<Fremder>> fremde;
        for (int i = 0; i < verbindungen; ++i) {
          fremde.push_back(std::make_unique<Fremder>(static_cast<std::uint16_t>(port)));
          runde.angenommen += fremde.back()->angenommen();
          runde.gehalten = std::max(runde.gehalten, residentKb(host.pid()).value_or(0));
        }
        // Held as the attacker in the report held them, then let go.
        for (int i = 0; i < 20; ++i) {
          std::this_thread::sleep_for(100ms);
          runde.gehalten = std::max(runde.gehalten, residentKb(host.pid()).value_or(0));
        }
        fremde.clear();
        std::this_thread::sleep_for(2s);
        runde.nachher = residentKb(host.pid()).value_or(0);
        std::printf("Runde %d: gehalten %ld KB, nachher %ld KB, vom Host angenommen %.1f MiB\n", r + 1,
                    runde.gehalten, runde.nachher, static_cast<double>(runde.angenommen) / (1 << 20));
        ergebnisse.push_back(runde);
      }
      std::printf("Host VmRSS vorher: %ld KB\n", vorher);
      long gehaltenMax = 0;
      for (const auto& runde : ergebnisse) gehaltenMax = std::max(gehaltenMax, runde.gehalten);
      vyn::bench::ergebnisseDrucken({
          {"anmeldung_rss_vorher", static_cast<double>(vorher) / 1024, "MB", 1},
          {"anmeldung_rss_gehalten_max", static_cast<double>(gehaltenMax) / 1024, "MB", 1},
          {"anmeldung_rss_nach_runde1", static_cast<double>(ergebnisse[0].nachher) / 1024, "MB", 1},
          {"anmeldung_rss_nach_runde2", static_cast<double>(ergebnisse[1].nachher) / 1024, "MB", 1},
          {"anmeldung_rss_nach_runde3", static_cast<double>(ergebnisse[2].nachher) / 1024, "MB", 1},
          {"anmeldung_rss_zuwachs", static_cast<double>(ergebnisse[2].nachher - vorher) / 1024, "MB", 1},
      });
      ergebnis = 0;
    }
  }
  std::error_code egal;
  fs::remove_all(ordner, egal);
  return ergebnis;
}
