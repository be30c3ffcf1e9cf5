#include "relais_klient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <utility>

extern char** environ;

namespace vyn::test {

std::string relaisRahmen(const nlohmann::json& nachricht) {
  const std::string text = nachricht.dump();
  const auto n = static_cast<std::uint32_t>(text.size());
  std::string bytes = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                       static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
  return bytes + text;
}

TestKlient::TestKlient(std::shared_ptr<SSL_CTX> k) : kontext(std::move(k)) {}

TestKlient::~TestKlient() { schliessen(); }

TestKlient::TestKlient(TestKlient&& anderer) noexcept
    : kontext(std::move(anderer.kontext)), ssl(std::move(anderer.ssl)), fd(std::exchange(anderer.fd, -1)) {}

TestKlient& TestKlient::operator=(TestKlient&& anderer) noexcept {
  if (this != &anderer) {
    schliessen();
    kontext = std::move(anderer.kontext);
    ssl = std::move(anderer.ssl);
    fd = std::exchange(anderer.fd, -1);
  }
  return *this;
}

void TestKlient::schliessen() {
  ssl.reset();
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool TestKlient::tcpVerbinden(std::uint16_t port, const std::string& quelle) {
  schliessen();
  fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (!quelle.empty()) {
    sockaddr_in von{};
    von.sin_family = AF_INET;
    ::inet_pton(AF_INET, quelle.c_str(), &von.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&von), sizeof von) != 0) return false;
  }
  sockaddr_in an{};
  an.sin_family = AF_INET;
  an.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &an.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&an), sizeof an) != 0) return false;
  int eins = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &eins, sizeof eins);
  return true;
}

