// The keychain where no Secret Service answers: a session bus on which nobody provides one (the test
// starts its own bus daemon, without any services to start), or, built with VYN_OHNE_BUS, no bus at all.
#include <gtest/gtest.h>

#include <fstream>

#include "basis/kennung.h"
#include "basis/protokoll.h"
#include "basis/schluesselbund.h"
#include "plattform/datei.h"
#include "plattform/linux/linux_dienste.h"
#include "hilfsprozess.h"
#include "testordner.h"

namespace vyn {
namespace {

using Stand = Schluesselbund::Stand;

// A session bus daemon of this test process that can start no services.
class LeererBus final {
 public:
  LeererBus() {
    const auto ordner = test::wurzel() / "bus";
    std::filesystem::create_directories(ordner);
    const auto konfiguration = ordner / "bus.conf";
    std::ofstream(konfiguration) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig><type>session</type><listen>unix:dir="
                                 << ordner.string()
                                 << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                    "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                    "<allow own=\"*\"/></policy></busconfig>\n";
    bus_ = std::make_unique<test::Hilfsprozess>(std::vector<std::string>{
        "dbus-daemon", "--config-file=" + konfiguration.string(), "--nofork", "--nopidfile", "--print-address=3"});
    adresse_ = bus_->zeile();
  }

  const std::string& adresse() const { return adresse_; }

 private:
  std::unique_ptr<test::Hilfsprozess> bus_;
  std::string adresse_;
};

class OhneSecretService : public testing::Test {
 protected:
  // The process's session bus is chosen at its first use, so the address is set before any test runs.
  static void SetUpTestSuite() {
#ifdef VYN_OHNE_BUS
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (test::wurzel() / "kein-bus").string()).c_str(), 1);
#else
    bus_ = std::make_unique<LeererBus>();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_->adresse().c_str(), 1);
#endif
    Geheimnisse::einsetzen(secretServiceGeheimnisse());
  }

  void SetUp() override {
#ifndef VYN_OHNE_BUS
    ASSERT_FALSE(bus_->adresse().empty()) << "dbus-daemon did not start";
#endif
  }

  // Only the process's end closes the bus, after the last call on it.
  static inline std::unique_ptr<LeererBus> bus_;

  std::string dienst() const {
    return std::string("test.ersatz.") + testing::UnitTest::GetInstance()->current_test_info()->name();
  }
};

std::string protokoll() {
  Protokoll::leeren();
  return ganzLesen(Protokoll::datei()).value_or("");
}

std::size_t vorkommen(const std::string& text, const std::string& teil) {
  std::size_t anzahl = 0;
  for (auto pos = text.find(teil); pos != std::string::npos; pos = text.find(teil, pos + 1)) ++anzahl;
  return anzahl;
}

TEST_F(OhneSecretService, SecretsLiveInMemoryAndChangesReportFailure) {
  auto abfrage = Schluesselbund::abfragen("festesPasswort", dienst());
  EXPECT_EQ(abfrage.stand, Stand::fehlt);
  EXPECT_FALSE(abfrage.dauerhaft);

  EXPECT_FALSE(Schluesselbund::schreiben("festesPasswort", "geheim-eins", dienst()));
  abfrage = Schluesselbund::abfragen("festesPasswort", dienst());
  EXPECT_EQ(abfrage.stand, Stand::vorhanden);
  EXPECT_EQ(abfrage.wert, "geheim-eins");
  EXPECT_FALSE(abfrage.dauerhaft);
  EXPECT_FALSE(Schluesselbund::schreiben("festesPasswort", "geheim-zwei", dienst()));
  EXPECT_EQ(Schluesselbund::lesen("festesPasswort", dienst()), "geheim-zwei");

  // Memory cannot delete what a real keychain may hold, and says so.
  EXPECT_FALSE(Schluesselbund::schreiben("festesPasswort", "", dienst()));
  EXPECT_EQ(Schluesselbund::lesen("festesPasswort", dienst()), std::nullopt);

  const auto log = protokoll();
  EXPECT_EQ(vorkommen(log, "Schlüsselbund nicht erreichbar"), 1u) << log;
  EXPECT_EQ(log.find("geheim-"), std::string::npos) << "a secret in the log";
}

TEST_F(OhneSecretService, DevicePasswordHoldsForTheProcessAndTheOldCopyStays) {
  auto speicher = speicherVorgaben();
  Kennung ohneAlt(speicher, "mac", "seed", dienst() + ".neu");
  const auto gemacht = ohneAlt.passwort();
  EXPECT_EQ(gemacht.size(), 6u);
  EXPECT_EQ(ohneAlt.passwort(), gemacht);

  speicher->setzen("passwort", "altpw");
  Kennung kennung(speicher, "mac", "seed", dienst());
  EXPECT_EQ(kennung.passwort(), "altpw");
  EXPECT_EQ(kennung.passwort(), "altpw");
  const auto neu = kennung.passwortNeu();
  EXPECT_EQ(kennung.passwort(), neu);
  // Held only in memory: no reason to drop the copy that outlives the process.
  EXPECT_EQ(speicher->text("passwort"), "altpw");
}

}  // namespace
}  // namespace vyn
