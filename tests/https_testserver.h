// A scripted HTTPS server on loopback for the clients of web servers (the updater, the cloud link): each
// request is answered by the test's script with a status, headers, a body and its announced length,
// and can be delayed, broken off or stalled. Its certificate comes from a `TestCA` and names the hosts
// the client believes it talks to; the client's connect-to table sends those hosts here.
//
// Threads: one listening thread and one per connection, each serving one request; the script runs on
// the connection's thread. The destructor wakes and joins them all.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tls_pruefstelle.h"

namespace vyn::test {

struct HttpAnfrage {
  std::string methode;
  // Path and query as sent.
  std::string ziel;
  // Header lines as sent, names as written.
  std::vector<std::pair<std::string, std::string>> kopf;
  std::string koerper;

  // The value of the first header of that name (any case); nothing when there is none.
  std::optional<std::string> kopfWert(std::string_view name) const;
};

struct HttpAntwort {
  enum class Laenge { echt, keine, angegeben };

  int status = 200;
  std::shared_ptr<const std::string> koerper = std::make_shared<const std::string>();
  // "Content-Length": the body's real size, none (the body ends when the connection closes), or
  // `angegebeneLaenge` whatever the body's size.
  Laenge laenge = Laenge::echt;
  std::uint64_t angegebeneLaenge = 0;
  // Further header lines, "Name: Wert".
  std::vector<std::string> kopfzeilen;
  // Waits before the head.
  std::chrono::milliseconds verzoegerung{0};
  // Closes the connection after this many body bytes.
  std::optional<std::size_t> abbrechenNach;
  // Sends nothing more after this many body bytes until the client leaves (or the server ends).
  std::optional<std::size_t> stockenNach;

  static HttpAntwort text(int status, std::string koerper);
  // A redirect to `ziel` (302 unless given).
  static HttpAntwort umleitung(std::string ziel, int status = 302);
};

class HttpsTestServer final {
 public:
  using Skript = std::function<HttpAntwort(const HttpAnfrage&)>;

  // Listens on 127.0.0.1 with a certificate for `namen` from `ca`.
  HttpsTestServer(const TestCA& ca, const std::vector<std::string>& namen, Skript skript);
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  std::uint16_t port() const { return port_; }
  // The connect-to entries that send each of `namen` on port 443 here.
  std::vector<std::string> verbindenZu() const;
  // The requests answered so far, in order.
  std::vector<HttpAnfrage> anfragen() const;
  // Connections accepted so far (also those that never sent a request).
  int verbindungen() const { return verbindungen_; }

 private:
  void lauschen();
  void bedienen(int fd);
  // Sleeps up to `dauer`; false when the server ends meanwhile or, with `fd`, the client left.
  bool warten(std::chrono::milliseconds dauer, int fd = -1);

  std::vector<std::string> namen_;
  Skript skript_;
  std::shared_ptr<void> ctx_;
  int lauscher_ = -1;
  int wecker_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<int> verbindungen_{0};
  mutable std::mutex sperre_;
  std::vector<HttpAnfrage> anfragen_;
  std::vector<int> offen_;
  std::vector<std::thread> faeden_;
  std::thread lauscherFaden_;
};

}  // namespace vyn::test
