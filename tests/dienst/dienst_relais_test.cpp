// The host service against the real relay program on loopback: registration, and an ID that another
// device holds, which makes the service count up its try counter and register under the next ID.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "basis/json.h"
#include "basis/kennung.h"
#include "basis/krypto.h"
#include "dienst_hilfe.h"
#include "helfer/helfer_relais.h"
#include "relais_klient.h"
#include "testordner.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

class DienstRelais : public test::DienstUmgebung {
 protected:
  void SetUp() override {
    zert = test::testZertifikateErzeugen(test::wurzel() / "dienst-relais-tls");
    ASSERT_TRUE(zert);
    const auto datenbank =
        test::wurzel() / (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".sqlite");
    ASSERT_TRUE(relais.starten(VYN_RELAIS_PROGRAMM,
                               {"--zertifikat", zert->zertifikat.string(), "--schluessel", zert->schluessel.string(),
                                "--datenbank", datenbank.string(), "--adresse", "127.0.0.1", "--port", "0"}));
    adresse = "localhost:" + std::to_string(relais.port());
    vorgaben->setzen("serverCA", zert->ca.string());
  }

  // Runs the main loop and moves the test clock on in small steps (the relay loop's waits run on it)
  // until `fertig` holds, at most 20 s of real time.
  bool laufenBis(const std::function<bool()>& fertig) {
    const auto ende = std::chrono::steady_clock::now() + 20s;
    while (!fertig()) {
      if (std::chrono::steady_clock::now() >= ende) return false;
      zeit.vorstellen(200ms);
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  std::optional<test::TestZertifikate> zert;
  test::RelaisProzess relais;
  std::string adresse;
};

TEST_F(DienstRelais, ATakenIdMovesTheServiceToItsNextIdAtTheRelay) {
  const auto erste = Kennung(Ablage<Vorgaben>::teilen(), "mac", Kennung::geraetSamen()).id();
  {
    // Another device holds this machine's first ID.
    test::TestKlient fremd(test::klientKontext(zert->ca));
    ASSERT_TRUE(fremd.verbinden(relais.port()));
    ASSERT_TRUE(fremd.schreiben({{"t", "da"},
                                 {"id", erste},
                                 {"geheim", Krypto::hex(Krypto::sha256(alsBytes("ein anderes Geraet")))},
                                 {"programm", "VYN Remote macOS"},
                                 {"version", "1"}}));
    ASSERT_EQ(fremd.lesen().wert["ok"], true);
  }

  Dienst::Testwerte werte;
  werte.relaisAdresse = adresse;
  auto& d = machen(werte);
  ASSERT_EQ(d.id(), erste);
  std::vector<std::string> ids;
  Abo abo = d.id.abonnieren([&](const std::string& id) { ids.push_back(id); });
  d.starten();

  ASSERT_TRUE(laufenBis([&] { return d.server() == "verbunden"; })) << d.server();
  EXPECT_EQ(vorgaben->ganzzahl("idVersuch"), 1);
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_NE(d.id(), erste);
  EXPECT_EQ(d.id(), d.kennung().id());
  EXPECT_NE(protokoll().find("VYN-Server: angemeldet"), std::string::npos);

  // The relay knows the new ID as registered now; the first one belongs to the other device, offline.
  std::optional<std::set<std::string>> online;
  std::thread([&] { online = Helfer::online(adresse, {erste, d.id()}); }).join();
  ASSERT_TRUE(online);
  EXPECT_EQ(*online, std::set<std::string>{d.id()});
}

TEST_F(DienstRelais, SwitchingAccessOffEndsTheRegistration) {
  Dienst::Testwerte werte;
  werte.relaisAdresse = adresse;
  auto& d = machen(werte);
  d.starten();
  ASSERT_TRUE(laufenBis([&] { return d.server() == "verbunden"; }));
  d.erlauben.setzen(false);
  // The registration ends at the relay's next frame or after its silence limit; the service then
  // reports the end.
  ASSERT_TRUE(laufenBis([&] { return d.server() == "getrennt"; }));
  EXPECT_NE(protokoll().find("VYN-Server: getrennt"), std::string::npos);
}

}  // namespace
}  // namespace vyn
