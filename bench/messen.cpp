#include "messen.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace vyn::bench {

void gelungen(bool gut, const char* was) {
  if (gut) return;
  std::fprintf(stderr, "benchmark: %s failed\n", was);
  std::exit(1);
}

double mbProSekunde(std::size_t bytes, std::chrono::steady_clock::duration dauer) {
  return static_cast<double>(bytes) / std::chrono::duration<double>(dauer).count() / 1e6;
}

double quantil(std::vector<double> werte, double q) {
  if (werte.empty()) return 0;
  std::sort(werte.begin(), werte.end());
  const auto i = static_cast<std::size_t>(q * static_cast<double>(werte.size() - 1) + 0.5);
  return werte[std::min(i, werte.size() - 1)];
}

void ergebnisseDrucken(std::initializer_list<Messwert> werte) {
  for (const auto& w : werte) std::printf("RESULT %s %.*f %s\n", w.name, w.stellen, w.wert, w.einheit);
  std::fflush(stdout);
}

double cpuSekunden() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double cpuSekundenVon(const std::string& name) {
  double summe = 0;
  const long takt = ::sysconf(_SC_CLK_TCK);
  DIR* ordner = ::opendir("/proc/self/task");
  if (!ordner) return 0;
  while (auto* eintrag = ::readdir(ordner)) {
    if (eintrag->d_name[0] == '.') continue;
    const std::string basis = std::string("/proc/self/task/") + eintrag->d_name;
    std::ifstream comm(basis + "/comm");
    std::string n;
    if (!std::getline(comm, n) || n != name) continue;
    std::ifstream stat(basis + "/stat");
    std::string zeile;
    std::getline(stat, zeile);
    const auto zu = zeile.rfind(')');
    if (zu == std::string::npos || zu + 2 > zeile.size()) continue;
    // After the parenthesised name: state is field 3, utime 14, stime 15.
    std::istringstream rest(zeile.substr(zu + 2));
    std::vector<std::string> felder;
    for (std::string f; rest >> f;) felder.push_back(f);
    if (felder.size() > 12) {
      summe += static_cast<double>(std::stoll(felder[11]) + std::stoll(felder[12])) / static_cast<double>(takt);
    }
  }
  ::closedir(ordner);
  return summe;
}

std::optional<TcpPaar> TcpPaar::oeffnen() {
  const int lauscher = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (lauscher < 0) return std::nullopt;
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t laenge = sizeof adresse;
  if (::bind(lauscher, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 || ::listen(lauscher, 1) != 0 ||
      ::getsockname(lauscher, reinterpret_cast<sockaddr*>(&adresse), &laenge) != 0) {
    ::close(lauscher);
    return std::nullopt;
  }
  const int aus = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (aus < 0 || ::connect(aus, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) {
    if (aus >= 0) ::close(aus);
    ::close(lauscher);
    return std::nullopt;
  }
  const int ein = ::accept4(lauscher, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(lauscher);
  if (ein < 0) {
    ::close(aus);
    return std::nullopt;
  }
  int an = 1;
  ::setsockopt(aus, IPPROTO_TCP, TCP_NODELAY, &an, sizeof an);
  ::setsockopt(ein, IPPROTO_TCP, TCP_NODELAY, &an, sizeof an);
  return TcpPaar(aus, ein);
}

std::optional<TcpPaar::Ergebnis> TcpPaar::uebertragen(std::span<const std::uint8_t> muster, std::size_t anzahl) {
  const std::size_t gesamt = muster.size() * anzahl;
  double schreiber = 0;
  const auto leserVorher = cpuSekunden();
  const auto anfang = std::chrono::steady_clock::now();
  std::thread erzeuger([&] {
    const auto vorher = cpuSekunden();
    for (std::size_t i = 0; i < anzahl; ++i) {
      std::size_t gesendet = 0;
      while (gesendet < muster.size()) {
        const auto n = ::send(aus_, muster.data() + gesendet, muster.size() - gesendet, MSG_NOSIGNAL);
        if (n <= 0) return;
        gesendet += static_cast<std::size_t>(n);
      }
    }
    schreiber = cpuSekunden() - vorher;
  });
  std::vector<std::uint8_t> puffer(muster.size());
  std::size_t erhalten = 0;
  while (erhalten < gesamt) {
    const auto n = ::recv(ein_, puffer.data(), std::min(puffer.size(), gesamt - erhalten), 0);
    if (n <= 0) break;
    erhalten += static_cast<std::size_t>(n);
  }
  const auto dauer = std::chrono::steady_clock::now() - anfang;
  const auto leser = cpuSekunden() - leserVorher;
  erzeuger.join();
  if (erhalten != gesamt) return std::nullopt;
  return Ergebnis{mbProSekunde(gesamt, dauer), schreiber, leser};
}

TcpPaar::TcpPaar(TcpPaar&& anderes) noexcept
    : aus_(std::exchange(anderes.aus_, -1)), ein_(std::exchange(anderes.ein_, -1)) {}

TcpPaar::~TcpPaar() {
  if (aus_ >= 0) ::close(aus_);
  if (ein_ >= 0) ::close(ein_);
}

}  // namespace vyn::bench
