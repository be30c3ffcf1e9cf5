#include "https_testserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace vyn::test {

namespace {

bool gleichOhneGross(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

const char* statusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

bool schreibenAlles(SSL* ssl, const char* daten, std::size_t anzahl) {
  while (anzahl > 0) {
    std::size_t n = 0;
    if (SSL_write_ex(ssl, daten, anzahl, &n) != 1) return false;
    daten += n;
    anzahl -= n;
  }
  return true;
}

// Reads the head and, by its "Content-Length", the body of one request.
std::optional<HttpAnfrage> anfrageLesen(SSL* ssl) {
  std::string puffer;
  std::size_t kopfEnde = std::string::npos;
  char stueck[4096];
  while ((kopfEnde = puffer.find("\r\n\r\n")) == std::string::npos) {
    std::size_t n = 0;
    if (SSL_read_ex(ssl, stueck, sizeof stueck, &n) != 1 || puffer.size() > (1 << 20)) return std::nullopt;
    puffer.append(stueck, n);
  }
  HttpAnfrage anfrage;
  const std::string kopf = puffer.substr(0, kopfEnde);
  std::size_t zeilenAnfang = 0;
  bool ersteZeile = true;
  while (zeilenAnfang <= kopf.size()) {
    auto ende = kopf.find("\r\n", zeilenAnfang);
    if (ende == std::string::npos) ende = kopf.size();
    const std::string zeile = kopf.substr(zeilenAnfang, ende - zeilenAnfang);
    zeilenAnfang = ende + 2;
    if (ersteZeile) {
      ersteZeile = false;
      const auto a = zeile.find(' ');
      const auto b = zeile.find(' ', a + 1);
      if (a == std::string::npos || b == std::string::npos) return std::nullopt;
      anfrage.methode = zeile.substr(0, a);
      anfrage.ziel = zeile.substr(a + 1, b - a - 1);
      continue;
    }
    const auto doppelpunkt = zeile.find(':');
    if (doppelpunkt == std::string::npos) continue;
    std::string wert = zeile.substr(doppelpunkt + 1);
    while (!wert.empty() && wert.front() == ' ') wert.erase(0, 1);
    anfrage.kopf.emplace_back(zeile.substr(0, doppelpunkt), wert);
  }
  anfrage.koerper = puffer.substr(kopfEnde + 4);
  const std::size_t laenge = std::stoul(anfrage.kopfWert("Content-Length").value_or("0"));
  while (anfrage.koerper.size() < laenge) {
    std::size_t n = 0;
    if (SSL_read_ex(ssl, stueck, sizeof stueck, &n) != 1) return std::nullopt;
    anfrage.koerper.append(stueck, n);
  }
  return anfrage;
}

}  // namespace

std::optional<std::string> HttpAnfrage::kopfWert(std::string_view name) const {
  for (const auto& [n, w] : kopf) {
    if (gleichOhneGross(n, name)) return w;
  }
  return std::nullopt;
}

HttpAntwort HttpAntwort::text(int status, std::string koerper) {
  HttpAntwort antwort;
  antwort.status = status;
  antwort.koerper = std::make_shared<const std::string>(std::move(koerper));
  return antwort;
}

HttpAntwort HttpAntwort::umleitung(std::string ziel, int status) {
  HttpAntwort antwort;
  antwort.status = status;
  antwort.kopfzeilen.push_back("Location: " + ziel);
  return antwort;
}

HttpsTestServer::HttpsTestServer(const TestCA& ca, const std::vector<std::string>& namen, Skript skript)
    : namen_(namen), skript_(std::move(skript)) {
  const Ausweis ausweis = ca.ausstellen(namen);
  std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  if (!ctx || SSL_CTX_use_certificate(ctx.get(), ausweis.zertifikat.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx.get(), ausweis.schluessel.get()) != 1) {
    throw std::runtime_error("HTTPS test server: context");
  }
  ctx_ = ctx;
  lauscher_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t laenge = sizeof adresse;
  if (lauscher_ < 0 || ::bind(lauscher_, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 ||
      ::listen(lauscher_, 64) != 0 || ::getsockname(lauscher_, reinterpret_cast<sockaddr*>(&adresse), &laenge) != 0 ||
      ::pipe2(wecker_, O_CLOEXEC) != 0) {
    throw std::runtime_error("HTTPS test server: listen");
  }
  port_ = ntohs(adresse.sin_port);
  lauscherFaden_ = std::thread([this] { lauschen(); });
}

HttpsTestServer::~HttpsTestServer() {
  [[maybe_unused]] const auto n = ::write(wecker_[1], "x", 1);
  {
    std::scoped_lock lock(sperre_);
    for (const int fd : offen_) ::shutdown(fd, SHUT_RDWR);
  }
  lauscherFaden_.join();
  for (auto& faden : faeden_) faden.join();
  ::close(lauscher_);
  ::close(wecker_[0]);
  ::close(wecker_[1]);
}

std::vector<std::string> HttpsTestServer::verbindenZu() const {
  std::vector<std::string> eintraege;
  for (const auto& name : namen_) eintraege.push_back(name + ":443:127.0.0.1:" + std::to_string(port_));
  return eintraege;
}

std::vector<HttpAnfrage> HttpsTestServer::anfragen() const {
  std::scoped_lock lock(sperre_);
  return anfragen_;
}

void HttpsTestServer::lauschen() {
  for (;;) {
    pollfd eintraege[2] = {{lauscher_, POLLIN, 0}, {wecker_[0], POLLIN, 0}};
    if (::poll(eintraege, 2, -1) < 0) continue;
    if (eintraege[1].revents) return;
    const int fd = ::accept4(lauscher_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++verbindungen_;
    std::scoped_lock lock(sperre_);
    offen_.push_back(fd);
    faeden_.emplace_back([this, fd] { bedienen(fd); });
  }
}

bool HttpsTestServer::warten(std::chrono::milliseconds dauer, int fd) {
  const auto ende = std::chrono::steady_clock::now() + dauer;
  for (;;) {
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(ende - std::chrono::steady_clock::now());
    if (rest.count() <= 0) return true;
    pollfd eintraege[2] = {{wecker_[0], POLLIN, 0}, {fd, POLLIN, 0}};
    const int n = ::poll(eintraege, fd >= 0 ? 2 : 1, static_cast<int>(rest.count()));
    if (n > 0 && eintraege[0].revents) return false;
    if (n > 0 && fd >= 0 && eintraege[1].revents) {
      // Anything from the client now is its goodbye (the request was read whole).
      char probe;
      if (::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return false;
      return false;
    }
  }
}

void HttpsTestServer::bedienen(int fd) {
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(static_cast<SSL_CTX*>(ctx_.get())), SSL_free);
  SSL_set_fd(ssl.get(), fd);
  if (SSL_accept(ssl.get()) == 1) {
    if (auto anfrage = anfrageLesen(ssl.get())) {
      HttpAntwort antwort = skript_(*anfrage);
      {
        std::scoped_lock lock(sperre_);
        anfragen_.push_back(std::move(*anfrage));
      }
      if (warten(antwort.verzoegerung)) {
        std::string kopf = "HTTP/1.1 " + std::to_string(antwort.status) + " " + statusText(antwort.status) + "\r\n";
        if (antwort.laenge == HttpAntwort::Laenge::echt) {
          kopf += "Content-Length: " + std::to_string(antwort.koerper->size()) + "\r\n";
        } else if (antwort.laenge == HttpAntwort::Laenge::angegeben) {
          kopf += "Content-Length: " + std::to_string(antwort.angegebeneLaenge) + "\r\n";
        }
        for (const auto& zeile : antwort.kopfzeilen) kopf += zeile + "\r\n";
        kopf += "Connection: close\r\n\r\n";
        const std::string& koerper = *antwort.koerper;
        std::size_t bis = koerper.size();
        if (antwort.abbrechenNach) bis = std::min(bis, *antwort.abbrechenNach);
        if (antwort.stockenNach) bis = std::min(bis, *antwort.stockenNach);
        bool gut = schreibenAlles(ssl.get(), kopf.data(), kopf.size());
        for (std::size_t da = 0; gut && da < bis;) {
          const std::size_t stueck = std::min<std::size_t>(bis - da, 1 << 16);
          gut = schreibenAlles(ssl.get(), koerper.data() + da, stueck);
          da += stueck;
        }
        if (gut && antwort.stockenNach && !antwort.abbrechenNach) warten(std::chrono::minutes(2), fd);
        // A break-off ends the connection without TLS's goodbye, as a dropped line would.
        if (gut && !antwort.abbrechenNach && !antwort.stockenNach) SSL_shutdown(ssl.get());
      }
    }
  }
  ERR_clear_error();
  ssl.reset();
  {
    std::scoped_lock lock(sperre_);
    offen_.erase(std::remove(offen_.begin(), offen_.end(), fd), offen_.end());
  }
  ::close(fd);
}

}  // namespace vyn::test
