#include "plattform/linux/tls_transport.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

namespace vyn {

namespace {

struct SslCtxLoeschen {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};

bool istIpAdresse(const std::string& host) {
  in6_addr puffer{};
  return ::inet_pton(AF_INET, host.c_str(), &puffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), &puffer) == 1;
}

}  // namespace

TlsTransport::TlsTransport(std::string host, std::uint16_t port, std::optional<std::filesystem::path> zusatzCA)
    : host_(std::move(host)), port_(port), zusatzCA_(std::move(zusatzCA)) {}

TlsTransport::~TlsTransport() = default;

bool TlsTransport::einrichten() {
  std::unique_ptr<SSL_CTX, SslCtxLoeschen> ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) return false;
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  SSL_CTX_set_options(ctx.get(), SSL_OP_NO_RENEGOTIATION);
  // Partial writes let one call hand over what fits; the retry after a wait may come with the same
  // bytes at a moved position.
  SSL_CTX_set_mode(ctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  if (SSL_CTX_set_default_verify_paths(ctx.get()) != 1) ERR_clear_error();
  // A CA file that cannot be read only means its servers fail the check.
  if (zusatzCA_ && SSL_CTX_load_verify_locations(ctx.get(), zusatzCA_->c_str(), nullptr) != 1) ERR_clear_error();

  ssl_.reset(SSL_new(ctx.get()));
  if (!ssl_) return false;
  // Host names go out as SNI; an address literal must not (and is matched against the certificate's
  // IP entries instead).
  if (!istIpAdresse(host_) && SSL_set_tlsext_host_name(ssl_.get(), host_.c_str()) != 1) return false;
  if (SSL_set1_host(ssl_.get(), host_.c_str()) != 1) return false;
  return SSL_set_fd(ssl_.get(), sockel_.fd()) == 1;
}

bool TlsTransport::wartenAuf(int fehler, std::optional<Zeitpunkt> frist) {
  if (fehler == SSL_ERROR_WANT_READ) return sockel_.warten(POLLIN, frist);
  if (fehler == SSL_ERROR_WANT_WRITE) return sockel_.warten(POLLOUT, frist);
  return false;
}

bool TlsTransport::starten(Zeitpunkt frist) {
  if (bereit_) return !sockel_.geschlossen();
  if (!sockel_.verbinden(host_, port_, frist, true)) return false;
  {
    std::scoped_lock lock(sslSperre_);
    if (!einrichten()) {
      ERR_clear_error();
      return false;
    }
  }
  for (;;) {
    if (sockel_.geschlossen()) return false;
    int fehler;
    {
      std::scoped_lock lock(sslSperre_);
      ERR_clear_error();
      const int r = SSL_connect(ssl_.get());
      if (r == 1) {
        bereit_ = SSL_get_verify_result(ssl_.get()) == X509_V_OK;
        return bereit_;
      }
      fehler = SSL_get_error(ssl_.get(), r);
      ERR_clear_error();
    }
    if (!wartenAuf(fehler, frist)) return false;
  }
}

std::size_t TlsTransport::lesen(std::span<std::uint8_t> ziel, std::optional<Zeitpunkt> frist) {
  if (!bereit_ || ziel.empty()) return 0;
  for (;;) {
    if (sockel_.geschlossen()) return 0;
    int fehler;
    {
      std::scoped_lock lock(sslSperre_);
      ERR_clear_error();
      std::size_t gelesen = 0;
      const int r = SSL_read_ex(ssl_.get(), ziel.data(), ziel.size(), &gelesen);
      if (r == 1) return gelesen;
      fehler = SSL_get_error(ssl_.get(), r);
      ERR_clear_error();
    }
    if (!wartenAuf(fehler, frist)) return 0;
  }
}

bool TlsTransport::schreiben(std::span<const std::uint8_t> daten, Zeitpunkt frist) {
  if (!bereit_) return false;
  while (!daten.empty()) {
    if (sockel_.geschlossen()) return false;
    int fehler;
    {
      std::scoped_lock lock(sslSperre_);
      ERR_clear_error();
      std::size_t geschrieben = 0;
      const int r = SSL_write_ex(ssl_.get(), daten.data(), daten.size(), &geschrieben);
      if (r == 1) {
        daten = daten.subspan(geschrieben);
        continue;
      }
      fehler = SSL_get_error(ssl_.get(), r);
      ERR_clear_error();
    }
    if (!wartenAuf(fehler, frist)) return false;
  }
  return true;
}

void TlsTransport::schliessen() {
  {
    std::scoped_lock lock(sslSperre_);
    // A polite end for the server when the socket has room for it; nothing waits for it.
    if (bereit_ && ssl_ && !sockel_.geschlossen()) {
      ERR_clear_error();
      SSL_shutdown(ssl_.get());
      ERR_clear_error();
    }
  }
  sockel_.schliessen();
}

}  // namespace vyn
