#include "plattform/linux/sockel.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace vyn {

using namespace std::chrono_literals;

// A name lookup that runs on a thread of its own, because the resolver has no time limit of its own.
// The waiting connection gives up at its limit; the lookup then finishes into this cell, which nobody
// reads any more.
struct Aufloesung {
  std::mutex sperre;
  std::condition_variable fertig;
  bool erledigt = false;
  bool abgebrochen = false;
  std::vector<Adresse> adressen;
};

namespace {

// A pause between two rounds of refused attempts, so a listener that is just coming up is found soon
// without hammering it.
constexpr auto wiederholPause = 200ms;

std::vector<Adresse> nachschlagen(const std::string& host, std::uint16_t port, bool nurZiffern) {
  addrinfo hinweise{};
  hinweise.ai_family = AF_UNSPEC;
  hinweise.ai_socktype = SOCK_STREAM;
  hinweise.ai_flags = AI_NUMERICSERV | (nurZiffern ? AI_NUMERICHOST : 0);
  addrinfo* liste = nullptr;
  std::vector<Adresse> adressen;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hinweise, &liste) != 0) return adressen;
  for (auto* a = liste; a; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Adresse adresse;
    std::memcpy(&adresse.roh, a->ai_addr, a->ai_addrlen);
    adresse.laenge = a->ai_addrlen;
    adressen.push_back(adresse);
  }
  ::freeaddrinfo(liste);
  return adressen;
}

void nodelay(int fd) {
  int ein = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &ein, sizeof ein);
}

int millisekunden(Uhr::Dauer dauer) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(dauer).count();
  return static_cast<int>(std::clamp<std::int64_t>(ms, 0, 60'000));
}

}  // namespace

Uhr::Dauer restzeit(Uhr::Zeitpunkt frist) {
  return std::max(Uhr::Dauer::zero(), frist - Uhr::gemeinsam().jetzt());
}

Sockel::Sockel(int fd) : fd_(fd) { nodelay(fd_); }

Sockel::~Sockel() {
  {
    std::scoped_lock lock(sperre_);
    if (aufloesung_) {
      std::scoped_lock l(aufloesung_->sperre);
      aufloesung_->abgebrochen = true;
    }
  }
  if (fd_ >= 0) ::close(fd_);
}

std::vector<Adresse> Sockel::aufloesen(const std::string& host, std::uint16_t port, Zeitpunkt frist) {
  auto adressen = nachschlagen(host, port, true);
  if (!adressen.empty()) return adressen;
  auto aufloesung = std::make_shared<Aufloesung>();
  {
    std::scoped_lock lock(sperre_);
    if (geschlossen_) return {};
    aufloesung_ = aufloesung;
  }
  std::thread([aufloesung, host, port] {
    auto gefunden = nachschlagen(host, port, false);
    std::scoped_lock lock(aufloesung->sperre);
    aufloesung->adressen = std::move(gefunden);
    aufloesung->erledigt = true;
    aufloesung->fertig.notify_all();
  }).detach();
  std::unique_lock lock(aufloesung->sperre);
  while (!aufloesung->erledigt && !aufloesung->abgebrochen) {
    const auto rest = restzeit(frist);
    if (rest == Uhr::Dauer::zero()) return {};
    aufloesung->fertig.wait_for(lock, rest);
  }
  return std::move(aufloesung->adressen);
}

bool Sockel::verbinden(const std::string& host, std::uint16_t port, Zeitpunkt frist, bool keepAlive) {
  std::vector<Adresse> adressen;
  for (;;) {
    // A name that does not resolve yet is asked again in the next round, like a refused address.
    if (adressen.empty()) adressen = aufloesen(host, port, frist);
    for (std::size_t i = 0; i < adressen.size(); ++i) {
      if (geschlossen_) return false;
      // Each address gets its share of the time left, so one that swallows packets does not use up
      // the limit before the next is tried.
      const auto anteil = restzeit(frist) / static_cast<long>(adressen.size() - i);
      if (versuchen(adressen[i], Uhr::gemeinsam().jetzt() + anteil, keepAlive)) return true;
    }
    std::unique_lock lock(sperre_);
    const auto rest = restzeit(frist);
    if (geschlossen_ || rest == Uhr::Dauer::zero()) return false;
    pause_.wait_for(lock, std::min<Uhr::Dauer>(rest, wiederholPause));
    if (geschlossen_ || restzeit(frist) == Uhr::Dauer::zero()) return false;
  }
}

bool Sockel::versuchen(const Adresse& adresse, Zeitpunkt frist, bool keepAlive) {
  const int neu = ::socket(adresse.roh.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (neu < 0) return false;
  {
    std::scoped_lock lock(sperre_);
    if (geschlossen_) {
      ::close(neu);
      return false;
    }
    fd_ = neu;
  }
  nodelay(fd_);
  if (keepAlive) {
    int ein = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &ein, sizeof ein);
  }
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&adresse.roh), adresse.laenge) == 0) return true;
  if (errno == EINPROGRESS && warten(POLLOUT, frist) && !geschlossen_) {
    int fehler = 0;
    socklen_t laenge = sizeof fehler;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &fehler, &laenge) == 0 && fehler == 0) return true;
  }
  verwerfen();
  return false;
}

// Drops a failed attempt's socket under the lock, so a concurrent `schliessen` never shuts down a
// descriptor number that is being given back.
void Sockel::verwerfen() {
  std::scoped_lock lock(sperre_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool warteAuf(int fd, short ereignis, std::optional<Uhr::Zeitpunkt> frist, const std::atomic<bool>& geschlossen) {
  pollfd eintrag{fd, ereignis, 0};
  for (;;) {
    if (geschlossen) return false;
    int ms = -1;
    if (frist) {
      const auto rest = restzeit(*frist);
      if (rest == Uhr::Dauer::zero()) return false;
      ms = millisekunden(rest);
    }
    const int r = ::poll(&eintrag, 1, ms);
    if (r > 0) return !geschlossen;
    if (r < 0 && errno != EINTR) return false;
  }
}

bool Sockel::warten(short ereignis, std::optional<Zeitpunkt> frist) const {
  return warteAuf(fd_, ereignis, frist, geschlossen_);
}

bool Sockel::beendet() const {
  if (geschlossen_) return true;
  if (fd_ < 0) return false;
  pollfd eintrag{fd_, POLLRDHUP, 0};
  int n = 0;
  do n = ::poll(&eintrag, 1, 0);
  while (n < 0 && errno == EINTR);
  return n > 0 && (eintrag.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void Sockel::schliessen() {
  std::scoped_lock lock(sperre_);
  geschlossen_ = true;
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  if (aufloesung_) {
    std::scoped_lock l(aufloesung_->sperre);
    aufloesung_->abgebrochen = true;
    aufloesung_->fertig.notify_all();
  }
  pause_.notify_all();
}

}  // namespace vyn
