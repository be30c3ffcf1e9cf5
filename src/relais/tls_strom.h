// TLS on one accepted socket, driven by the loop's readiness waits: OpenSSL reads and writes the
// non-blocking socket itself, so an idle connection holds nothing beyond its SSL object (whose record
// buffers go back while idle). A buffering TLS stream would keep two fixed record buffers per
// connection, which for thousands of idle registrations is most of the relay's memory.
// At most one read and one write may be pending at a time; everything runs on the loop thread, and
// every completion is posted to the loop, never called from inside the operation that starts it.
// The owner keeps the stream alive while an operation is pending (its completion holds the owner).
#pragma once

#include <openssl/ssl.h>

#include <asio.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace vyn {

class TlsStrom final {
 public:
  using Fertig = std::function<void(bool ok, std::size_t n)>;

  TlsStrom(asio::ip::tcp::socket socket, SSL_CTX* kontext);
  ~TlsStrom();
  TlsStrom(const TlsStrom&) = delete;
  TlsStrom& operator=(const TlsStrom&) = delete;

  asio::ip::tcp::socket& socket() { return socket_; }

  // The server side of the handshake.
  void handschlag(Fertig fertig);
  // Exactly n bytes (`genau`), or whatever is there, at least one byte. The stream never reads past
  // what the caller asks for, so the bytes after a frame stay for the next read.
  void lesen(void* ziel, std::size_t n, bool genau, Fertig fertig);
  // All n bytes; the buffer must stay until the completion.
  void schreiben(const void* daten, std::size_t n, Fertig fertig);
  // Sends the TLS goodbye and completes when the other side has closed or sent more.
  void abschied(Fertig fertig);
  // Closes the socket; pending operations complete with false.
  void schliessen();

 private:
  struct Vorgang {
    std::uint8_t* zeiger = nullptr;
    std::size_t n = 0;
    std::size_t fertig = 0;
    bool genau = true;
    Fertig wenn;
  };
  enum class Art { handschlag, lesen, schreiben, abschied };

  void schritt(Art art);
  void warten(Art art, bool aufLesen);
  void beenden(Art art, bool ok);
  Vorgang& vorgang(Art art) { return art == Art::schreiben ? schreibVorgang : leseVorgang; }

  struct SslFrei {
    void operator()(SSL* s) const { SSL_free(s); }
  };
  asio::ip::tcp::socket socket_;
  std::unique_ptr<SSL, SslFrei> ssl;
  // Handshake, reads and the goodbye share one slot: they never overlap.
  Vorgang leseVorgang;
  Vorgang schreibVorgang;
  bool offen = true;
};

}  // namespace vyn
