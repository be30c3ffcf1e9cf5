// The byte channel over real sockets: loopback TCP, and TLS to a test server standing in for the relay.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "basis/kanal.h"
#include "netz_hilfe.h"
#include "plattform/vorgaben.h"
#include "tls_pruefstelle.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using Uhrzeit = std::chrono::steady_clock;

class KanalNetz : public test::MitNetz {
 protected:
  void TearDown() override {
    Vorgaben::gemeinsam().entfernen("serverCA");
    MitNetz::TearDown();
  }
};

TEST_F(KanalNetz, TcpChannelsCarryBytesBothWays) {
  auto paar = tcpPaar();
  ASSERT_TRUE(paar.verbinder && paar.angenommen);
  ASSERT_TRUE(paar.verbinder->schreiben(alsBytes("hallo")));
  ASSERT_TRUE(paar.angenommen->schreiben(alsBytes("welt!")));
  EXPECT_EQ(alsText(paar.angenommen->lesen(5, 10s).value_or(Bytes{})), "hallo");
  EXPECT_EQ(alsText(paar.verbinder->lesen(5, 10s).value_or(Bytes{})), "welt!");
}

TEST_F(KanalNetz, ShortReadFollowedByThePeerClosing) {
  auto paar = tcpPaar();
  ASSERT_TRUE(paar.verbinder && paar.angenommen);
  ASSERT_TRUE(paar.angenommen->schreiben(alsBytes("abc")));
  paar.angenommen->schliessen();
  EXPECT_FALSE(paar.verbinder->lesen(5, 10s));
  EXPECT_FALSE(paar.verbinder->offen());
}

TEST_F(KanalNetz, BytesAfterTheReadLimitAreTooLate) {
  auto paar = tcpPaar();
  ASSERT_TRUE(paar.verbinder && paar.angenommen);
  ASSERT_TRUE(paar.angenommen->schreiben(alsBytes("abc")));
  auto spaet = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(1500ms);
    // Whether it still arrives is what the reader's side shows.
    static_cast<void>(paar.angenommen->schreiben(alsBytes("de")));
  });
  EXPECT_FALSE(paar.verbinder->lesen(5, 300ms));
  EXPECT_FALSE(paar.verbinder->offen());
  spaet.get();
}

TEST_F(KanalNetz, RefusedPortGivesFalseOnlyAfterTheLimit) {
  std::uint16_t port = 0;
  {
    auto lauscher = Netzzugang::gemeinsam().lauschen("127.0.0.1", 0);
    ASSERT_TRUE(lauscher);
    port = lauscher->port();
  }
  auto kanal = Kanal::tcp("127.0.0.1", port);
  const auto anfang = Uhrzeit::now();
  EXPECT_FALSE(kanal->starten(500ms));
  EXPECT_GE(Uhrzeit::now() - anfang, 450ms);
  EXPECT_FALSE(kanal->offen());
}

TEST_F(KanalNetz, CloseWakesAReaderWithoutLimit) {
  auto paar = tcpPaar();
  ASSERT_TRUE(paar.verbinder && paar.angenommen);
  auto leser = std::async(std::launch::async, [&] { return paar.verbinder->lesen(5); });
  EXPECT_EQ(leser.wait_for(100ms), std::future_status::timeout);
  paar.verbinder->schliessen();
  EXPECT_FALSE(leser.get());
}

TEST_F(KanalNetz, RelayChannelOpensWithTheFourBytes) {
  test::TestCA ca;
  Vorgaben::gemeinsam().setzen("serverCA", ca.pemDatei().string());
  std::string erhalten;
  test::TlsTestServer server(ca.ausstellen({"localhost"}), [&](SSL* ssl) {
    const auto daten = test::tlsLesen(ssl, 9);
    erhalten.assign(daten.begin(), daten.end());
    test::tlsSchreiben(ssl, "antwort", 7);
  });
  auto kanal = Kanal::zumServer("localhost:" + std::to_string(server.port()));
  ASSERT_TRUE(kanal);
  ASSERT_TRUE(kanal->schreiben(alsBytes("hallo")));
  EXPECT_EQ(alsText(kanal->lesen(7, 10s).value_or(Bytes{})), "antwort");
  EXPECT_TRUE(server.handschlagGelungen());
  EXPECT_EQ(erhalten, "VYNRhallo");
}

TEST_F(KanalNetz, RelayChannelRefusesAServerItCannotVerify) {
  test::TestCA ca;
  for (const bool mitCA : {true, false}) {
    SCOPED_TRACE(mitCA ? "certificate for another name" : "CA not trusted");
    if (mitCA) {
      Vorgaben::gemeinsam().setzen("serverCA", ca.pemDatei().string());
    } else {
      Vorgaben::gemeinsam().entfernen("serverCA");
    }
    test::TlsTestServer server(ca.ausstellen({mitCA ? "relais.example" : "localhost"}), [](SSL*) {});
    EXPECT_FALSE(Kanal::zumServer("localhost:" + std::to_string(server.port())));
    EXPECT_FALSE(server.handschlagGelungen());
  }
}

}  // namespace
}  // namespace vyn
