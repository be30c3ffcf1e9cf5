// The relay server's reading of what its clients send: the opening bytes, the control frames of every
// request ("da", "zu", "annehmen", "online") and what follows them, over real TLS on loopback. The
// relay runs in this process on a thread of its own for the whole fuzzing run. An input is up to
// four client connections, opened one after the other and kept open until all have spoken; in each
// one's bytes the text "@RUF@" stands for the call token the relay last passed on, so a host can
// accept a call that a helper of the same input made.
//
// What must hold: no crash, no hang, no allocation far beyond the input; the relay answers a client
// that has not been paired only with well-formed frames; and after every input it still serves a new
// client at once.
#include <arpa/inet.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "basis/json.h"
#include "relais/relais.h"
#include "rahmen.h"
#include "speicherwache.h"
#include "umgebung.h"

namespace {

using namespace vyn;
using namespace std::chrono_literals;

constexpr int maxVerbindungen = 4;

struct Frei {
  void operator()(SSL_CTX* k) const { SSL_CTX_free(k); }
  void operator()(SSL* s) const { SSL_free(s); }
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  void operator()(X509* z) const { X509_free(z); }
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// A self-signed P-256 certificate for 127.0.0.1, written as PEM files for the relay.
std::unique_ptr<X509, Frei> zertifikatAnlegen(const std::filesystem::path& zertifikat, const std::filesystem::path& schluessel) {
  std::unique_ptr<EVP_PKEY, Frei> paar(EVP_EC_gen("P-256"));
  std::unique_ptr<X509, Frei> z(X509_new());
  if (!paar || !z) fuzz::verletzt("no key for the relay");
  X509_set_version(z.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(z.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(z.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(z.get()), 86400);
  X509_set_pubkey(z.get(), paar.get());
  auto* name = X509_get_subject_name(z.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(z.get(), name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, z.get(), z.get(), nullptr, nullptr, 0);
  if (auto* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1")) {
    X509_add_ext(z.get(), san, -1);
    X509_EXTENSION_free(san);
  }
  if (X509_sign(z.get(), paar.get(), EVP_sha256()) == 0) fuzz::verletzt("certificate not signed");
  std::unique_ptr<std::FILE, Frei> zf(std::fopen(zertifikat.c_str(), "w"));
  std::unique_ptr<std::FILE, Frei> sf(std::fopen(schluessel.c_str(), "w"));
  if (!zf || !sf || PEM_write_X509(zf.get(), z.get()) != 1 ||
      PEM_write_PrivateKey(sf.get(), paar.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    fuzz::verletzt("certificate files not written");
  }
  return z;
}

struct Server {
  std::unique_ptr<Relais> relais;
  std::thread faden;
  std::unique_ptr<SSL_CTX, Frei> klient;
  std::uint16_t port = 0;
};

Server& server() {
  static Server s;
  return s;
}

// One client connection with blocking TLS; every wait for data is bounded.
class Klient {
 public:
  Klient() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in an{};
    an.sin_family = AF_INET;
    an.sin_port = htons(server().port);
    an.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&an), sizeof an) != 0) fuzz::verletzt("relay not reachable");
    // Generous: a loaded machine must not look like a relay that stopped serving.
    const timeval warten{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &warten, sizeof warten);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &warten, sizeof warten);
    ssl_.reset(SSL_new(server().klient.get()));
    SSL_set_fd(ssl_.get(), fd_);
    SSL_set1_host(ssl_.get(), "127.0.0.1");
    if (SSL_connect(ssl_.get()) != 1) fuzz::verletzt("no TLS handshake with the relay");
  }
  ~Klient() {
    ssl_.reset();
    ::close(fd_);
  }
  Klient(const Klient&) = delete;
  Klient& operator=(const Klient&) = delete;

  // False when the relay has closed the connection meanwhile.
  bool schreiben(const std::string& daten) {
    return daten.empty() || SSL_write(ssl_.get(), daten.data(), static_cast<int>(daten.size())) > 0;
  }

  // Reads what arrives until nothing more comes for `stille`.
  void lesen(std::chrono::milliseconds stille) {
    for (;;) {
      if (SSL_pending(ssl_.get()) == 0) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(stille.count())) <= 0) return;
      }
      char puffer[4096];
      const int n = SSL_read(ssl_.get(), puffer, sizeof puffer);
      if (n <= 0) return;
      gelesen_.append(puffer, static_cast<std::size_t>(n));
    }
  }

  // Reads until one whole frame is there, at most for `frist`.
  void rahmenLesen(std::chrono::milliseconds frist) {
    const auto ende = std::chrono::steady_clock::now() + frist;
    while (std::chrono::steady_clock::now() < ende) {
      if (gelesen_.size() >= 4 && gelesen_.size() - 4 >= fuzz::le32(alsBytes(gelesen_))) return;
      lesen(5ms);
    }
  }

  const std::string& gelesen() const { return gelesen_; }

 private:
  int fd_ = -1;
  std::unique_ptr<SSL, Frei> ssl_;
  std::string gelesen_;
};

