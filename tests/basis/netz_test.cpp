#include "basis/netz.h"

#include <gtest/gtest.h>

namespace vyn {
namespace {

TEST(Netz, TeilenSplitsAtTheLastColonBeforeAValidPort) {
  struct Fall {
    const char* adresse;
    const char* host;
    std::uint16_t port;
  };
  const Fall faelle[] = {
      {"10.0.0.5:47810", "10.0.0.5", 47810}, {"10.0.0.5", "10.0.0.5", 47820},
      {"10.0.0.5:", "10.0.0.5:", 47820},     {"10.0.0.5:ab", "10.0.0.5:ab", 47820},
      {"10.0.0.5:65536", "10.0.0.5:65536", 47820}, {"a:b:443", "a:b", 443},
      {"relais.example:0", "relais.example", 0},   {"host:65535", "host", 65535},
      {"host:-1", "host:-1", 47820},         {"host:99999999999", "host:99999999999", 47820},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.adresse);
    const auto [host, port] = Netz::teilen(fall.adresse);
    EXPECT_EQ(host, fall.host);
    EXPECT_EQ(port, fall.port);
  }
}

TEST(Netz, Le32ReadsSignedLittleEndian) {
  const Bytes daten = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x10, 0x00, 0x00, 0x00};
  EXPECT_EQ(Netz::le32(daten, 0), -1);
  EXPECT_EQ(Netz::le32(daten, 4), -2147483648);
  EXPECT_EQ(Netz::le32(daten, 8), 16);
  EXPECT_EQ(Netz::le32(daten, 1), 0x00FFFFFF);
  EXPECT_EQ(Netz::le32(daten, 9), -1);  // three bytes left
  EXPECT_EQ(Netz::le32(daten, 12), -1);
  EXPECT_EQ(Netz::le32(daten, 100), -1);
}

}  // namespace
}  // namespace vyn
