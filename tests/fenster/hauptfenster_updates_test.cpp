// The main page's update commands and the update object: the interval and skipped version as the user
// defaults keep them, the check's event before its answer, the download page that only ever opens the
// maker's own site, and "beglaubigt" over a record signed with a key pair made for the test.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

#include "basis/base64.h"
#include "hauptfenster_hilfe.h"
#include "herstellerserver.h"
#include "plattform/vorgaben.h"
#include "updates/herstellerschluessel.h"
#include "updates/vyn_server.h"
#include "vyn/bau.h"

namespace vyn {
namespace {

// A 2048-bit RSA key pair: the public half as the build setting would hold it, and signatures.
class Schluesselpaar final {
 public:
  Schluesselpaar() : schluessel_(EVP_RSA_gen(2048), EVP_PKEY_free) {}
  std::string oeffentlich() const {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PUBKEY(bio.get(), schluessel_.get());
    char* daten = nullptr;
    const auto laenge = BIO_get_mem_data(bio.get(), &daten);
    return std::string(daten, static_cast<std::size_t>(laenge));
  }
  std::string signieren(const std::string& text) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ktx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::size_t laenge = 0;
    EVP_DigestSignInit(ktx.get(), nullptr, EVP_sha256(), nullptr, schluessel_.get());
    EVP_DigestSign(ktx.get(), nullptr, &laenge, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    Bytes signatur(laenge);
    EVP_DigestSign(ktx.get(), signatur.data(), &laenge, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    signatur.resize(laenge);
    return Base64::kodieren(signatur);
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> schluessel_;
};

class HauptfensterUpdates : public test::HauptfensterUmgebung {
 protected:
  ~HauptfensterUpdates() override { VYNServer::schluesselFuerTest(nullptr); }

  test::Herstellerserver server;
};

TEST_F(HauptfensterUpdates, TheIntervalIsClampedStoredAndArmed) {
  struct Fall {
    json parameter;
    std::int64_t minuten;
  };
  const Fall faelle[] = {{{{"minuten", -5}}, 0},   {{{"minuten", 10081}}, 10080}, {json::object(), 60},
                         {{{"minuten", "30"}}, 60}, {{{"minuten", true}}, 60},     {{{"minuten", 1.5}}, 60},
                         {{{"minuten", 30}}, 30}};
  for (const auto& fall : faelle) {
    const auto info = befehl("updateTakt", fall.parameter);
    EXPECT_EQ(info.size(), 11u);
    EXPECT_EQ(info["takt"], fall.minuten) << fall.parameter;
    EXPECT_EQ(Vorgaben::gemeinsam().ganzzahl("updateTakt"), fall.minuten) << fall.parameter;
    zeit.schleife().abarbeiten();
    const auto intervall = updates->taktIntervall();
    if (fall.minuten == 0) {
      EXPECT_FALSE(intervall);
    } else {
      ASSERT_TRUE(intervall);
      EXPECT_EQ(*intervall, std::chrono::minutes(fall.minuten));
    }
  }
}

TEST_F(HauptfensterUpdates, AVersionPutOffIsKeptInBothPlacesAndClearedByNothing) {
  auto info = befehl("updateSpaeter", {{"version", "2.0.0"}});
  EXPECT_EQ(info["spaeter"], "2.0.0");
  EXPECT_EQ(Vorgaben::gemeinsam().text("updateAus"), std::optional<std::string>("2.0.0"));
  info = befehl("updateSpaeter");
  EXPECT_EQ(info["spaeter"], "");
  EXPECT_EQ(updates->spaeter(), "");
  EXPECT_EQ(Vorgaben::gemeinsam().text("updateAus"), std::optional<std::string>(""));
}

TEST_F(HauptfensterUpdates, ACheckSendsItsEventBeforeItsAnswerAndStampsOnlyAnAnsweredCheck) {
  vergessen();
  auto info = befehl("updateSuchen", json::object(), std::chrono::milliseconds(50));
  EXPECT_GE(server.anfragen(), 1);
  auto alle = ereignisse();
  ASSERT_GE(alle.size(), 2u);
  EXPECT_EQ(alle[alle.size() - 2]["e"], "update");
  EXPECT_EQ(alle[alle.size() - 2]["d"], info);
  EXPECT_EQ(alle.back()["e"], "antwort");
  EXPECT_EQ(info["geprueft"], "");  // unreachable: no time
  EXPECT_EQ(info["erreicht"], false);  // and the page says so

  server.antworten(json{{"version", "9.0.0"}, {"versionHinweis", "Neu"}});
  info = befehl("updateSuchen", json::object(), std::chrono::milliseconds(50));
  EXPECT_EQ(info["server"], "9.0.0");
  EXPECT_TRUE(info["neuer"]);
  EXPECT_EQ(info["hinweis"], "Neu");
  EXPECT_EQ(info["erreicht"], true);
  EXPECT_EQ(info["geprueft"].get<std::string>().size(), std::string("dd.MM.yyyy HH:mm").size());
  // Without the maker's key this build cannot update itself, and the page is told.
  VYNServer::schluesselFuerTest(nullptr);
  if (!VYNServer::oeffentlicherSchluessel()) {
    EXPECT_EQ(befehl("updateInfo")["moeglich"], false);
  }
  // The offer itself reached the page as an event of its own.
  EXPECT_FALSE(ereignisse("update").empty());
}

TEST_F(HauptfensterUpdates, TheDownloadPageIsTheRecordsOnlyWhenItIsOnTheMakersHost) {
  const std::string host(bau::webHost);
  struct Fall {
    std::string adresse;
    bool eigene;
  };
  const Fall faelle[] = {{"https://www." + host + "/laden", true},
                         {"https://" + host + "/laden?x=1", true},
                         {"http://" + host + "/laden", false},
                         {"https://" + host + ".boese.example/laden", false},
                         {"https://boese.example/?" + host, false},
                         {"https://boese.example/" + host, false},
                         {"", false}};
  for (const auto& fall : faelle) {
    updates->merken({{"version", "2.0.0"}, {"downloadUrl", fall.adresse}});
    EXPECT_TRUE(befehl("updateSeite").is_null());
    ASSERT_FALSE(arbeitsplatz.auftraege().empty());
    EXPECT_EQ(arbeitsplatz.auftraege().back(), "adresse " + (fall.eigene ? fall.adresse : "https://" + host)) << fall.adresse;
  }
}

TEST_F(HauptfensterUpdates, InstallingWithoutADownloadedFileSaysSo) {
  EXPECT_EQ(befehl("updateStarten"), json({{"fehler", "Die geladene Datei ist nicht mehr da."}}));
}

TEST_F(HauptfensterUpdates, SignedMeansEveryStepOfTheChainHolds) {
  Schluesselpaar paar;
  Schluesselpaar fremd;
  const std::string satz = R"({"version":"2.0.0","sha256":"ab"})";
  struct Fall {
    const char* name;
    std::string nutzlast;
    std::string signatur;
    bool mitSchluessel;
    bool beglaubigt;
  };
  // In this order: a record once stored stays until a new one comes with its signature.
  const std::vector<Fall> faelle = {
      {"no record", "", "", true, false},
      {"signature not strict Base64", satz, "ab c=", true, false},
      {"no key", satz, paar.signieren(satz), false, false},
      {"signature of another key", satz, fremd.signieren(satz), true, false},
      {"not an object", "[1]", paar.signieren("[1]"), true, false},
      {"another version", R"({"version":"2.0.1"})", paar.signieren(R"({"version":"2.0.1"})"), true, false},
      {"all holds", satz, paar.signieren(satz), true, true},
  };
  for (const auto& fall : faelle) {
    VYNServer::schluesselFuerTest(fall.mitSchluessel ? Herstellerschluessel::lesen(paar.oeffentlich()) : nullptr);
    updates->merken({{"version", "2.0.0"}, {"versionNutzlast", fall.nutzlast}, {"versionSignatur", fall.signatur}});
    const auto info = fenster->updateInfo();
    EXPECT_EQ(info["beglaubigt"], fall.beglaubigt) << fall.name;
    // With the maker's key the build can update itself.
    if (fall.mitSchluessel) {
      EXPECT_EQ(info["moeglich"], true) << fall.name;
    }
    EXPECT_EQ(info["server"], "2.0.0");
    EXPECT_EQ(info["aktuell"], bau::version);
  }
}

}  // namespace
}  // namespace vyn
