#include "basis/siegel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "testvektoren.h"

namespace vyn {
namespace {

using test::ausHex;

Schluessel alsSchluessel(const Bytes& bytes) {
  Schluessel s{};
  std::copy(bytes.begin(), bytes.end(), s.begin());
  return s;
}

Siegel::Nonce alsNonce(const Bytes& bytes) {
  Siegel::Nonce n{};
  std::copy(bytes.begin(), bytes.end(), n.begin());
  return n;
}

TEST(Siegel, SealsAndOpensLikeThePublishedVectors) {
  const int gelaufen = test::jedenVektor(
      test::vektorDatei("aes_gcm_test.json"),
      [](const json& gruppe) { return gruppe["keySize"] == 256 && gruppe["ivSize"] == 96 && gruppe["tagSize"] == 128; },
      [](const json&, const json& fall) {
        Siegel siegel(alsSchluessel(ausHex(fall["key"].get<std::string>())));
        const auto nonce = alsNonce(ausHex(fall["iv"].get<std::string>()));
        const auto zusatz = ausHex(fall["aad"].get<std::string>());
        const auto klartext = ausHex(fall["msg"].get<std::string>());
        auto erwartet = ausHex(fall["ct"].get<std::string>());
        const auto tag = ausHex(fall["tag"].get<std::string>());
        erwartet.insert(erwartet.end(), tag.begin(), tag.end());
        const bool gueltig = fall["result"] == "valid";

        Bytes versiegelt(klartext.size() + Siegel::tagLaenge);
        ASSERT_TRUE(siegel.versiegeln(nonce, {klartext}, versiegelt, zusatz));
        EXPECT_EQ(versiegelt == erwartet, gueltig);

        Bytes geoeffnet = erwartet;
        ASSERT_EQ(siegel.oeffnen(nonce, geoeffnet, zusatz), gueltig);
        if (gueltig) {
          EXPECT_EQ(Bytes(geoeffnet.begin(), geoeffnet.end() - Siegel::tagLaenge), klartext);
        }
      });
  EXPECT_EQ(gelaufen, 66);
}

TEST(Siegel, NonceIsFourZerosAndTheLittleEndianCounter) {
  EXPECT_EQ(Siegel::nonce(0), Siegel::Nonce{});
  const Siegel::Nonce erwartet{0, 0, 0, 0, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(Siegel::nonce(0x0102030405060708), erwartet);
}

TEST(Siegel, OneObjectSealsManyFramesAndSwitchesDirection) {
  Schluessel schluessel{};
  schluessel.fill(0x42);
  Siegel sender(schluessel);
  Siegel empfaenger(schluessel);
  for (std::uint64_t z = 0; z < 3; ++z) {
    const Bytes teilA = {static_cast<std::uint8_t>(z)};
    const Bytes teilB(100 + z, 0x5A);
    Bytes rahmen(teilA.size() + teilB.size() + Siegel::tagLaenge);
    ASSERT_TRUE(sender.versiegeln(Siegel::nonce(z), {teilA, teilB}, rahmen));
    // The wrong counter does not open it; the right one does, on an object that sealed before.
    Bytes falsch = rahmen;
    EXPECT_FALSE(empfaenger.oeffnen(Siegel::nonce(z + 1), falsch));
    ASSERT_TRUE(empfaenger.oeffnen(Siegel::nonce(z), rahmen));
    EXPECT_EQ(rahmen[0], z);
    EXPECT_EQ(Bytes(rahmen.begin() + 1, rahmen.end() - Siegel::tagLaenge), teilB);
  }
  Bytes zuKurz(Siegel::tagLaenge - 1);
  EXPECT_FALSE(empfaenger.oeffnen(Siegel::nonce(0), zuKurz));
  Bytes falscheGroesse(10);
  EXPECT_FALSE(sender.versiegeln(Siegel::nonce(0), {Bytes(5)}, falscheGroesse));
}

}  // namespace
}  // namespace vyn
