// The Linux TCP connection and listener on loopback.
#include "plattform/linux/tcp_transport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <future>
#include <memory>
#include <thread>

#include "frist.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using test::in;

void pruefeSockel(const Transport& transport) {
  const auto* tcp = dynamic_cast<const TcpTransport*>(&transport);
  ASSERT_NE(tcp, nullptr);
  int nodelay = 0;
  socklen_t laenge = sizeof nodelay;
  ASSERT_EQ(::getsockopt(tcp->deskriptor(), IPPROTO_TCP, TCP_NODELAY, &nodelay, &laenge), 0);
  EXPECT_EQ(nodelay, 1);
  EXPECT_TRUE(::fcntl(tcp->deskriptor(), F_GETFD) & FD_CLOEXEC);
}

// A port on which nothing listens (it was free a moment ago).
std::uint16_t freierPort() {
  auto lauscher = TcpLauscher::oeffnen("127.0.0.1", 0);
  return lauscher ? lauscher->port() : 0;
}

// Both ends of one loopback connection: the one made here and the one the listener accepted.
struct Verbunden {
  std::unique_ptr<TcpLauscher> lauscher = TcpLauscher::oeffnen("127.0.0.1", 0);
  TcpTransport verbinder{"127.0.0.1", lauscher ? lauscher->port() : std::uint16_t{0}};
  std::unique_ptr<Transport> angenommen;

  Verbunden() {
    if (lauscher && verbinder.starten(in(10s))) angenommen = lauscher->annehmen(in(10s));
  }
};

TEST(TcpTransport, ConnectingAndAcceptedSocketsHaveNoDelayAndCloseOnExec) {
  auto lauscher = TcpLauscher::oeffnen("127.0.0.1", 0);
  ASSERT_TRUE(lauscher);
  // "localhost" may resolve to ::1 first, where nothing listens; the next address is tried.
  TcpTransport verbinder("localhost", lauscher->port());
  ASSERT_TRUE(verbinder.starten(in(10s)));
  auto angenommen = lauscher->annehmen(in(10s));
  ASSERT_TRUE(angenommen);
  pruefeSockel(verbinder);
  pruefeSockel(*angenommen);

  const std::uint8_t gruss[] = {1, 2, 3};
  ASSERT_TRUE(verbinder.schreiben(gruss, in(10s)));
  std::uint8_t puffer[8];
  std::size_t da = 0;
  while (da < 3) {
    const auto n = angenommen->lesen(std::span(puffer).subspan(da), in(10s));
    ASSERT_GT(n, 0u);
    da += n;
  }
  EXPECT_EQ(puffer[2], 3);
}

// Parts written as one gather arrive whole and in order, also when the socket takes them in pieces
// that end inside a part (the reader is slow) and when there are more parts than one call takes.
TEST(TcpTransport, GatheredPartsArriveWholeAndInOrder) {
  Verbunden paar;
  ASSERT_TRUE(paar.angenommen);
  auto& verbinder = paar.verbinder;
  auto& angenommen = paar.angenommen;

  std::vector<std::vector<std::uint8_t>> teile;
  teile.emplace_back(100'000, 1);
  teile.emplace_back();
  teile.emplace_back(6 << 20, 2);
  for (int i = 0; i < 100; ++i) teile.emplace_back(i % 7, static_cast<std::uint8_t>(10 + i));
  teile.emplace_back(1, 3);
  std::vector<std::span<const std::uint8_t>> sichten(teile.begin(), teile.end());
  std::vector<std::uint8_t> erwartet;
  for (const auto& teil : teile) erwartet.insert(erwartet.end(), teil.begin(), teil.end());

  auto schreiber = std::async(std::launch::async, [&] { return verbinder.schreibenAlle(sichten, in(60s)); });
  std::vector<std::uint8_t> gelesen(erwartet.size() + 1);
  std::size_t da = 0;
  while (da < erwartet.size()) {
    // Odd, small reads keep the sender's socket full, so its writes end at odd places.
    const auto n = angenommen->lesen(std::span(gelesen).subspan(da, std::min<std::size_t>(9'973, gelesen.size() - da)), in(10s));
    ASSERT_GT(n, 0u);
    da += n;
  }
  // A writer that still had bytes to give now fails instead of waiting for a reader.
  angenommen->schliessen();
  EXPECT_TRUE(schreiber.get());
  gelesen.resize(da);
  EXPECT_TRUE(gelesen == erwartet);
}

TEST(TcpTransport, KeepsTryingUntilAListenerComesUp) {
  const auto port = freierPort();
  ASSERT_NE(port, 0);
  TcpTransport verbinder("127.0.0.1", port);
  auto start = std::async(std::launch::async, [&] { return verbinder.starten(in(20s)); });
  std::this_thread::sleep_for(300ms);
  auto lauscher = TcpLauscher::oeffnen("127.0.0.1", port);
  ASSERT_TRUE(lauscher);
  EXPECT_TRUE(start.get());
  EXPECT_TRUE(lauscher->annehmen(in(10s)));
}

TEST(TcpTransport, UnknownHostFailsWithinTheLimit) {
  TcpTransport verbinder("kein-solcher-rechner.invalid", 47810);
  EXPECT_FALSE(verbinder.starten(in(2s)));
}

TEST(TcpTransport, CloseWakesAStartThatKeepsTrying) {
  TcpTransport verbinder("127.0.0.1", freierPort());
  auto start = std::async(std::launch::async, [&] { return verbinder.starten(in(60s)); });
  std::this_thread::sleep_for(100ms);
  verbinder.schliessen();
  EXPECT_EQ(start.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(start.get());
}

TEST(TcpTransport, CloseWakesABlockedWriterAndReader) {
  Verbunden paar;  // the accepted end never reads
  ASSERT_TRUE(paar.angenommen);
  auto& verbinder = paar.verbinder;
  const std::vector<std::uint8_t> viel(64 << 20, 7);
  auto schreiber = std::async(std::launch::async, [&] { return verbinder.schreiben(viel, in(60s)); });
  auto leser = std::async(std::launch::async, [&] {
    std::uint8_t puffer[16];
    return verbinder.lesen(puffer, std::nullopt);
  });
  EXPECT_EQ(schreiber.wait_for(200ms), std::future_status::timeout);
  verbinder.schliessen();
  EXPECT_FALSE(schreiber.get());
  EXPECT_EQ(leser.get(), 0u);
}

TEST(TcpLauscher, CloseWakesAWaitingAccept) {
  auto lauscher = TcpLauscher::oeffnen("127.0.0.1", 0);
  ASSERT_TRUE(lauscher);
  auto annahme = std::async(std::launch::async, [&] { return lauscher->annehmen(std::nullopt); });
  EXPECT_EQ(annahme.wait_for(100ms), std::future_status::timeout);
  lauscher->schliessen();
  EXPECT_FALSE(annahme.get());
}

TEST(TcpLauscher, AcceptGivesUpAtItsLimit) {
  auto lauscher = TcpLauscher::oeffnen("127.0.0.1", 0);
  ASSERT_TRUE(lauscher);
  EXPECT_FALSE(lauscher->annehmen(in(100ms)));
}

}  // namespace
}  // namespace vyn
