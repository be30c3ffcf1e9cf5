#include "basis/heimnetz.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace vyn {
namespace {

constexpr std::uint32_t loopback = INADDR_LOOPBACK;

TEST(Heimnetz, QueryRecognition) {
  struct Fall {
    std::string_view datagramm;
    bool antwortet;
  };
  const Fall faelle[] = {
      {"VYNR-SUCHE|123456789", true},
      {"VYNR-SUCHE||123456789|", true},  // empty fields are dropped
      {"VYNR-SUCHE|123456789|x", false},
      {"VYNR-SUCHE", false},
      {"VYNR-SUCHE|987654321", false},
      {"vynr-suche|123456789", false},
  };
  for (const auto& f : faelle) EXPECT_EQ(Heimnetz::istSucheNach(f.datagramm, "123456789"), f.antwortet) << f.datagramm;
}

TEST(Heimnetz, AnswerTextAndParsing) {
  EXPECT_EQ(Heimnetz::antwortText("123456789", "Büro|PC"), "VYNR-HIER|123456789|Büro PC|mac|47810");
  EXPECT_EQ(Heimnetz::antwortText("123456789", ""), "VYNR-HIER|123456789|Mac|mac|47810");

  using Paar = std::optional<std::pair<std::string, std::string>>;
  struct Fall {
    std::string_view datagramm;
    Paar erwartet;
  };
  const Fall faelle[] = {
      {"VYNR-HIER|123456789|Büro|mac|47810", Paar{{"Büro", "mac"}}},
      {"VYNR-HIER|123456789||windows", Paar{{"", "windows"}}},
      {"VYNR-HIER|123456789|Büro", std::nullopt},
      {"VYNR-HIER|987654321|Andere|mac|47810", std::nullopt},
      {"VYNR-HIER|123456789|Kaputt\xff|mac", Paar{{"Kaputt\xEF\xBF\xBD", "mac"}}},
  };
  for (const auto& f : faelle) EXPECT_EQ(Heimnetz::antwortLesen(f.datagramm, "123456789"), f.erwartet) << f.datagramm;
}

TEST(Heimnetz, BroadcastTargets) {
  const std::vector<Heimnetz::Schnittstelle> liste = {
      {0x7F000001, 0xFF000000, true, true},    // loopback
      {0xC0A80105, 0xFFFFFF00, true, false},   // 192.168.1.5/24
      {0x0A000002, 0xFF000000, false, false},  // down
      {0xC0A80105, 0xFFFFFF00, true, false},   // the same again: kept
      {0xAC100A01, 0xFFFFF000, true, false},   // 172.16.10.1/20
  };
  EXPECT_EQ(Heimnetz::ziele(liste), (std::vector<std::uint32_t>{0xFFFFFFFF, 0xC0A801FF, 0xC0A801FF, 0xAC100FFF}));
  EXPECT_EQ(Heimnetz::ziele({}), (std::vector<std::uint32_t>{0xFFFFFFFF}));
}

TEST(Heimnetz, SearchFindsTheResponderOnLoopback) {
  std::atomic<int> fragen{0};
  auto antworter = Heimnetz::Antworter::starten(
      [&](std::string_view datagramm) -> std::optional<std::string> {
        ++fragen;
        if (!Heimnetz::istSucheNach(datagramm, "123456789")) return std::nullopt;
        return Heimnetz::antwortText("123456789", "Testrechner");
      },
      0);
  ASSERT_TRUE(antworter);
  auto fund = Heimnetz::suchen("123456789", 3000, std::vector<std::uint32_t>{loopback}, antworter->port());
  ASSERT_TRUE(fund);
  EXPECT_EQ(fund->adresse, "127.0.0.1");
  EXPECT_EQ(fund->name, "Testrechner");
  EXPECT_EQ(fund->typ, "mac");

  // Another ID gets no answer: the search runs out.
  EXPECT_FALSE(Heimnetz::suchen("987654321", 600, std::vector<std::uint32_t>{loopback}, antworter->port()));
  EXPECT_GE(fragen.load(), 2);  // the second search was heard, not answered
}

TEST(Heimnetz, ZeroSearchTimeSendsNothing) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(loopback);
  socklen_t laenge = sizeof adresse;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&adresse), &laenge);
  EXPECT_FALSE(Heimnetz::suchen("123456789", 0, std::vector<std::uint32_t>{loopback}, ntohs(adresse.sin_port)));
  // A search with time sends to the same socket, so the socket would have seen the zero-time one too.
  EXPECT_FALSE(Heimnetz::suchen("123456789", 100, std::vector<std::uint32_t>{loopback}, ntohs(adresse.sin_port)));
  char puffer[64];
  EXPECT_EQ(::recv(fd, puffer, sizeof puffer, MSG_DONTWAIT), 20);  // one datagram: the timed search
  EXPECT_LT(::recv(fd, puffer, sizeof puffer, MSG_DONTWAIT), 0);
  ::close(fd);
}

}  // namespace
}  // namespace vyn