bool TestKlient::tcpSchreiben(std::string_view bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool TestKlient::verbinden(std::uint16_t port, std::string_view oeffnung, const std::string& quelle) {
  if (!tcpVerbinden(port, quelle)) return false;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  ssl.reset(SSL_new(kontext.get()));
  if (!ssl) return false;
  SSL_set_fd(ssl.get(), fd);
  SSL_set_tlsext_host_name(ssl.get(), "localhost");
  SSL_set1_host(ssl.get(), "localhost");
  const auto frist = std::chrono::steady_clock::now() + 10s;
  if (sslSchleife([&] { return SSL_connect(ssl.get()); }, frist) <= 0) return false;
  return oeffnung.empty() || roh(oeffnung);
}

bool TestKlient::warten(short ereignis, Frist frist) {
  const auto rest = std::chrono::duration_cast<Millis>(frist - std::chrono::steady_clock::now()).count();
  if (rest <= 0) return false;
  pollfd p{fd, ereignis, 0};
  return ::poll(&p, 1, static_cast<int>(rest)) > 0;
}

template <class Op>
int TestKlient::sslSchleife(Op op, Frist frist) {
  for (;;) {
    ERR_clear_error();
    const int r = op();
    if (r > 0) return r;
    const int fehler = SSL_get_error(ssl.get(), r);
    if (fehler == SSL_ERROR_WANT_READ) {
      if (!warten(POLLIN, frist)) return 0;
    } else if (fehler == SSL_ERROR_WANT_WRITE) {
      if (!warten(POLLOUT, frist)) return 0;
    } else {
      return -1;
    }
  }
}

bool TestKlient::roh(std::string_view bytes) {
  if (!ssl) return false;
  const auto frist = std::chrono::steady_clock::now() + 30s;
  std::size_t fertig = 0;
  while (fertig < bytes.size()) {
    const int stueck = static_cast<int>(std::min<std::size_t>(bytes.size() - fertig, 1 << 20));
    const int r = sslSchleife([&] { return SSL_write(ssl.get(), bytes.data() + fertig, stueck); }, frist);
    if (r <= 0) return false;
    fertig += static_cast<std::size_t>(r);
  }
  return true;
}

bool TestKlient::schreiben(const nlohmann::json& nachricht) { return roh(relaisRahmen(nachricht)); }

int TestKlient::rohLesen(char* ziel, std::size_t n, Frist frist) {
  std::size_t da = 0;
  while (da < n) {
    const int r = sslSchleife([&] { return SSL_read(ssl.get(), ziel + da, static_cast<int>(n - da)); }, frist);
    if (r <= 0) return r;
    da += static_cast<std::size_t>(r);
  }
  return 1;
}

std::optional<std::string> TestKlient::bytes(std::size_t n, Millis grenze) {
  if (!ssl) return {};
  std::string puffer(n, '\0');
  if (rohLesen(puffer.data(), n, std::chrono::steady_clock::now() + grenze) <= 0) return {};
  return puffer;
}

TestKlient::Gelesen TestKlient::lesen(Millis grenze) {
  if (!ssl) return {Art::ende, {}};
  const auto frist = std::chrono::steady_clock::now() + grenze;
  unsigned char kopf[4];
  int r = rohLesen(reinterpret_cast<char*>(kopf), 4, frist);
  if (r <= 0) return {r == 0 ? Art::zeit : Art::ende, {}};
  const std::uint32_t n = kopf[0] | (kopf[1] << 8) | (kopf[2] << 16) | (static_cast<std::uint32_t>(kopf[3]) << 24);
  if (n < 1 || n > 16'384) return {Art::ende, {}};
  std::string koerper(n, '\0');
  r = rohLesen(koerper.data(), n, frist);
  if (r <= 0) return {r == 0 ? Art::zeit : Art::ende, {}};
  return {Art::rahmen, nlohmann::json::parse(koerper, nullptr, false)};
}

bool TestKlient::endet(Millis grenze) {
  if (!ssl) return fd < 0 || [&] {
    // A plain TCP client: the end shows as a read of 0 bytes or an error.
    const auto frist = std::chrono::steady_clock::now() + grenze;
    char puffer[256];
    while (warten(POLLIN, frist)) {
      const auto r = ::recv(fd, puffer, sizeof puffer, 0);
      if (r <= 0) return true;
    }
    return false;
  }();
  const auto frist = std::chrono::steady_clock::now() + grenze;
  char puffer[4096];
  for (;;) {
    const int r = sslSchleife([&] { return SSL_read(ssl.get(), puffer, sizeof puffer); }, frist);
    if (r < 0) return true;
    if (r == 0) return false;
  }
}

RelaisProzess::~RelaisProzess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (leser.joinable()) leser.join();
}

bool RelaisProzess::starten(const std::filesystem::path& programm, const std::vector<std::string>& argumente,
                            Millis grenze) {
  int rohr[2];
  if (::pipe2(rohr, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_adddup2(&aktionen, rohr[1], STDOUT_FILENO);
  std::vector<std::string> alle = {programm.string()};
  alle.insert(alle.end(), argumente.begin(), argumente.end());
  std::vector<char*> argv;
  for (auto& a : alle) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int fehler = ::posix_spawn(&pid_, programm.c_str(), &aktionen, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&aktionen);
  ::close(rohr[1]);
  if (fehler != 0) {
    pid_ = -1;
    ::close(rohr[0]);
    return false;
  }
  leser = std::thread([this, fd = rohr[0]] { lesen(fd); });
  std::unique_lock halten(sperre);
  const std::string merkmal = "lauscht auf ";
  const bool da = neu.wait_for(halten, grenze, [&] {
    for (const auto& zeile : zeilen_)
      if (auto stelle = zeile.find(merkmal); stelle != std::string::npos) {
        port_ = static_cast<std::uint16_t>(std::stoi(zeile.substr(zeile.rfind(':') + 1)));
        return true;
      }
    return ende;
  });
  return da && port_ != 0;
}

void RelaisProzess::lesen(int fd) {
  std::string rest;
  char puffer[4096];
  for (;;) {
    const auto n = ::read(fd, puffer, sizeof puffer);
    if (n <= 0) break;
    rest.append(puffer, static_cast<std::size_t>(n));
    std::lock_guard halten(sperre);
    for (auto ende = rest.find('\n'); ende != std::string::npos; ende = rest.find('\n')) {
      zeilen_.push_back(rest.substr(0, ende));
      rest.erase(0, ende + 1);
    }
    neu.notify_all();
  }
  ::close(fd);
  std::lock_guard halten(sperre);
  ende = true;
  neu.notify_all();
}

std::vector<std::string> RelaisProzess::zeilen() {
  std::lock_guard halten(sperre);
  return zeilen_;
}

int RelaisProzess::beenden() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  if (leser.joinable()) leser.join();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<long> residentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string zeile;
  while (std::getline(status, zeile))
    if (zeile.rfind("VmRSS:", 0) == 0) return std::stol(zeile.substr(6));
  return {};
}

}  // namespace vyn::test
