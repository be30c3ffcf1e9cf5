// The relay server's program entry: reads the command line, starts the relay and serves until SIGINT
// or SIGTERM. Log lines go to standard output, one per line, with the local time in front.
#include <pthread.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "relais/relais.h"

namespace {

void protokollieren(const std::string& zeile) {
  static std::mutex sperre;
  const std::time_t jetzt = std::time(nullptr);
  std::tm ortszeit{};
  localtime_r(&jetzt, &ortszeit);
  char zeit[32];
  std::strftime(zeit, sizeof zeit, "%Y-%m-%d %H:%M:%S", &ortszeit);
  std::lock_guard halten(sperre);
  std::cout << zeit << " " << zeile << std::endl;
}

// Every idle registration holds one descriptor; the soft limit is often far below what is allowed.
// The connection limit then stays below what the process may open (a few are the loop's and the
// database's), so a full relay refuses connections instead of failing to accept them.
void descriptorenErhoehen(vyn::RelaisEinstellungen& e) {
  rlimit grenze{};
  if (getrlimit(RLIMIT_NOFILE, &grenze) != 0) return;
  if (grenze.rlim_cur < grenze.rlim_max) {
    grenze.rlim_cur = grenze.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &grenze) != 0) getrlimit(RLIMIT_NOFILE, &grenze);
  }
  constexpr rlim_t reserve = 64;
  if (grenze.rlim_cur != RLIM_INFINITY && grenze.rlim_cur > reserve && e.maxVerbindungen > grenze.rlim_cur - reserve) {
    e.maxVerbindungen = grenze.rlim_cur - reserve;
    protokollieren("Höchstens " + std::to_string(e.maxVerbindungen) + " Verbindungen (Grenze der Dateideskriptoren)");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string_view> argumente(argv + 1, argv + argc);
  const auto zeile = vyn::befehlszeileLesen(argumente);
  if (zeile.hilfe) {
    std::cout << vyn::befehlszeileHilfe();
    return 0;
  }
  if (!zeile.einstellungen) {
    std::cerr << zeile.fehler << "\n\n" << vyn::befehlszeileHilfe();
    return 2;
  }
  auto einstellungen = *zeile.einstellungen;
  descriptorenErhoehen(einstellungen);

  // The signals are taken by one waiting thread instead of a handler, so stopping is ordinary code.
  sigset_t signale;
  sigemptyset(&signale);
  sigaddset(&signale, SIGINT);
  sigaddset(&signale, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signale, nullptr);

  std::string fehler;
  auto relais = vyn::Relais::erstellen(einstellungen, protokollieren, fehler);
  if (!relais) {
    protokollieren("Start gescheitert: " + fehler);
    return 1;
  }
  protokollieren("VYN-Relais lauscht auf " + einstellungen.adresse + ":" + std::to_string(relais->port()));

  std::thread waechter([&] {
    int signal = 0;
    sigwait(&signale, &signal);
    protokollieren("Signal " + std::to_string(signal) + ": VYN-Relais endet");
    relais->stoppen();
  });
  relais->laufen();
  waechter.join();
  relais.reset();
  protokollieren("VYN-Relais beendet");
  return 0;
}
