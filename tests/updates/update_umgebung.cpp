#include "update_umgebung.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "basis/base64.h"
#include "basis/krypto.h"
#include "basis/protokoll.h"
#include "basis/sprache.h"
#include "plattform/linux/linux_dienste.h"
#include "updates/vyn_server.h"

namespace vyn::test {

namespace {

EVP_PKEY* pkey(void* p) { return static_cast<EVP_PKEY*>(p); }

std::string bioText(BIO* bio) {
  char* daten = nullptr;
  const long laenge = BIO_get_mem_data(bio, &daten);
  std::string text(daten, static_cast<std::size_t>(laenge));
  BIO_free(bio);
  return text;
}

}  // namespace

std::string sha256Text(const std::string& daten) {
  std::string hex = Krypto::hex(Krypto::sha256(alsBytes(daten)));
  for (char& z : hex) z = static_cast<char>(std::tolower(static_cast<unsigned char>(z)));
  return hex;
}

std::string dateiLesen(const std::filesystem::path& datei) {
  std::ifstream ein(datei, std::ios::binary);
  return {std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
}

Schluesselpaar::Schluesselpaar(int bits)
    : schluessel_(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits))) {
  if (!schluessel_) throw std::runtime_error("RSA key");
}

Schluesselpaar::~Schluesselpaar() { EVP_PKEY_free(pkey(schluessel_)); }

std::string Schluesselpaar::pem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, pkey(schluessel_));
  return bioText(bio);
}

std::string Schluesselpaar::der() const {
  unsigned char* daten = nullptr;
  const int laenge = i2d_PUBKEY(pkey(schluessel_), &daten);
  std::string text(reinterpret_cast<char*>(daten), static_cast<std::size_t>(laenge));
  OPENSSL_free(daten);
  return text;
}

std::string Schluesselpaar::pkcs1() const {
  unsigned char* daten = nullptr;
  const int laenge = i2d_PublicKey(pkey(schluessel_), &daten);
  std::string text(reinterpret_cast<char*>(daten), static_cast<std::size_t>(laenge));
  OPENSSL_free(daten);
  return text;
}

std::string Schluesselpaar::privatPem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, pkey(schluessel_), nullptr, nullptr, 0, nullptr, nullptr);
  return bioText(bio);
}

std::string Schluesselpaar::signieren(std::string_view daten) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::size_t laenge = 0;
  if (EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, pkey(schluessel_)) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &laenge, reinterpret_cast<const unsigned char*>(daten.data()),
                     daten.size()) != 1) {
    throw std::runtime_error("sign");
  }
  Bytes signatur(laenge);
  EVP_DigestSign(ctx.get(), signatur.data(), &laenge, reinterpret_cast<const unsigned char*>(daten.data()),
                 daten.size());
  signatur.resize(laenge);
  return Base64::kodieren(signatur);
}

Herstellerserver::Herstellerserver(const TestCA& ca)
    : server_(std::make_unique<HttpsTestServer>(
          ca, std::vector<std::string>{VYNServer::webHost(), "www." + VYNServer::webHost(), "evil.example"},
          [this](const HttpAnfrage& anfrage) { return beantworten(anfrage); })) {}

nlohmann::json Herstellerserver::antwortMit(const Schluesselpaar& paar, const nlohmann::json& angabe,
                                            const std::string& version) {
  const std::string nutzlast = angabe.dump();
  return {{"version", version},
          {"versionHinweis", "Neu"},
          {"versionNutzlast", nutzlast},
          {"versionSignatur", paar.signieren(nutzlast)},
          {"downloadUrl", "https://" + VYNServer::webHost() + "/download"}};
}

void Herstellerserver::antwortSetzen(nlohmann::json antwort) {
  antwortSetzen(HttpAntwort::text(200, antwort.dump()));
}

void Herstellerserver::antwortSetzen(HttpAntwort antwort) {
  std::scoped_lock lock(sperre_);
  version_ = std::move(antwort);
}

void Herstellerserver::dateiSetzen(const std::string& pfad, HttpAntwort antwort) {
  std::scoped_lock lock(sperre_);
  dateien_[pfad] = std::move(antwort);
}

HttpAntwort Herstellerserver::beantworten(const HttpAnfrage& anfrage) {
  std::scoped_lock lock(sperre_);
  if (anfrage.ziel.starts_with("/wp-json/vyn/v1/version")) {
    return version_.value_or(HttpAntwort::text(404, "<html>nicht da</html>"));
  }
  const std::string host = anfrage.kopfWert("Host").value_or("");
  if (auto treffer = dateien_.find(host + anfrage.ziel); treffer != dateien_.end()) return treffer->second;
  if (auto treffer = dateien_.find(anfrage.ziel); treffer != dateien_.end()) return treffer->second;
  return HttpAntwort::text(404, "<html>nicht da</html>");
}

UpdateUmgebung::UpdateUmgebung() : webDa_(curlWebzugang(hersteller_.server().verbindenZu())) {
  vorgaben_->setzen("serverCA", ca_.pemDatei().string());
  Sprache::setzen("de");
  VYNServer::schluesselFuerTest(Herstellerschluessel::lesen(paar_.pem()));
}

UpdateUmgebung::~UpdateUmgebung() { VYNServer::schluesselFuerTest(nullptr); }

std::string UpdateUmgebung::protokoll() {
  Protokoll::leeren();
  std::ifstream datei(Protokoll::datei());
  std::stringstream inhalt;
  inhalt << datei.rdbuf();
  return inhalt.str();
}

}  // namespace vyn::test
