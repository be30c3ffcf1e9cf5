// Test tools for the relay server, shared by its tests and its benchmarks: a small blocking TLS client
// that speaks the relay's wire format on its own (so a fault in the server's framing is not hidden by
// shared code), and the real `vyn-relais` program run as a child process. The certificates they use
// come from the test CA in tls_pruefstelle.h. Each object belongs to the thread that made it.
#pragma once

#include <openssl/ssl.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tls_pruefstelle.h"

namespace vyn::test {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

// The 4-byte little-endian length and the compact JSON text.
std::string relaisRahmen(const nlohmann::json& nachricht);

// One client connection to the relay with blocking calls, each under its own time limit. Used by one
// thread at a time.
class TestKlient {
 public:
  enum class Art { rahmen, zeit, ende };
  struct Gelesen {
    Art art;
    nlohmann::json wert;  // the frame's JSON (a non-JSON body arrives as a discarded value)
  };

  explicit TestKlient(std::shared_ptr<SSL_CTX> kontext);
  ~TestKlient();
  TestKlient(TestKlient&& anderer) noexcept;
  TestKlient& operator=(TestKlient&& anderer) noexcept;

  // TCP to 127.0.0.1:port (from `quelle` when given), TLS with the host name checked, then the opening
  // bytes (the relay's own unless a test wants others).
  bool verbinden(std::uint16_t port, std::string_view oeffnung = "VYNR", const std::string& quelle = "");
  // TCP only, for clients that never start TLS.
  bool tcpVerbinden(std::uint16_t port, const std::string& quelle = "");
  bool tcpSchreiben(std::string_view bytes);

  bool roh(std::string_view bytes);
  bool schreiben(const nlohmann::json& nachricht);
  Gelesen lesen(Millis grenze = 10s);
  // Exactly n bytes; nothing on time-out or end.
  std::optional<std::string> bytes(std::size_t n, Millis grenze = 10s);
  // True when the other side ends the connection within the limit (data that arrives meanwhile is
  // dropped); false when it is still open after it.
  bool endet(Millis grenze = 10s);
  void schliessen();

 private:
  using Frist = std::chrono::steady_clock::time_point;
  // >0 done; 0 time-out; <0 the connection ended.
  template <class Op>
  int sslSchleife(Op op, Frist frist);
  bool warten(short ereignis, Frist frist);
  int rohLesen(char* ziel, std::size_t n, Frist frist);

  struct SslFrei {
    void operator()(SSL* s) const { SSL_free(s); }
  };
  std::shared_ptr<SSL_CTX> kontext;
  std::unique_ptr<SSL, SslFrei> ssl;
  int fd = -1;
};

// The real relay program as a child process; its standard output (the log) is collected.
class RelaisProzess {
 public:
  RelaisProzess() = default;
  ~RelaisProzess();
  RelaisProzess(const RelaisProzess&) = delete;
  RelaisProzess& operator=(const RelaisProzess&) = delete;

  // Starts the program and waits for the line that names its port.
  bool starten(const std::filesystem::path& programm, const std::vector<std::string>& argumente, Millis grenze = 20s);
  std::uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::vector<std::string> zeilen();
  // SIGTERM and wait; the exit status, -1 when it did not end normally.
  int beenden();

 private:
  void lesen(int fd);
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  std::thread leser;
  std::mutex sperre;
  std::condition_variable neu;
  std::vector<std::string> zeilen_;
  bool ende = false;
};

// Resident memory of a process in KB (VmRSS), nothing when it cannot be read.
std::optional<long> residentKb(pid_t pid);

}  // namespace vyn::test
