#include "tls_pruefstelle.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "testordner.h"

namespace vyn::test {

namespace {

struct Loeschen {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
  void operator()(SSL* s) const { SSL_free(s); }
  void operator()(X509_EXTENSION* e) const { X509_EXTENSION_free(e); }
  void operator()(GENERAL_NAMES* n) const { GENERAL_NAMES_free(n); }
  void operator()(BIO* b) const { BIO_free(b); }
};

void pruefen(bool gut, const char* was) {
  if (!gut) throw std::runtime_error(std::string("test CA: ") + was);
}

void erweitern(X509* zertifikat, X509* aussteller, int nid, const char* wert) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, aussteller, zertifikat, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, Loeschen> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, wert));
  pruefen(ext && X509_add_ext(zertifikat, ext.get(), -1) == 1, "extension");
}

std::unique_ptr<X509, X509Loeschen> rohZertifikat(const std::string& name, EVP_PKEY* schluessel, long seriennummer) {
  std::unique_ptr<X509, X509Loeschen> z(X509_new());
  pruefen(z != nullptr, "X509_new");
  X509_set_version(z.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(z.get()), seriennummer);
  X509_gmtime_adj(X509_getm_notBefore(z.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(z.get()), 24 * 3600);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(z.get()), "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
  X509_set_pubkey(z.get(), schluessel);
  return z;
}

bool istIp(const std::string& name) {
  in6_addr puffer{};
  return ::inet_pton(AF_INET, name.c_str(), &puffer) == 1 || ::inet_pton(AF_INET6, name.c_str(), &puffer) == 1;
}

}  // namespace

