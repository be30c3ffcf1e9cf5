#include "basis/heimnetz.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "basis/text.h"

namespace vyn {

namespace {

constexpr std::string_view suchKennung = "VYNR-SUCHE";
constexpr std::string_view hierKennung = "VYNR-HIER";

std::string punktform(std::uint32_t adresseNetz) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{adresseNetz};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

}  // namespace

std::string Heimnetz::suchText(std::string_view id) { return std::string(suchKennung) + "|" + std::string(id); }

bool Heimnetz::istSucheNach(std::string_view datagramm, std::string_view id) {
  const auto felder = teilen(utf8Ersetzen(datagramm), '|', true);
  return felder.size() == 2 && felder[0] == suchKennung && felder[1] == id;
}

std::string Heimnetz::antwortText(std::string_view id, std::string_view rechnername) {
  std::string name(rechnername.empty() ? "Mac" : rechnername);
  for (auto& c : name) {
    if (c == '|') c = ' ';
  }
  return std::string(hierKennung) + "|" + std::string(id) + "|" + name + "|mac|" + std::to_string(verbindungsPort);
}

std::optional<std::pair<std::string, std::string>> Heimnetz::antwortLesen(std::string_view datagramm,
                                                                           std::string_view id) {
  const auto felder = teilen(utf8Ersetzen(datagramm), '|', false);
  if (felder.size() < 4 || felder[0] != hierKennung || felder[1] != id) return std::nullopt;
  return std::pair{felder[2], felder[3]};
}

std::vector<std::uint32_t> Heimnetz::ziele(const std::vector<Schnittstelle>& schnittstellen) {
  std::vector<std::uint32_t> liste = {INADDR_BROADCAST};
  for (const auto& s : schnittstellen) {
    if (s.oben && !s.loopback) liste.push_back(s.adresse | ~s.maske);
  }
  return liste;
}

std::optional<std::vector<Heimnetz::Schnittstelle>> Heimnetz::schnittstellen() {
  ifaddrs* liste = nullptr;
  if (getifaddrs(&liste) != 0) return std::nullopt;
  std::vector<Schnittstelle> ergebnis;
  for (auto* i = liste; i; i = i->ifa_next) {
    if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET) continue;
    ergebnis.push_back({ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr),
                        ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr),
                        (i->ifa_flags & IFF_UP) != 0, (i->ifa_flags & IFF_LOOPBACK) != 0});
  }
  freeifaddrs(liste);
  return ergebnis;
}

std::optional<Heimnetz::Fund> Heimnetz::suchen(std::string_view id, int ms,
                                               std::optional<std::vector<std::uint32_t>> ziele, std::uint16_t port) {
  using Uhrzeit = std::chrono::steady_clock;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  const int an = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &an, sizeof an);
  const timeval warten{0, 200'000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &warten, sizeof warten);
  if (!ziele) {
    auto liste = schnittstellen();
    ziele = Heimnetz::ziele(liste.value_or(std::vector<Schnittstelle>{}));
  }
  const auto text = suchText(id);
  const auto frist = Uhrzeit::now() + std::chrono::milliseconds(ms);
  auto naechstesSenden = Uhrzeit::time_point::min();
  std::optional<Fund> fund;
  while (!fund && Uhrzeit::now() < frist) {
    if (Uhrzeit::now() >= naechstesSenden) {
      for (auto ziel : *ziele) {
        sockaddr_in an{};
        an.sin_family = AF_INET;
        an.sin_port = htons(port);
        an.sin_addr.s_addr = htonl(ziel);
        ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&an), sizeof an);
      }
      naechstesSenden = Uhrzeit::now() + std::chrono::milliseconds(500);
    }
    char puffer[512];
    sockaddr_in von{};
    socklen_t vonLaenge = sizeof von;
    const ssize_t n = ::recvfrom(fd, puffer, sizeof puffer, 0, reinterpret_cast<sockaddr*>(&von), &vonLaenge);
    if (n <= 0) continue;
    if (auto antwort = antwortLesen(std::string_view(puffer, static_cast<size_t>(n)), id)) {
      fund = Fund{punktform(von.sin_addr.s_addr), antwort->first, antwort->second};
    }
  }
  ::close(fd);
  return fund;
}

std::unique_ptr<Heimnetz::Antworter> Heimnetz::Antworter::starten(Antwort antwort, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  const int an = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &an, sizeof an);
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &an, sizeof an);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(port);
  adresse.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t laenge = sizeof adresse;
  const int wecker = ::eventfd(0, EFD_CLOEXEC);
  if (wecker < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&adresse), &laenge) != 0) {
    ::close(fd);
    if (wecker >= 0) ::close(wecker);
    return nullptr;
  }
  return std::make_unique<Antworter>(Schluessel{}, fd, wecker, ntohs(adresse.sin_port), std::move(antwort));
}

Heimnetz::Antworter::Antworter(Schluessel, int fd, int wecker, std::uint16_t port, Antwort antwort)
    : fd_(fd), wecker_(wecker), port_(port), antwort_(std::move(antwort)), faden_([this] { laufen(); }) {}

Heimnetz::Antworter::~Antworter() {
  const std::uint64_t eins = 1;
  [[maybe_unused]] auto n = ::write(wecker_, &eins, sizeof eins);
  faden_.join();
  ::close(fd_);
  ::close(wecker_);
}

void Heimnetz::Antworter::laufen() {
  pthread_setname_np(pthread_self(), "vyn.suche");
  pollfd warten[2] = {{fd_, POLLIN, 0}, {wecker_, POLLIN, 0}};
  for (;;) {
    if (::poll(warten, 2, -1) < 0) continue;
    if (warten[1].revents) return;
    char puffer[512];
    sockaddr_in von{};
    socklen_t vonLaenge = sizeof von;
    // A longer datagram is cut to 512 bytes; the rest is discarded by the kernel.
    const ssize_t n = ::recvfrom(fd_, puffer, sizeof puffer, 0, reinterpret_cast<sockaddr*>(&von), &vonLaenge);
    if (n <= 0) continue;
    if (auto text = antwort_(std::string_view(puffer, static_cast<size_t>(n)))) {
      ::sendto(fd_, text->data(), text->size(), 0, reinterpret_cast<sockaddr*>(&von), vonLaenge);
    }
  }
}

}  // namespace vyn
