#include "messen.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace vyn::bench {

namespace {

// Whether the child has ended, without reaping it: while it is a zombie its number still names its
// group, so the group can be signalled without hitting a process that took the number over.
std::optional<siginfo_t> kindEnde(pid_t kind) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(kind), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != kind) {
    return std::nullopt;
  }
  return info;
}

std::optional<siginfo_t> kindEndeAbwarten(pid_t kind, std::chrono::steady_clock::duration dauer) {
  const auto ende = std::chrono::steady_clock::now() + dauer;
  for (;;) {
    if (auto info = kindEnde(kind)) return info;
    if (std::chrono::steady_clock::now() >= ende) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string kindEndeText(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) {
    std::string text = "the child exited with status " + std::to_string(info.si_status);
    // A shell reports a command that a signal ended as 128 + its number.
    if (info.si_status > 128 && info.si_status < 128 + NSIG) {
      text += std::string(" (a process inside ended by ") + ::strsignal(info.si_status - 128) + ")";
    }
    return text;
  }
  return std::string("the child was ended by ") + ::strsignal(info.si_status);
}

}  // namespace

Kindlauf kindLaufen(std::vector<std::string> argumente, std::vector<std::string> umgebung, std::chrono::seconds frist,
                    const std::function<bool(const std::string&)>& fertig) {
  Kindlauf lauf;
  int rohr[2];
  if (::pipe2(rohr, O_CLOEXEC | O_NONBLOCK) != 0) {
    lauf.grund = "no pipe";
    return lauf;
  }
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  // dup2 clears close-on-exec on the copy only: the child holds its output and nothing else of ours.
  posix_spawn_file_actions_adddup2(&aktionen, rohr[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&aktionen, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attribute;
  posix_spawnattr_init(&attribute);
  posix_spawnattr_setflags(&attribute, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attribute, 0);
  std::vector<char*> argv, envp;
  for (auto& a : argumente) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : umgebung) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t kind = -1;
  const int fehler = ::posix_spawn(&kind, argv[0], &aktionen, &attribute, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&aktionen);
  posix_spawnattr_destroy(&attribute);
  ::close(rohr[1]);
  if (fehler != 0) {
    ::close(rohr[0]);
    lauf.grund = std::string("the child did not start: ") + std::strerror(fehler);
    return lauf;
  }
  const auto lesen = [&] {
    char puffer[4096];
    for (;;) {
      const auto n = ::read(rohr[0], puffer, sizeof puffer);
      if (n <= 0) return;
      lauf.ausgabe.append(puffer, static_cast<std::size_t>(n));
    }
  };
  const auto ende = std::chrono::steady_clock::now() + frist;
  std::optional<siginfo_t> beendet;
  for (;;) {
    lesen();
    if (fertig(lauf.ausgabe)) break;
    if ((beendet = kindEnde(kind))) {
      lesen();
      if (!fertig(lauf.ausgabe)) lauf.grund = kindEndeText(*beendet) + " before it answered";
      break;
    }
    if (std::chrono::steady_clock::now() >= ende) {
      lauf.grund = "no answer within " + std::to_string(frist.count()) + " s";
      break;
    }
    pollfd p{rohr[0], POLLIN, 0};
    ::poll(&p, 1, 100);
  }
  ::close(rohr[0]);
  if (!beendet && lauf.grund.empty()) beendet = kindEndeAbwarten(kind, std::chrono::seconds(10));
  // What is left of the group (the run's bus daemon, a hung engine process) goes with the run.
  ::kill(-kind, SIGTERM);
  if (!beendet) kindEndeAbwarten(kind, std::chrono::seconds(5));
  ::kill(-kind, SIGKILL);
  ::waitpid(kind, nullptr, 0);
  return lauf;
}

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

std::map<std::string, double> fadenCpu() {
  std::map<std::string, double> stand;
  DIR* ordner = ::opendir("/proc/self/task");
  if (!ordner) return stand;
  while (auto* eintrag = ::readdir(ordner)) {
    if (eintrag->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + eintrag->d_name + "/comm");
    std::string name;
    if (std::getline(comm, name)) stand[name] += 0;
  }
  ::closedir(ordner);
  for (auto& [name, sekunden] : stand) sekunden = cpuSekundenVon(name);
  return stand;
}

double prozessCpu(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string zeile;
  std::getline(stat, zeile);
  const auto zu = zeile.rfind(')');
  if (zu == std::string::npos) return 0;
  std::istringstream rest(zeile.substr(zu + 2));
  std::string feld;
  // After the name: state is field 3, utime 14, stime 15.
  for (int i = 3; i < 14 && rest >> feld; ++i) {
  }
  double utime = 0;
  double stime = 0;
  rest >> utime >> stime;
  return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::vector<pid_t> kinder(const std::string& name) {
  std::vector<pid_t> gefunden;
  DIR* ordner = ::opendir("/proc");
  if (!ordner) return gefunden;
  while (auto* eintrag = ::readdir(ordner)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(eintrag->d_name));
    if (pid <= 0) continue;
    std::ifstream stat(std::string("/proc/") + eintrag->d_name + "/stat");
    std::string zeile;
    std::getline(stat, zeile);
    const auto auf = zeile.find('(');
    const auto zu = zeile.rfind(')');
    if (auf == std::string::npos || zu == std::string::npos || zu < auf) continue;
    const std::string comm = zeile.substr(auf + 1, zu - auf - 1);
    std::istringstream rest(zeile.substr(zu + 2));
    std::string zustand;
    pid_t eltern = 0;
    rest >> zustand >> eltern;
    if (eltern == ::getpid() && name.compare(0, comm.size(), comm) == 0) gefunden.push_back(pid);
  }
  ::closedir(ordner);
  return gefunden;
}

void cpuMedianeDrucken(const char* titel, const std::vector<std::map<std::string, double>>& runden) {
  std::map<std::string, std::vector<double>> je;
  for (const auto& runde : runden) {
    for (const auto& [name, sekunden] : runde) je[name].push_back(sekunden);
  }
  std::printf("%s: CPU je GiB (Median):", titel);
  for (const auto& [name, werte] : je) {
    const double m = median(werte);
    if (m >= 0.02) std::printf(" %s %.2f s,", name.c_str(), m);
  }
  std::printf("\n");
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