std::string rahmen(const json& nachricht) {
  const auto text = Json::text(nachricht);
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(text.size() >> (8 * i)));
  return bytes + text;
}

// The first frame of what the relay sent; nothing when it sent nothing.
std::optional<std::optional<json>> ersterRahmen(const std::string& daten) {
  if (daten.empty()) return std::nullopt;
  if (daten.size() < 4) return std::optional<json>();
  const auto laenge = fuzz::le32(alsBytes(daten));
  if (laenge < 1 || laenge > 16'384 || daten.size() - 4 < laenge) return std::optional<json>();
  auto wert = json::parse(daten.substr(4, laenge), nullptr, false);
  if (!wert.is_object()) return std::optional<json>();
  return std::optional<json>(std::move(wert));
}

std::string letzteMarke(const std::string& daten, std::string bisher) {
  static const std::regex ruf(R"re("sitzung":"([0-9a-f]{32})")re");
  for (std::sregex_iterator it(daten.begin(), daten.end(), ruf), ende; it != ende; ++it) bisher = (*it)[1];
  return bisher;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::umgebungEinrichten();
  auto& s = server();
  RelaisEinstellungen e;
  e.adresse = "127.0.0.1";
  e.port = 0;
  e.zertifikat = fuzz::wurzel() / "relais.pem";
  e.schluessel = fuzz::wurzel() / "relais.key";
  e.datenbank = fuzz::wurzel() / "ids.sqlite";
  // Short limits, so that what an input leaves waiting is gone soon.
  e.anfang = 2s;
  e.annahme = 300ms;
  e.stille = 2s;
  e.leerlauf = 2s;
  e.abschied = 200ms;
  const auto zertifikat = zertifikatAnlegen(e.zertifikat, e.schluessel);
  std::string fehler;
  s.relais = Relais::erstellen(e, {}, fehler);
  if (!s.relais) fuzz::verletzt(fehler.c_str());
  s.port = s.relais->port();
  s.faden = std::thread([] { server().relais->laufen(); });
  s.klient.reset(SSL_CTX_new(TLS_client_method()));
  X509_STORE_add_cert(SSL_CTX_get_cert_store(s.klient.get()), zertifikat.get());
  SSL_CTX_set_verify(s.klient.get(), SSL_VERIFY_PEER, nullptr);
  std::atexit([] {
    server().relais->stoppen();
    server().faden.join();
    server().relais.reset();
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  fuzz::Speicherwache wache((std::size_t{8} << 20) + 64 * groesse);
  FuzzedDataProvider eingabe(daten, groesse);
  const int anzahl = eingabe.ConsumeIntegralInRange(1, maxVerbindungen);
  std::vector<std::string> stroeme;
  for (int i = 0; i < anzahl; ++i) {
    stroeme.push_back(i + 1 < anzahl ? eingabe.ConsumeRandomLengthString(2048) : eingabe.ConsumeRemainingBytesAsString());
  }

  {
    std::vector<std::unique_ptr<Klient>> klienten;
    std::string marke;
    for (auto& strom : stroeme) {
      for (auto stelle = strom.find("@RUF@"); stelle != std::string::npos && !marke.empty();
           stelle = strom.find("@RUF@", stelle + marke.size())) {
        strom.replace(stelle, 5, marke);
      }
      auto& k = klienten.emplace_back(std::make_unique<Klient>());
      k->schreiben(strom);
      // A call reaches the host a moment after the helper asked: everyone listens before the next speaks.
      for (auto& jeder : klienten) {
        jeder->lesen(20ms);
        marke = letzteMarke(jeder->gelesen(), marke);
      }
    }
    for (std::size_t i = 0; i < klienten.size(); ++i) {
      // Paired clients carry each other's bytes after their "ok"; only the first frame is the relay's.
      if (const auto erster = ersterRahmen(klienten[i]->gelesen())) VYN_FUZZ_PRUEFEN(erster->has_value());
    }
  }

  Klient probe;
  VYN_FUZZ_PRUEFEN(probe.schreiben("VYNR" + rahmen({{"t", "online"}, {"ids", {"1"}}})));
  probe.rahmenLesen(10s);
  const auto antwort = ersterRahmen(probe.gelesen());
  VYN_FUZZ_PRUEFEN(antwort && *antwort && Json::schalter(**antwort, "ok").wert == true);
  return 0;
}
