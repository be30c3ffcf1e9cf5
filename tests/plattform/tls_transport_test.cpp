// The Linux TLS connection against a TLS server on loopback whose CA the test makes at run time.
#include "plattform/linux/tls_transport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <future>
#include <thread>

#include "frist.h"

#include "tls_pruefstelle.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using test::in;

std::uint8_t muster(std::size_t i, std::uint8_t saat) {
  return static_cast<std::uint8_t>((i ^ (i >> 8) ^ (i >> 16)) + saat);
}

// Sends `menge` pattern bytes and receives as many at the same time, on one thread with a non-blocking
// socket; false when the received bytes are not the expected pattern or nothing moves for 20 s.
bool gleichzeitig(SSL* ssl, std::size_t menge, std::uint8_t sendeSaat, std::uint8_t empfangsSaat) {
  const int fd = SSL_get_fd(ssl);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::vector<std::uint8_t> ausgang(menge);
  for (std::size_t i = 0; i < menge; ++i) ausgang[i] = muster(i, sendeSaat);
  std::vector<std::uint8_t> puffer(65536);
  std::size_t gesendet = 0;
  std::size_t empfangen = 0;
  while (gesendet < menge || empfangen < menge) {
    short warteAuf = 0;
    if (gesendet < menge) {
      std::size_t n = 0;
      if (SSL_write_ex(ssl, ausgang.data() + gesendet, std::min<std::size_t>(menge - gesendet, 65536), &n) == 1) {
        gesendet += n;
      } else {
        const int fehler = SSL_get_error(ssl, 0);
        if (fehler == SSL_ERROR_WANT_WRITE) warteAuf |= POLLOUT;
        else if (fehler == SSL_ERROR_WANT_READ) warteAuf |= POLLIN;
        else return false;
      }
    }
    if (empfangen < menge) {
      std::size_t n = 0;
      if (SSL_read_ex(ssl, puffer.data(), std::min(puffer.size(), menge - empfangen), &n) == 1) {
        for (std::size_t i = 0; i < n; ++i) {
          if (puffer[i] != muster(empfangen + i, empfangsSaat)) return false;
        }
        empfangen += n;
      } else {
        const int fehler = SSL_get_error(ssl, 0);
        if (fehler == SSL_ERROR_WANT_READ) warteAuf |= POLLIN;
        else if (fehler == SSL_ERROR_WANT_WRITE) warteAuf |= POLLOUT;
        else return false;
      }
    }
    if (warteAuf != 0) {
      pollfd eintrag{fd, warteAuf, 0};
      if (::poll(&eintrag, 1, 20'000) <= 0) return false;
    }
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return true;
}

TEST(TlsTransport, ReaderAndWriterMoveMegabytesBothWaysAtOnce) {
  constexpr std::size_t menge = 8 << 20;
  test::TestCA ca;
  std::atomic<bool> serverGut{false};
  test::TlsTestServer server(ca.ausstellen({"localhost"}), [&](SSL* ssl) { serverGut = gleichzeitig(ssl, menge, 11, 22); });

  TlsTransport tls("localhost", server.port(), ca.pemDatei());
  ASSERT_TRUE(tls.starten(in(20s)));
  auto schreiber = std::async(std::launch::async, [&] {
    std::vector<std::uint8_t> daten(menge);
    for (std::size_t i = 0; i < menge; ++i) daten[i] = muster(i, 22);
    // In pieces of different sizes, so records and writes do not line up.
    std::size_t gesendet = 0;
    for (std::size_t stueck = 1; gesendet < menge; stueck = stueck * 3 % 200'000 + 1) {
      const auto n = std::min(stueck, menge - gesendet);
      if (!tls.schreiben(std::span(daten).subspan(gesendet, n), in(30s))) return false;
      gesendet += n;
    }
    return true;
  });
  std::vector<std::uint8_t> puffer(100'000);
  std::size_t empfangen = 0;
  bool musterGut = true;
  while (empfangen < menge) {
    const auto n = tls.lesen(std::span(puffer).first(std::min(puffer.size(), menge - empfangen)), in(30s));
    ASSERT_GT(n, 0u);
    for (std::size_t i = 0; i < n; ++i) musterGut = musterGut && puffer[i] == muster(empfangen + i, 11);
    empfangen += n;
  }
  EXPECT_TRUE(musterGut);
  EXPECT_TRUE(schreiber.get());
  EXPECT_TRUE(server.handschlagGelungen());
  EXPECT_TRUE(serverGut);
}

struct Pruefungsfall {
  const char* name;
  std::vector<std::string> zertifikatFuer;
  const char* verbindenMit;
  bool fremdeCA;
  bool zusatzCA;
  bool angenommen;
};

TEST(TlsTransport, ChecksTheServersChainAndName) {
  const Pruefungsfall faelle[] = {
      {"matching host name", {"localhost"}, "localhost", false, true, true},
      {"other host name", {"anderer.example"}, "localhost", false, true, false},
      {"matching IP address", {"127.0.0.1"}, "127.0.0.1", false, true, true},
      {"host name where an address is asked", {"localhost"}, "127.0.0.1", false, true, false},
      {"unknown CA", {"localhost"}, "localhost", true, true, false},
      {"no extra CA", {"localhost"}, "localhost", false, false, false},
  };
  test::TestCA ca;
  test::TestCA fremd("Fremde CA");
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    const auto& aussteller = fall.fremdeCA ? fremd : ca;
    test::TlsTestServer server(aussteller.ausstellen(fall.zertifikatFuer),
                               [](SSL* ssl) { test::tlsSchreiben(ssl, "ok", 2); });
    TlsTransport tls(fall.verbindenMit, server.port(),
                     fall.zusatzCA ? std::optional(ca.pemDatei()) : std::nullopt);
    EXPECT_EQ(tls.starten(in(20s)), fall.angenommen);
    if (fall.angenommen) {
      std::uint8_t puffer[2];
      EXPECT_EQ(tls.lesen(puffer, in(10s)), 2u);
    } else {
      EXPECT_EQ(tls.schreiben(std::span<const std::uint8_t>(), in(1s)), false);
    }
    tls.schliessen();
    EXPECT_EQ(server.handschlagGelungen(), fall.angenommen);
  }
}

TEST(TlsTransport, CloseWakesABlockedReaderAndWriter) {
  test::TestCA ca;
  std::promise<void> ende;
  auto endeSignal = ende.get_future().share();
  test::TlsTestServer server(ca.ausstellen({"localhost"}), [endeSignal](SSL*) { endeSignal.wait_for(30s); });
  TlsTransport tls("localhost", server.port(), ca.pemDatei());
  ASSERT_TRUE(tls.starten(in(20s)));
  const std::vector<std::uint8_t> viel(64 << 20, 7);
  auto schreiber = std::async(std::launch::async, [&] { return tls.schreiben(viel, in(60s)); });
  auto leser = std::async(std::launch::async, [&] {
    std::uint8_t puffer[16];
    return tls.lesen(puffer, std::nullopt);
  });
  EXPECT_EQ(schreiber.wait_for(200ms), std::future_status::timeout);
  tls.schliessen();
  EXPECT_EQ(schreiber.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(leser.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(schreiber.get());
  EXPECT_EQ(leser.get(), 0u);
  ende.set_value();
}

}  // namespace
}  // namespace vyn
