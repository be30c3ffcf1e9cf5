// Resident memory of the relay server per registered idle host: starts `vyn-relais` on loopback,
// registers 5,000 hosts from a second process (this program run again in client mode, so the clients'
// memory is not the relay's), and reads the relay's VmRSS before and after.
//
//   relais_bench                 measures and prints RESULT lines last
//   relais_bench --klienten ...  (internal) the client process
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "relais_klient.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using vyn::test::TestKlient;

constexpr int anzahlHosts = 5'000;

void descriptorenErhoehen() {
  rlimit grenze{};
  if (getrlimit(RLIMIT_NOFILE, &grenze) == 0) {
    grenze.rlim_cur = grenze.rlim_max;
    setrlimit(RLIMIT_NOFILE, &grenze);
  }
}

// Registers `anzahl` hosts, reports "bereit <registered>" and holds them until its input closes.
int klienten(std::uint16_t port, const std::filesystem::path& ca, int anzahl) {
  descriptorenErhoehen();
  auto kontext = vyn::test::klientKontext(ca);
  if (!kontext) return 1;
  std::vector<TestKlient> hosts;
  hosts.reserve(static_cast<std::size_t>(anzahl));
  int angemeldet = 0;
  for (int i = 0; i < anzahl; ++i) {
    TestKlient k(kontext);
    if (!k.verbinden(port)) continue;
    char geheim[65];
    std::snprintf(geheim, sizeof geheim, "%064X", 0xB0000000u + static_cast<unsigned>(i));
    const nlohmann::json da = {{"t", "da"},         {"id", std::to_string(100'000'000 + i)},
                               {"geheim", geheim},  {"programm", "VYN Remote macOS"},
                               {"version", "0.1.0"}};
    if (!k.schreiben(da)) continue;
    auto antwort = k.lesen(30s);
    if (antwort.art == TestKlient::Art::rahmen && antwort.wert.is_object() && antwort.wert.value("ok", false) == true) {
      ++angemeldet;
      hosts.push_back(std::move(k));
    }
  }
  std::cout << "bereit " << angemeldet << std::endl;
  std::string egal;
  while (std::getline(std::cin, egal)) {
  }
  return 0;
}

int messen() {
  char vorlage[] = "/tmp/vyn-relais-bench-XXXXXX";
  if (!::mkdtemp(vorlage)) return 1;
  const std::filesystem::path ordner = vorlage;
  auto zert = vyn::test::testZertifikateErzeugen(ordner / "tls");
  if (!zert) return 1;

  vyn::test::RelaisProzess relais;
  if (!relais.starten(VYN_RELAIS_PROGRAMM,
                      {"--zertifikat", zert->zertifikat.string(), "--schluessel", zert->schluessel.string(),
                       "--datenbank", (ordner / "relais.sqlite").string(), "--adresse", "127.0.0.1", "--port", "0",
                       "--max-pro-adresse", "19000", "--max-verbindungen", "19000", "--stille-ms", "3600000"})) {
    std::cerr << "vyn-relais startet nicht\n";
    return 1;
  }
  std::this_thread::sleep_for(300ms);
  const auto vorher = vyn::test::residentKb(relais.pid());

  // The client process: this program again, its input and output on pipes.
  int hin[2], her[2];
  if (::pipe2(hin, O_CLOEXEC) != 0 || ::pipe2(her, O_CLOEXEC) != 0) return 1;
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_adddup2(&aktionen, hin[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&aktionen, her[1], STDOUT_FILENO);
  std::string selbst = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> argumente = {selbst, "--klienten", std::to_string(relais.port()), zert->ca.string(),
                                        std::to_string(anzahlHosts)};
  std::vector<char*> argv;
  for (auto& a : argumente) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t klient = -1;
  const auto beginn = std::chrono::steady_clock::now();
  const int fehler = ::posix_spawn(&klient, selbst.c_str(), &aktionen, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&aktionen);
  ::close(hin[0]);
  ::close(her[1]);
  if (fehler != 0) return 1;

  std::string zeile;
  char z;
  while (::read(her[0], &z, 1) == 1 && z != '\n') zeile += z;
  const double sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - beginn).count();
  const int angemeldet = zeile.rfind("bereit ", 0) == 0 ? std::atoi(zeile.c_str() + 7) : 0;
  std::this_thread::sleep_for(500ms);
  const auto nachher = vyn::test::residentKb(relais.pid());

  ::close(hin[1]);
  ::waitpid(klient, nullptr, 0);
  ::close(her[0]);
  relais.beenden();
  std::error_code egal;
  std::filesystem::remove_all(ordner, egal);

  if (!vorher || !nachher || angemeldet <= 0) {
    std::cerr << "Messung gescheitert (angemeldet: " << angemeldet << ")\n";
    return 1;
  }
  const double kbProHost = static_cast<double>(*nachher - *vorher) / angemeldet;
  std::printf("angemeldete Hosts: %d von %d in %.1f s\n", angemeldet, anzahlHosts, sekunden);
  std::printf("vyn-relais VmRSS: vorher %ld KB, nachher %ld KB\n", *vorher, *nachher);
  std::printf("RESULT relais_kb_pro_host %.1f KB\n", kbProHost);
  return angemeldet == anzahlHosts ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  if (argc == 5 && std::string(argv[1]) == "--klienten")
    return klienten(static_cast<std::uint16_t>(std::atoi(argv[2])), argv[3], std::atoi(argv[4]));
  return messen();
}
