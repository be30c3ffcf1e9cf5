#include "basis/base64.h"

#include <gtest/gtest.h>

#include <random>

namespace vyn {
namespace {

Bytes bytes(std::string_view text) { return Bytes(alsBytes(text).begin(), alsBytes(text).end()); }

TEST(Base64, KnownTextsBothWays) {
  // The test vectors of RFC 4648, and every byte value once.
  const std::pair<const char*, const char*> vektoren[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"},
  };
  for (const auto& [klar, kodiert] : vektoren) {
    EXPECT_EQ(Base64::kodieren(alsBytes(klar)), kodiert);
    EXPECT_EQ(Base64::dekodieren(kodiert), bytes(klar)) << kodiert;
  }
  Bytes alle(256);
  for (int i = 0; i < 256; ++i) alle[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  std::mt19937 zufall(7);
  for (std::size_t laenge = 0; laenge < 100; ++laenge) {
    std::shuffle(alle.begin(), alle.end(), zufall);
    const Bytes stueck(alle.begin(), alle.begin() + static_cast<std::ptrdiff_t>(laenge));
    EXPECT_EQ(Base64::dekodieren(Base64::kodieren(stueck)), stueck) << laenge;
  }
}

TEST(Base64, OnlyTheEncodersOwnFormIsAccepted) {
  const char* abgelehnt[] = {
      "Zm9v\n",      "Zm9v YmFy", "Zm9\nv",   " Zm9v",     "Zm9vYg",     "Zm9vYg=",  "Zm9vYg===",
      "Zm=9",        "Z===",      "====",     "Zm9-",      "Zm9_",       "Zg==Zg==", "Zh==",
      "Zm9=",        "Zm\x80v",   "Zm9v\r\n", "Zm9vYmE\t",
  };
  for (const char* text : abgelehnt) EXPECT_FALSE(Base64::dekodieren(text)) << text;
}

}  // namespace
}  // namespace vyn
