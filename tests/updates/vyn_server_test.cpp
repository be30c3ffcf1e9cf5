// The maker's web server client: versions, own addresses, the maker's key, signatures and one request.
#include <gtest/gtest.h>

#include "basis/base64.h"
#include "update_umgebung.h"
#include "updates/vyn_server.h"
#include "vyn/bau.h"

namespace vyn {
namespace {

using test::HttpAntwort;

TEST(VYNServer, ComparesDottedVersionsByTheirNumbers) {
  struct Fall {
    const char* a;
    const char* b;
    bool neuer;
  };
  const Fall faelle[] = {
      {"1.10", "1.9", true},   {"1.2", "1.2.0", false}, {"1.2.0", "1.2", false}, {"2.0b3", "2.0", false},
      {"1..5", "1.4", true},   {"", "0.1", false},      {"0.1", "", true},       {"r2", "1", false},
      {"3b", "2", true},       {"1\xd9\xa3", "0", false},  // "1٣": numeric, but no ASCII number: 0
      {"99999999999999999999", "1", false},                 // past 64 bits: 0
      {"9223372036854775807", "9223372036854775806", true}, {"1.0.1", "1.0.0.9", true},
  };
  for (const auto& fall : faelle) EXPECT_EQ(VYNServer::neuer(fall.a, fall.b), fall.neuer) << fall.a << " vs " << fall.b;
}

TEST(VYNServer, OwnAddressesAreHttpsOnTheWebHostOrItsWwwForm) {
  const std::string host = VYNServer::webHost();
  struct Fall {
    std::optional<std::string> adresse;
    bool eigen;
  };
  const Fall faelle[] = {
      {"https://" + host + "/x", true},
      {"https://www." + host + "/x?y=1", true},
      {"https://" + host + ":8443/", true},
      {"http://" + host + "/", false},
      {"HTTPS://" + host + "/", false},
      {"https://evil" + host + "/", false},
      {"https://" + host + ".evil.example/", false},
      {"https://" + host + "@evil.example/", false},
      {"https://" + host + "./", false},
      {"https://WWW." + host + "/", false},
      {"https://" + host, true},
      {"kein Link", false},
      {std::nullopt, false},
  };
  for (const auto& fall : faelle) EXPECT_EQ(VYNServer::eigeneAdresse(fall.adresse), fall.eigen) << fall.adresse.value_or("-");
}

// The bare base64 lines of a DER key, 64 characters each, as the key text once was written.
std::string zeilen(const std::string& der) {
  const std::string text = Base64::kodieren(alsBytes(der));
  std::string mitZeilen;
  for (std::size_t i = 0; i < text.size(); i += 64) mitZeilen += text.substr(i, 64) + (i + 64 < text.size() ? "\n" : "");
  return mitZeilen;
}

TEST(Herstellerschluessel, ReadsOnlyA2048BitRsaPublicKey) {
  const test::Schluesselpaar paar;
  const test::Schluesselpaar gross(4096);
  const std::string rsaKennung("\x30\x0D\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01\x05\x00", 15);
  struct Fall {
    const char* was;
    std::string text;
    bool schluessel;
  };
  // Appended, not "\t" + string: g++ 12 at -O3 reports a false overlap for the latter.
  std::string mitLeerraum = "\t";
  mitLeerraum += zeilen(paar.der());
  mitLeerraum += " \n";
  const Fall faelle[] = {
      {"PEM", paar.pem(), true},
      {"seven lines of base64", zeilen(paar.der()), true},
      {"with tabs and blanks", mitLeerraum, true},
      {"raw PKCS#1", Base64::kodieren(alsBytes(paar.pkcs1())), true},
      {"bad base64", zeilen(paar.der()) + "*", false},
      {"a long length past the end", Base64::kodieren(alsBytes(rsaKennung + "\x03\x85\x01")), false},
      {"4096 bits", gross.pem(), false},
      {"trailing bytes", Base64::kodieren(alsBytes(paar.pkcs1() + "x")), false},
      {"empty", "", false},
  };
  ASSERT_EQ(zeilen(paar.der()).size(), 398u);
  for (const auto& fall : faelle) EXPECT_EQ(Herstellerschluessel::lesen(fall.text) != nullptr, fall.schluessel) << fall.was;
  // The build's own setting: a key given there must be usable; none leaves updates off.
  EXPECT_EQ(Herstellerschluessel::lesen(bau::oeffentlicherSchluessel) != nullptr, !bau::oeffentlicherSchluessel.empty());
}

TEST(Herstellerschluessel, SignaturesVerifyOnlyOverTheExactTextWithTheMakersKey) {
  const test::Schluesselpaar paar;
  const test::Schluesselpaar anderes;
  const auto schluessel = Herstellerschluessel::lesen(paar.pem());
  ASSERT_TRUE(schluessel);
  const std::string text = R"({"version":"2.0"})";
  const std::string signatur = paar.signieren(text);
  EXPECT_TRUE(signaturGueltig(schluessel.get(), text, signatur));
  EXPECT_FALSE(signaturGueltig(schluessel.get(), R"({"version":"2.1"})", signatur));
  EXPECT_FALSE(signaturGueltig(schluessel.get(), text, anderes.signieren(text)));
  EXPECT_FALSE(signaturGueltig(schluessel.get(), text, signatur.substr(0, 40) + "\n" + signatur.substr(40)));
  EXPECT_FALSE(signaturGueltig(schluessel.get(), text, ""));
  EXPECT_FALSE(signaturGueltig(nullptr, text, signatur));
}

class VYNServerAnfrage : public test::UpdateUmgebung {};

TEST_F(VYNServerAnfrage, PostsCompactJsonAndHandsBackStatusAndObject) {
  struct Fall {
    HttpAntwort antwort;
    int status;
    std::optional<nlohmann::json> objekt;
    std::optional<std::string> fehler;
  };
  const Fall faelle[] = {
      {HttpAntwort::text(404, "<html>weg</html>"), 404, std::nullopt, "Unlesbare Antwort vom Server."},
      {HttpAntwort::text(200, "[]"), 200, std::nullopt, "Unlesbare Antwort vom Server."},
      {HttpAntwort::text(200, ""), 200, std::nullopt, "Unlesbare Antwort vom Server."},
      {HttpAntwort::text(500, R"({"fehler":"x"})"), 500, nlohmann::json{{"fehler", "x"}}, std::nullopt},
      {HttpAntwort::text(200, std::string((1 << 20) + 1, ' ')), 200, std::nullopt, "Unlesbare Antwort vom Server."},
      // Nested past the limit for outside text: the updater would overflow its stack copying it.
      {HttpAntwort::text(200, R"({"versionHinweise":)" + std::string(300'000, '[') + std::string(300'000, ']') + "}"), 200,
       std::nullopt, "Unlesbare Antwort vom Server."},
  };
  for (const auto& fall : faelle) {
    hersteller_.antwortSetzen(fall.antwort);
    const auto antwort = aufArbeiter([] { return VYNServer::anfrage("/wp-json/vyn/v1/version?produkt=p", {{"produkt", "p"}}); });
    EXPECT_EQ(antwort.status, fall.status);
    EXPECT_EQ(antwort.objekt, fall.objekt);
    EXPECT_EQ(antwort.fehler, fall.fehler);
  }
  const auto anfrage = hersteller_.server().anfragen().front();
  EXPECT_EQ(anfrage.methode, "POST");
  EXPECT_EQ(anfrage.ziel, "/wp-json/vyn/v1/version?produkt=p");
  EXPECT_EQ(anfrage.koerper, R"({"produkt":"p"})");
  EXPECT_EQ(anfrage.kopfWert("Content-Type"), "application/json");
  EXPECT_EQ(anfrage.kopfWert("User-Agent"), "VYN Remote macOS/" + std::string(bau::version) + " (Linux)");

  test::Ersetzt<Webzugang> nirgends(curlWebzugang({VYNServer::webHost() + ":443:127.0.0.1:1"}));
  const auto weg = aufArbeiter([] { return VYNServer::anfrage("/x", nlohmann::json::object()); });
  EXPECT_EQ(weg.status, 0);
  EXPECT_FALSE(weg.objekt);
  EXPECT_TRUE(weg.fehler && weg.fehler->starts_with("Keine Verbindung: ")) << weg.fehler.value_or("");
  EXPECT_EQ(aufArbeiter([] { return VYNServer::anfrage("x y", nlohmann::json::object()); }).fehler, "Adresse");
}

}  // namespace
}  // namespace vyn
