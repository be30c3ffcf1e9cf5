#include "relais/tls_strom.h"

#include <openssl/err.h>

#include <utility>

namespace vyn {

TlsStrom::TlsStrom(asio::ip::tcp::socket socket, SSL_CTX* kontext)
    : socket_(std::move(socket)), ssl(SSL_new(kontext)) {
  asio::error_code fehler;
  socket_.non_blocking(true, fehler);
  // The socket BIO does not own the descriptor: the asio socket closes it.
  if (fehler || !ssl || SSL_set_fd(ssl.get(), socket_.native_handle()) != 1) offen = false;
}

TlsStrom::~TlsStrom() { schliessen(); }

void TlsStrom::schliessen() {
  offen = false;
  asio::error_code egal;
  socket_.close(egal);
}

void TlsStrom::handschlag(Fertig fertig) {
  leseVorgang = Vorgang{nullptr, 0, 0, true, std::move(fertig)};
  schritt(Art::handschlag);
}

void TlsStrom::lesen(void* ziel, std::size_t n, bool genau, Fertig fertig) {
  leseVorgang = Vorgang{static_cast<std::uint8_t*>(ziel), n, 0, genau, std::move(fertig)};
  schritt(Art::lesen);
}

void TlsStrom::schreiben(const void* daten, std::size_t n, Fertig fertig) {
  schreibVorgang = Vorgang{static_cast<std::uint8_t*>(const_cast<void*>(daten)), n, 0, true, std::move(fertig)};
  schritt(Art::schreiben);
}

void TlsStrom::abschied(Fertig fertig) {
  leseVorgang = Vorgang{nullptr, 0, 0, true, std::move(fertig)};
  schritt(Art::abschied);
}

void TlsStrom::schritt(Art art) {
  // A wait that was already due when the socket closed must not reach OpenSSL: the descriptor may
  // belong to a new connection by now.
  if (!offen) return beenden(art, false);
  auto& v = vorgang(art);
  for (;;) {
    // The error queue is per thread and shared by every connection: start each call with it empty.
    ERR_clear_error();
    int r = 0;
    switch (art) {
      case Art::handschlag:
        r = SSL_accept(ssl.get());
        if (r == 1) return beenden(art, true);
        break;
      case Art::lesen:
        r = SSL_read(ssl.get(), v.zeiger + v.fertig, static_cast<int>(v.n - v.fertig));
        if (r > 0) {
          v.fertig += static_cast<std::size_t>(r);
          if (!v.genau || v.fertig == v.n) return beenden(art, true);
          continue;
        }
        break;
      case Art::schreiben:
        if (v.fertig == v.n) return beenden(art, true);
        r = SSL_write(ssl.get(), v.zeiger + v.fertig, static_cast<int>(v.n - v.fertig));
        if (r > 0) {
          v.fertig += static_cast<std::size_t>(r);
          continue;
        }
        break;
      case Art::abschied:
        r = SSL_shutdown(ssl.get());
        // Ours is out; what the other side does next (its goodbye, closing, more bytes) ends it.
        if (r >= 0) {
          v.fertig = 1;
          return warten(art, true);
        }
        break;
    }
    const int fehler = SSL_get_error(ssl.get(), r);
    if (fehler == SSL_ERROR_WANT_READ) return warten(art, true);
    if (fehler == SSL_ERROR_WANT_WRITE) return warten(art, false);
    ERR_clear_error();
    return beenden(art, false);
  }
}

void TlsStrom::warten(Art art, bool aufLesen) {
  const auto richtung = aufLesen ? asio::ip::tcp::socket::wait_read : asio::ip::tcp::socket::wait_write;
  socket_.async_wait(richtung, [this, art](const asio::error_code& fehler) {
    if (fehler) return beenden(art, false);
    // Readable after our goodbye went out: the other side answered or left. Either way we are done.
    if (art == Art::abschied && vorgang(art).fertig == 1) return beenden(art, true);
    schritt(art);
  });
}

void TlsStrom::beenden(Art art, bool ok) {
  auto& v = vorgang(art);
  auto wenn = std::move(v.wenn);
  const std::size_t n = v.fertig;
  v = Vorgang{};
  if (wenn) asio::post(socket_.get_executor(), [wenn = std::move(wenn), ok, n] { wenn(ok, n); });
}

}  // namespace vyn
