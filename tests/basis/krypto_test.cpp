#include "basis/krypto.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "testvektoren.h"

namespace vyn {
namespace {

using test::ausHex;

TEST(Krypto, HmacMatchesPublishedVectors) {
  const int gelaufen = test::jedenVektor(
      test::vektorDatei("hmac_sha256_test.json"), [](const json&) { return true; },
      [](const json& gruppe, const json& fall) {
        const auto tag = ausHex(fall["tag"].get<std::string>());
        ASSERT_EQ(tag.size() * 8, gruppe["tagSize"].get<std::size_t>());
        auto mac = Krypto::hmac(ausHex(fall["key"].get<std::string>()), {ausHex(fall["msg"].get<std::string>())});
        mac.resize(tag.size());  // some vectors carry a truncated tag
        EXPECT_EQ(Krypto::gleich(mac, tag), fall["result"] == "valid");
      });
  EXPECT_EQ(gelaufen, 174);
}

TEST(Krypto, HmacOfBlocksIsHmacOfTheirConcatenation) {
  const Bytes schluessel = ausHex("0b0b0b0b");
  EXPECT_EQ(Krypto::hmac(schluessel, {alsBytes("Hallo, "), alsBytes(""), alsBytes("Welt")}),
            Krypto::hmac(schluessel, {alsBytes("Hallo, Welt")}));
}

TEST(Krypto, EmptyHmacKeyIsOneZeroByte) {
  // Standard HMAC-SHA256 with an empty key over "abc" (the key pads to 64 zero bytes either way).
  const auto erwartet = ausHex("fd7adb152c05ef80dccf50a1fa4c05d5a3ec6da95575fc312ae7c5d091836351");
  EXPECT_EQ(Krypto::hmac({}, {alsBytes("abc")}), erwartet);
  const std::uint8_t null = 0;
  EXPECT_EQ(Krypto::hmac(BytesSicht(&null, 1), {alsBytes("abc")}), erwartet);
}

TEST(Krypto, HkdfMatchesPublishedVectors) {
  int uebersprungen = 0;
  const int gelaufen = test::jedenVektor(
      test::vektorDatei("hkdf_sha256_test.json"), [](const json&) { return true; },
      [&](const json&, const json& fall) {
        // Only the first output block exists here; the vectors that ask for more than HKDF can give
        // test the many-block form, which has no counterpart.
        if (fall["result"] != "valid") {
          ++uebersprungen;
          return;
        }
        const auto okm = ausHex(fall["okm"].get<std::string>());
        const auto laenge = std::min<std::size_t>(fall["size"].get<std::size_t>(), 32);
        const auto ergebnis = Krypto::hkdf(ausHex(fall["ikm"].get<std::string>()), ausHex(fall["salt"].get<std::string>()),
                                           ausHex(fall["info"].get<std::string>()), laenge);
        EXPECT_EQ(ergebnis, Bytes(okm.begin(), okm.begin() + static_cast<long>(laenge)));
      });
  EXPECT_EQ(gelaufen, 86);
  EXPECT_EQ(uebersprungen, 3);
}

TEST(Krypto, HkdfGivesAPrefixOfTheBlock) {
  const auto ikm = ausHex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b");
  const auto salz = ausHex("000102030405060708090a0b0c");
  const auto info = ausHex("f0f1f2f3f4f5f6f7f8f9");
  const auto voll = Krypto::hkdf(ikm, salz, info, 32);
  ASSERT_EQ(voll.size(), 32u);
  EXPECT_EQ(Krypto::hkdf(ikm, salz, info, 16), Bytes(voll.begin(), voll.begin() + 16));
  // Asking for more than one block gives the one block.
  EXPECT_EQ(Krypto::hkdf(ikm, salz, info, 42), voll);
}

// The proof's key is the password trimmed and lower-cased; each case must give the same proof as the
// plain password on the right.
TEST(Krypto, NachweisNormalisesThePassword) {
  struct Fall {
    const char* eingabe;
    const char* schluessel;
  };
  const Fall faelle[] = {
      {"GeHeim", "geheim"},
      {"  GEHEIM \t\n", "geheim"},
      {"\r\ngeheim\r\n", "geheim"},
      {"\u00A0geheim\u3000", "geheim"},             // no-break space, ideographic space
      {"\u2028geheim\u0085", "geheim"},             // line separator, next line
      {"ge heim", "ge heim"},                        // only the ends are trimmed
      {"\u00C4\u00D6\u00DC\u1E9E", "\u00E4\u00F6\u00FC\u00DF"},  // umlauts, capital sharp s
      {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C3"},  // a word-final capital sigma stays a plain sigma
      {"\u0130", "i\u0307"},                         // full mapping: capital I with dot above gives two code points
      {"", ""},
      {" \n ", ""},
  };
  const auto zufall = ausHex("00112233445566778899aabbccddeeff");
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.eingabe);
    EXPECT_EQ(Krypto::nachweis(fall.eingabe, zufall, std::nullopt, std::nullopt),
              Krypto::hmac(alsBytes(fall.schluessel), {zufall}));
  }
  // The final sigma form is a different password.
  EXPECT_NE(Krypto::nachweis("\u039F\u0394\u039F\u03A3", zufall, std::nullopt, std::nullopt),
            Krypto::hmac(alsBytes("\u03BF\u03B4\u03BF\u03C2"), {zufall}));
}

TEST(Krypto, NachweisBindsBothPublicKeysOrNeither) {
  const auto zufall = ausHex("0f0e0d0c0b0a09080706050403020100");
  const auto g = ausHex("aaaa");
  const auto h = ausHex("bbbb");
  const auto allein = Krypto::hmac(alsBytes("pw"), {zufall});
  EXPECT_EQ(Krypto::nachweis("pw", zufall, BytesSicht(g), std::nullopt), allein);
  EXPECT_EQ(Krypto::nachweis("pw", zufall, std::nullopt, BytesSicht(h)), allein);
  EXPECT_EQ(Krypto::nachweis("pw", zufall, BytesSicht(g), BytesSicht(h)), Krypto::hmac(alsBytes("pw"), {zufall, g, h}));
  EXPECT_NE(Krypto::nachweis("pw", zufall, BytesSicht(g), BytesSicht(h)), Krypto::nachweis("pw", zufall, BytesSicht(h), BytesSicht(g)));
}

TEST(Krypto, GleichComparesLengthAndContent) {
  Bytes a(32, 7);
  Bytes b = a;
  EXPECT_TRUE(Krypto::gleich({}, {}));
  EXPECT_TRUE(Krypto::gleich(a, b));
  b.back() ^= 1;
  EXPECT_FALSE(Krypto::gleich(a, b));
  EXPECT_FALSE(Krypto::gleich(a, BytesSicht(a).first(31)));
}

TEST(Krypto, UuidsAreRandomVersionFourInTextForm) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> gesehen;
  for (int i = 0; i < 200; ++i) {
    const auto uuid = Krypto::uuid();
    EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
    gesehen.insert(uuid);
  }
  EXPECT_EQ(gesehen.size(), 200u);
}

TEST(Krypto, HexIsUpperCaseWithoutSeparators) {
  EXPECT_EQ(Krypto::hex(ausHex("00ab0f")), "00AB0F");
  EXPECT_EQ(Krypto::hex({}), "");
}

}  // namespace
}  // namespace vyn
