#include "plattform/linux/tcp_transport.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "plattform/teilfolge.h"

namespace vyn {

TcpTransport::TcpTransport(std::string host, std::uint16_t port) : host_(std::move(host)), port_(port) {}

TcpTransport::TcpTransport(int fd) : sockel_(fd), verbunden_(true) {}

bool TcpTransport::starten(Zeitpunkt frist) {
  if (sockel_.geschlossen()) return false;
  if (!verbunden_) verbunden_ = sockel_.verbinden(host_, port_, frist, false);
  return verbunden_;
}

std::string TcpTransport::gegenstelle() const {
  sockaddr_storage adresse{};
  socklen_t laenge = sizeof adresse;
  if (::getpeername(sockel_.fd(), reinterpret_cast<sockaddr*>(&adresse), &laenge) != 0) return {};
  std::array<char, INET6_ADDRSTRLEN> text{};
  if (adresse.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(adresse);
    if (!::inet_ntop(AF_INET, &v4.sin_addr, text.data(), text.size())) return {};
    return std::string(text.data()) + ":" + std::to_string(ntohs(v4.sin_port));
  }
  if (adresse.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(adresse);
    if (!::inet_ntop(AF_INET6, &v6.sin6_addr, text.data(), text.size())) return {};
    // Appended piece by piece: g++ 12 takes `"[" + std::string(...)` for an overlapping copy at -O3.
    std::string aus = "[";
    aus += text.data();
    aus += "]:";
    aus += std::to_string(ntohs(v6.sin6_port));
    return aus;
  }
  return {};
}

std::size_t TcpTransport::lesen(std::span<std::uint8_t> ziel, std::optional<Zeitpunkt> frist) {
  if (!verbunden_ || ziel.empty()) return 0;
  for (;;) {
    if (sockel_.geschlossen()) return 0;
    const auto n = ::recv(sockel_.fd(), ziel.data(), ziel.size(), MSG_DONTWAIT);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return 0;
    if (!sockel_.warten(POLLIN, frist)) return 0;
  }
}

bool TcpTransport::schreiben(std::span<const std::uint8_t> daten, Zeitpunkt frist) {
  return schreibenAlle(std::span(&daten, 1), frist);
}

bool TcpTransport::schreibenAlle(std::span<const std::span<const std::uint8_t>> teile, Zeitpunkt frist) {
  if (!verbunden_) return false;
  Teilfolge folge(teile);
  while (!folge.fertig()) {
    if (sockel_.geschlossen()) return false;
    std::array<iovec, Teilfolge::hoechstens> stuecke{};
    msghdr nachricht{};
    nachricht.msg_iov = stuecke.data();
    nachricht.msg_iovlen = static_cast<std::size_t>(folge.auslegen(stuecke));
    const auto n = ::sendmsg(sockel_.fd(), &nachricht, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      folge.weiter(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!sockel_.warten(POLLOUT, frist)) return false;
      continue;
    }
    return false;
  }
  return true;
}

void TcpTransport::schliessen() { sockel_.schliessen(); }

std::unique_ptr<TcpLauscher> TcpLauscher::oeffnen(const std::string& adresse, std::uint16_t port) {
  addrinfo hinweise{};
  hinweise.ai_family = AF_UNSPEC;
  hinweise.ai_socktype = SOCK_STREAM;
  hinweise.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* liste = nullptr;
  if (::getaddrinfo(adresse.empty() ? nullptr : adresse.c_str(), std::to_string(port).c_str(), &hinweise, &liste) != 0) {
    return nullptr;
  }
  std::unique_ptr<TcpLauscher> lauscher;
  // The caller reads why it failed from errno.
  int grund = EADDRNOTAVAIL;
  for (auto* a = liste; a && !lauscher; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      grund = errno;
      continue;
    }
    int ein = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &ein, sizeof ein);
    sockaddr_storage gebunden{};
    socklen_t laenge = sizeof gebunden;
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&gebunden), &laenge) == 0) {
      const auto echterPort = gebunden.ss_family == AF_INET6
                                  ? reinterpret_cast<const sockaddr_in6*>(&gebunden)->sin6_port
                                  : reinterpret_cast<const sockaddr_in*>(&gebunden)->sin_port;
      lauscher = std::make_unique<TcpLauscher>(fd, ntohs(echterPort));
    } else {
      grund = errno;
      ::close(fd);
    }
  }
  ::freeaddrinfo(liste);
  if (!lauscher) errno = grund;
  return lauscher;
}

TcpLauscher::~TcpLauscher() { ::close(fd_); }

std::unique_ptr<Transport> TcpLauscher::annehmen(std::optional<Zeitpunkt> frist) {
  for (;;) {
    if (geschlossen_) return nullptr;
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) return std::make_unique<TcpTransport>(fd);
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return nullptr;
    if (!warteAuf(fd_, POLLIN, frist, geschlossen_)) return nullptr;
  }
}

void TcpLauscher::schliessen() {
  geschlossen_ = true;
  ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace vyn