TestCA::TestCA(const std::string& name, const std::filesystem::path& ordner) {
  ca_.schluessel.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  pruefen(ca_.schluessel != nullptr, "key");
  ca_.zertifikat = rohZertifikat(name, ca_.schluessel.get(), 1);
  X509_set_issuer_name(ca_.zertifikat.get(), X509_get_subject_name(ca_.zertifikat.get()));
  erweitern(ca_.zertifikat.get(), ca_.zertifikat.get(), NID_basic_constraints, "critical,CA:TRUE");
  erweitern(ca_.zertifikat.get(), ca_.zertifikat.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  erweitern(ca_.zertifikat.get(), ca_.zertifikat.get(), NID_subject_key_identifier, "hash");
  pruefen(X509_sign(ca_.zertifikat.get(), ca_.schluessel.get(), EVP_sha256()) > 0, "sign CA");

  static std::atomic<int> nummer{0};
  pem_ = ordner / ("test-ca-" + std::to_string(::getpid()) + "-" + std::to_string(nummer++) + ".pem");
  std::unique_ptr<BIO, Loeschen> datei(BIO_new_file(pem_.c_str(), "w"));
  pruefen(datei && PEM_write_bio_X509(datei.get(), ca_.zertifikat.get()) == 1, "write PEM");
}

Ausweis TestCA::ausstellen(const std::vector<std::string>& namen) const {
  static std::atomic<long> seriennummer{100};
  Ausweis ausweis;
  ausweis.schluessel.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  pruefen(ausweis.schluessel != nullptr, "key");
  ausweis.zertifikat = rohZertifikat(namen.empty() ? "server" : namen.front(), ausweis.schluessel.get(), seriennummer++);
  X509_set_issuer_name(ausweis.zertifikat.get(), X509_get_subject_name(ca_.zertifikat.get()));
  std::string san;
  // Appended piece by piece: g++ 12 at -O3 takes `"," + std::string(...) + n` for an overlapping copy
  // (-Wrestrict) inside std::string's insert, which cannot overlap.
  for (const auto& n : namen) {
    if (!san.empty()) san += ',';
    san += istIp(n) ? "IP:" : "DNS:";
    san += n;
  }
  erweitern(ausweis.zertifikat.get(), ca_.zertifikat.get(), NID_basic_constraints, "critical,CA:FALSE");
  erweitern(ausweis.zertifikat.get(), ca_.zertifikat.get(), NID_key_usage, "critical,digitalSignature");
  erweitern(ausweis.zertifikat.get(), ca_.zertifikat.get(), NID_ext_key_usage, "serverAuth");
  erweitern(ausweis.zertifikat.get(), ca_.zertifikat.get(), NID_authority_key_identifier, "keyid:always");
  if (!san.empty()) erweitern(ausweis.zertifikat.get(), ca_.zertifikat.get(), NID_subject_alt_name, san.c_str());
  pruefen(X509_sign(ausweis.zertifikat.get(), ca_.schluessel.get(), EVP_sha256()) > 0, "sign");
  return ausweis;
}

TestZertifikate TestCA::dateienAusstellen(const std::vector<std::string>& namen, const std::filesystem::path& ordner,
                                          const std::string& stamm) const {
  const auto ausweis = ausstellen(namen);
  TestZertifikate dateien{pem_, ordner / (stamm + ".pem"), ordner / (stamm + ".key")};
  std::unique_ptr<BIO, Loeschen> zertifikat(BIO_new_file(dateien.zertifikat.c_str(), "w"));
  pruefen(zertifikat && PEM_write_bio_X509(zertifikat.get(), ausweis.zertifikat.get()) == 1, "write certificate");
  std::unique_ptr<BIO, Loeschen> schluessel(BIO_new_file(dateien.schluessel.c_str(), "w"));
  pruefen(schluessel && PEM_write_bio_PrivateKey(schluessel.get(), ausweis.schluessel.get(), nullptr, nullptr, 0,
                                                 nullptr, nullptr) == 1,
          "write key");
  return dateien;
}

std::optional<TestZertifikate> testZertifikateErzeugen(const std::filesystem::path& ordner) {
  std::error_code fehler;
  std::filesystem::create_directories(ordner, fehler);
  try {
    const TestCA ca("VYN Test-CA", ordner);
    auto dateien = ca.dateienAusstellen({"localhost", "127.0.0.1"}, ordner, "relais");
    // Under a fixed name, so that a test can point a program's "serverCA" at it.
    const auto fest = ordner / "ca.pem";
    std::filesystem::copy_file(dateien.ca, fest, std::filesystem::copy_options::overwrite_existing);
    dateien.ca = fest;
    return dateien;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::shared_ptr<SSL_CTX> klientKontext(const std::filesystem::path& ca) {
  std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  if (!ctx) return nullptr;
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  if (SSL_CTX_load_verify_locations(ctx.get(), ca.c_str(), nullptr) != 1) return nullptr;
  return ctx;
}

TlsTestServer::TlsTestServer(const Ausweis& ausweis, std::function<void(SSL*)> ablauf) {
  lauscher_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t laenge = sizeof adresse;
  pruefen(lauscher_ >= 0 && ::bind(lauscher_, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) == 0 &&
              ::listen(lauscher_, 4) == 0 &&
              ::getsockname(lauscher_, reinterpret_cast<sockaddr*>(&adresse), &laenge) == 0,
          "listen");
  port_ = ntohs(adresse.sin_port);

  std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  pruefen(ctx && SSL_CTX_use_certificate(ctx.get(), ausweis.zertifikat.get()) == 1 &&
              SSL_CTX_use_PrivateKey(ctx.get(), ausweis.schluessel.get()) == 1,
          "server context");
  faden_ = std::thread([this, ctx, ablauf = std::move(ablauf)] {
    pollfd eintrag{lauscher_, POLLIN, 0};
    if (::poll(&eintrag, 1, 20'000) <= 0) return;
    const int fd = ::accept4(lauscher_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::unique_ptr<SSL, Loeschen> ssl(SSL_new(ctx.get()));
    SSL_set_fd(ssl.get(), fd);
    if (SSL_accept(ssl.get()) == 1) {
      gelungen_ = true;
      ablauf(ssl.get());
      SSL_shutdown(ssl.get());
    }
    ERR_clear_error();
    ssl.reset();
    ::close(fd);
  });
}

TlsTestServer::~TlsTestServer() {
  ::shutdown(lauscher_, SHUT_RDWR);
  if (faden_.joinable()) faden_.join();
  ::close(lauscher_);
}

bool TlsTestServer::handschlagGelungen() {
  if (faden_.joinable()) faden_.join();
  return gelungen_;
}

std::vector<std::uint8_t> tlsLesen(SSL* ssl, std::size_t anzahl) {
  std::vector<std::uint8_t> daten(anzahl);
  std::size_t da = 0;
  while (da < anzahl) {
    std::size_t n = 0;
    if (SSL_read_ex(ssl, daten.data() + da, anzahl - da, &n) != 1) break;
    da += n;
  }
  daten.resize(da);
  return daten;
}

bool tlsSchreiben(SSL* ssl, const void* daten, std::size_t anzahl) {
  std::size_t n = 0;
  return anzahl == 0 || (SSL_write_ex(ssl, daten, anzahl, &n) == 1 && n == anzahl);
}

}  // namespace vyn::test
