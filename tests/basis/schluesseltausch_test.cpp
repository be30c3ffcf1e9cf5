#include "basis/schluesseltausch.h"

#include <gtest/gtest.h>

#include "basis/krypto.h"
#include "testvektoren.h"

namespace vyn {
namespace {

using test::ausHex;

const Bytes zufall = ausHex("000102030405060708090a0b0c0d0e0f");

// The pair that `ableiten` must give for a known shared secret.
Schluesselpaar erwartetesPaar(const Bytes& geheimnis, BytesSicht g, BytesSicht h) {
  const auto material = Krypto::sha256(geheimnis);
  Bytes salz = zufall;
  salz.insert(salz.end(), g.begin(), g.end());
  salz.insert(salz.end(), h.begin(), h.end());
  Schluesselpaar paar{};
  const auto hin = Krypto::hkdf(material, salz, alsBytes(etikettHostZuHelfer), 32);
  const auto zurueck = Krypto::hkdf(material, salz, alsBytes(etikettHelferZuHost), 32);
  std::copy(hin.begin(), hin.end(), paar.hostZuHelfer.begin());
  std::copy(zurueck.begin(), zurueck.end(), paar.helferZuHost.begin());
  return paar;
}

bool gleich(const Schluesselpaar& a, const Schluesselpaar& b) {
  return a.hostZuHelfer == b.hostZuHelfer && a.helferZuHost == b.helferZuHost;
}

// "valid": accepted, with the published shared secret. "invalid": refused. "acceptable" vectors are
// refused too: each departs from the one wire form (other encodings, explicit curve parameters, a
// compressed point), and the only one that keeps the form's exact header has its point moved off the
// curve.
TEST(Schluesseltausch, PeerKeysFromThePublishedVectors) {
  int angenommen = 0;
  const int gelaufen = test::jedenVektor(
      test::vektorDatei("ecdh_secp256r1_test.json"), [](const json&) { return true; },
      [&](const json&, const json& fall) {
        const auto eigener = Schluesseltausch::ausSkalar(ausHex(fall["private"].get<std::string>()));
        ASSERT_TRUE(eigener);
        const auto andere = ausHex(fall["public"].get<std::string>());
        const auto g = eigener->oeffentlich();
        const auto paar = eigener->ableiten(andere, zufall, g, andere);
        if (fall["result"] == "valid") {
          ASSERT_TRUE(paar);
          EXPECT_TRUE(gleich(*paar, erwartetesPaar(ausHex(fall["shared"].get<std::string>()), g, andere)));
          ++angenommen;
        } else {
          EXPECT_FALSE(paar);
        }
      });
  EXPECT_EQ(gelaufen, 612);
  EXPECT_EQ(angenommen, 330);
}

TEST(Schluesseltausch, BothEndsDeriveTheSamePair) {
  Schluesseltausch host;
  Schluesseltausch helfer;
  const auto g = host.oeffentlich();
  const auto h = helfer.oeffentlich();
  ASSERT_EQ(g.size(), Schluesseltausch::derLaenge);
  ASSERT_EQ(h.size(), Schluesseltausch::derLaenge);
  const auto beimHost = host.ableiten(h, zufall, g, h);
  const auto beimHelfer = helfer.ableiten(g, zufall, g, h);
  ASSERT_TRUE(beimHost && beimHelfer);
  EXPECT_TRUE(gleich(*beimHost, *beimHelfer));
  EXPECT_NE(beimHost->hostZuHelfer, beimHost->helferZuHost);

  const auto vertauscht = host.ableiten(h, zufall, h, g);
  ASSERT_TRUE(vertauscht);
  EXPECT_FALSE(gleich(*vertauscht, *beimHost));
  // A fresh exchange gives fresh keys.
  Schluesseltausch neu;
  EXPECT_FALSE(gleich(*neu.ableiten(h, zufall, neu.oeffentlich(), h), *beimHost));
}

TEST(Schluesseltausch, RefusesKeysOutsideTheWireForm) {
  Schluesseltausch eigener;
  const auto gut = Schluesseltausch().oeffentlich();
  Bytes abgeschnitten(gut.begin(), gut.end() - 1);
  Bytes verlaengert = gut;
  verlaengert.push_back(0);
  Bytes punktVerschoben = gut;
  punktVerschoben.back() ^= 1;
  for (const auto& schluessel : {Bytes{}, abgeschnitten, verlaengert, punktVerschoben}) {
    EXPECT_FALSE(eigener.ableiten(schluessel, zufall, gut, gut));
  }
  EXPECT_TRUE(eigener.ableiten(gut, zufall, gut, gut));
}

}  // namespace
}  // namespace vyn
