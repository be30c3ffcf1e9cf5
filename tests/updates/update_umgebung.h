// What the updater's tests share: a maker's key pair made at run time with which records are signed,
// the maker's web server as a scripted HTTPS server on loopback reached through the connect-to table,
// a test main loop, and a way to run the updater's blocking operations on a worker while the test
// thread runs the main loop.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "https_testserver.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/test/test_hauptschleife.h"
#include "plattform/vorgaben.h"
#include "plattform/webzugang.h"
#include "testordner.h"
#include "updates/herstellerschluessel.h"

namespace vyn::test {

// An RSA key pair of the given size, made at run time.
class Schluesselpaar final {
 public:
  explicit Schluesselpaar(int bits = 2048);
  ~Schluesselpaar();
  Schluesselpaar(const Schluesselpaar&) = delete;
  Schluesselpaar& operator=(const Schluesselpaar&) = delete;

  // The public key as PEM (SubjectPublicKeyInfo), and its DER bytes.
  std::string pem() const;
  std::string der() const;
  // The public key alone as PKCS#1 DER.
  std::string pkcs1() const;
  // The private key as PEM (PKCS#8), for the packing script.
  std::string privatPem() const;
  // Base64 of the RSASSA-PKCS1-v1_5 SHA-256 signature of `daten`.
  std::string signieren(std::string_view daten) const;

 private:
  void* schluessel_;
};

// The SHA-256 of `daten` as 64 lower-case hexadecimal digits, as the signed record carries it.
std::string sha256Text(const std::string& daten);
// The whole content of a file; empty when it cannot be read.
std::string dateiLesen(const std::filesystem::path& datei);

// Puts an implementation in place for the life of the object and the previous one back afterwards.
template <class T>
class Ersetzt final {
 public:
  explicit Ersetzt(std::shared_ptr<T> neu) : alt_(Ablage<T>::einsetzen(std::move(neu))) {}
  ~Ersetzt() { Ablage<T>::einsetzen(alt_); }
  Ersetzt(const Ersetzt&) = delete;
  Ersetzt& operator=(const Ersetzt&) = delete;

 private:
  std::shared_ptr<T> alt_;
};

// The maker's web server: "/wp-json/vyn/v1/version" answers `antwort` (the record signed with the
// test key when `unterschreiben`), other paths what `dateien` holds (an archive by its path), else 404.
class Herstellerserver final {
 public:
  explicit Herstellerserver(const TestCA& ca);

  // An answer with a record signed by `paar` (or any signature text given).
  static nlohmann::json antwortMit(const Schluesselpaar& paar, const nlohmann::json& angabe,
                                   const std::string& version = "9.0");

  void antwortSetzen(nlohmann::json antwort);
  void antwortSetzen(HttpAntwort antwort);
  void dateiSetzen(const std::string& pfad, HttpAntwort antwort);
  HttpsTestServer& server() { return *server_; }

 private:
  HttpAntwort beantworten(const HttpAnfrage& anfrage);

  std::mutex sperre_;
  std::optional<HttpAntwort> version_;
  std::map<std::string, HttpAntwort> dateien_;
  std::unique_ptr<HttpsTestServer> server_;
};

class UpdateUmgebung : public ::testing::Test {
 protected:
  UpdateUmgebung();
  ~UpdateUmgebung() override;

  // Runs `arbeit` on a worker while this thread runs the main loop, and gives its result.
  template <class F>
  auto aufArbeiter(F arbeit) -> decltype(arbeit()) {
    auto zukunft = nebenher(std::move(arbeit));
    warteAuf(zukunft);
    return zukunft.get();
  }
  // Starts `arbeit` on a worker; its result is ready before the worker wakes the main loop.
  template <class F>
  auto nebenher(F arbeit) -> std::future<decltype(arbeit())> {
    auto versprechen = std::make_shared<std::promise<decltype(arbeit())>>();
    auto zukunft = versprechen->get_future();
    std::thread([schleife = Ablage<Hauptschleife>::teilen(), versprechen, arbeit = std::move(arbeit)]() mutable {
      versprechen->set_value(arbeit());
      schleife->posten([] {});
    }).detach();
    return zukunft;
  }
  // Runs the main loop until the worker's result is there.
  template <class T>
  void warteAuf(std::future<T>& zukunft) {
    zeit_.schleife().abarbeitenBis(
        [&] { return zukunft.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        std::chrono::seconds(120));
    zeit_.schleife().abarbeiten();
  }

  // The log written so far.
  static std::string protokoll();

  TestZeit zeit_;
  std::shared_ptr<Vorgaben> vorgaben_ = speicherVorgaben();
  Ersetzt<Vorgaben> vorgabenDa_{vorgaben_};
  TestCA ca_;
  Schluesselpaar paar_;
  Herstellerserver hersteller_{ca_};
  Ersetzt<Webzugang> webDa_;
};

}  // namespace vyn::test
