// The framed connection over real sockets: a full key exchange and encrypted traffic over loopback TCP,
// the relay path over TLS, and closing against a peer that has stopped reading.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "basis/schluesseltausch.h"
#include "basis/verbindung.h"
#include "loslassen.h"
#include "netz_hilfe.h"
#include "plattform/vorgaben.h"
#include "tls_pruefstelle.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using Art = NachrichtenArt;
using Uhrzeit = std::chrono::steady_clock;

Bytes muster(std::size_t laenge, std::uint8_t saat) {
  Bytes daten(laenge);
  for (std::size_t i = 0; i < laenge; ++i) daten[i] = static_cast<std::uint8_t>(i * 31 + saat);
  return daten;
}

class VerbindungNetz : public test::MitNetz {};

TEST_F(VerbindungNetz, KeyExchangeThenEncryptedTrafficBothWays) {
  auto paar = tcpPaar();
  ASSERT_TRUE(paar.verbinder && paar.angenommen);
  auto host = Verbindung::erstellen(std::move(paar.angenommen), false);
  auto helfer = Verbindung::erstellen(std::move(paar.verbinder), false);
  const Bytes zufall = muster(16, 3);

  // Host side of the exchange on its own thread, as a session thread would run it.
  auto hostSeite = std::async(std::launch::async, [&] {
    Schluesseltausch tausch;
    const auto g = tausch.oeffentlich();
    EXPECT_TRUE(host->senden(Art::begruessung, g));
    const auto antwort = host->lesen(10s);
    if (!antwort || antwort->art != Art::helferSchluessel) return false;
    const auto paar = tausch.ableiten(antwort->inhalt, zufall, g, antwort->inhalt);
    if (!paar) return false;
    host->verschluesseln(paar->hostZuHelfer, paar->helferZuHost);
    host->senden(Art::bildJpeg, muster(1 << 20, 1));
    host->senden(Art::chatText, muster(100, 2));
    const auto maus = host->lesen(10s);
    if (!maus || maus->art != Art::mausEreignis || maus->inhalt != muster(40, 4)) return false;
    for (int i = 0; i < 20; ++i) {
      const auto stueck = host->lesen(10s);
      if (!stueck || stueck->art != Art::dateiStueck || stueck->inhalt != muster(262'144, static_cast<std::uint8_t>(i))) {
        return false;
      }
    }
    const auto schluss = host->lesen(10s);
    return schluss && schluss->art == Art::dateiSchluss;
  });

  Schluesseltausch tausch;
  const auto h = tausch.oeffentlich();
  const auto gruss = helfer->lesen(10s);
  ASSERT_TRUE(gruss);
  ASSERT_EQ(gruss->art, Art::begruessung);
  ASSERT_TRUE(helfer->senden(Art::helferSchluessel, h));
  const auto schluessel = tausch.ableiten(gruss->inhalt, zufall, gruss->inhalt, h);
  ASSERT_TRUE(schluessel);
  helfer->verschluesseln(schluessel->helferZuHost, schluessel->hostZuHelfer);
  ASSERT_TRUE(helfer->senden(Art::mausEreignis, muster(40, 4)));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(helfer->senden(Art::dateiStueck, muster(262'144, static_cast<std::uint8_t>(i))));
  ASSERT_TRUE(helfer->senden(Art::dateiSchluss, {}));

  // The chat line may overtake the picture when the sender had not taken the picture yet.
  auto erste = helfer->lesen(10s);
  auto zweite = helfer->lesen(10s);
  ASSERT_TRUE(erste && zweite);
  if (erste->art == Art::chatText) std::swap(erste, zweite);
  EXPECT_EQ(erste->art, Art::bildJpeg);
  EXPECT_EQ(erste->inhalt, muster(1 << 20, 1));
  EXPECT_EQ(zweite->art, Art::chatText);
  EXPECT_EQ(zweite->inhalt, muster(100, 2));
  EXPECT_TRUE(hostSeite.get());
  // The greeting and the helper's key were the last plain frames; everything after was sealed.
  EXPECT_EQ(helfer->zaehler().aus, 22u);
  EXPECT_EQ(helfer->zaehler().ein, 2u);
  EXPECT_TRUE(test::loslassen(host, helfer));
}

// The relay path: a sealed conversation over TLS, through a server that sends every byte back. With
// the same key both ways the echo reads as the peer's own frames.
TEST_F(VerbindungNetz, SealedFramesCrossATlsChannel) {
  test::TestCA ca;
  Vorgaben::gemeinsam().setzen("serverCA", ca.pemDatei().string());
  test::TlsTestServer server(ca.ausstellen({"localhost"}), [](SSL* ssl) {
    if (test::tlsLesen(ssl, 4) != std::vector<std::uint8_t>{'V', 'Y', 'N', 'R'}) return;
    std::vector<std::uint8_t> puffer(70'000);
    std::size_t n = 0;
    while (SSL_read_ex(ssl, puffer.data(), puffer.size(), &n) == 1 && test::tlsSchreiben(ssl, puffer.data(), n)) {
    }
  });
  auto kanal = Kanal::zumServer("localhost:" + std::to_string(server.port()));
  Vorgaben::gemeinsam().entfernen("serverCA");
  ASSERT_TRUE(kanal);
  auto verbindung = Verbindung::erstellen(std::move(kanal), true);
  EXPECT_TRUE(verbindung->ueberServer());
  Schluessel schluessel{};
  schluessel.fill(0x33);
  verbindung->verschluesseln(schluessel, schluessel);

  constexpr int anzahl = 40;
  auto leser = std::async(std::launch::async, [&] {
    for (int i = 0; i < anzahl; ++i) {
      const auto n = verbindung->lesen(20s);
      if (!n || n->inhalt != muster(static_cast<std::size_t>(i) * 10'007, static_cast<std::uint8_t>(i))) return i;
    }
    return anzahl;
  });
  for (int i = 0; i < anzahl; ++i) {
    ASSERT_TRUE(verbindung->senden(Art::videoPaket, muster(static_cast<std::size_t>(i) * 10'007, static_cast<std::uint8_t>(i))));
  }
  EXPECT_EQ(leser.get(), anzahl);
  EXPECT_TRUE(test::loslassen(verbindung));
}

// A peer that has stopped reading: enough priority data to fill both sockets' buffers.
void verstopfen(Verbindung& verbindung) {
  for (int i = 0; i < 48; ++i) ASSERT_TRUE(verbindung.senden(Art::chatText, Bytes(1 << 20, 1)));
}

TEST_F(VerbindungNetz, CloseGivesAPeerThatNeverReadsAboutHalfASecond) {
  auto paar = tcpPaar();
  ASSERT_TRUE(paar.verbinder && paar.angenommen);
  auto verbindung = Verbindung::erstellen(std::move(paar.verbinder), false);
  verstopfen(*verbindung);
  std::this_thread::sleep_for(100ms);
  const auto anfang = Uhrzeit::now();
  verbindung->schliessen();
  const auto dauer = Uhrzeit::now() - anfang;
  EXPECT_GE(dauer, 450ms);
  EXPECT_LT(dauer, 10s);
  EXPECT_FALSE(verbindung->kanal().offen());
  EXPECT_TRUE(test::loslassen(verbindung));
}

TEST_F(VerbindungNetz, CloseFromAThirdThreadFreesTheBlockedReaderAndWriters) {
  auto paar = tcpPaar();
  ASSERT_TRUE(paar.verbinder && paar.angenommen);
  auto verbindung = Verbindung::erstellen(std::move(paar.verbinder), false);
  verstopfen(*verbindung);
  ASSERT_TRUE(verbindung->senden(Art::dateiStueck, Bytes(600'000, 1)));
  ASSERT_TRUE(verbindung->senden(Art::dateiStueck, Bytes(600'000, 2)));
  auto leser = std::async(std::launch::async, [&] { return verbindung->lesen(); });
  auto stueck = std::async(std::launch::async, [&] { return verbindung->senden(Art::dateiStueck, Bytes(10, 3)); });
  EXPECT_EQ(leser.wait_for(200ms), std::future_status::timeout);
  EXPECT_EQ(stueck.wait_for(0ms), std::future_status::timeout);

  std::async(std::launch::async, [&] { verbindung->schliessen(); }).get();
  EXPECT_FALSE(leser.get());
  EXPECT_FALSE(stueck.get());
  // The sender thread, blocked in a write until now, ends and lets go of the connection.
  EXPECT_TRUE(test::loslassen(verbindung));
}

}  // namespace
}  // namespace vyn
