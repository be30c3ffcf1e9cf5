// The keychain where no Secret Service answers: a session bus on which nobody provides one (the test
// starts its own bus daemon, without any services to start), or, built with VYN_OHNE_BUS, no bus at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "basis/kennung.h"
#include "basis/protokoll.h"
#include "basis/schluesselbund.h"
#include "plattform/datei.h"
#include "plattform/linux/linux_dienste.h"
#include "testordner.h"

extern char** environ;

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
    int rohr[2];
    if (::pipe2(rohr, O_CLOEXEC) != 0) return;
    std::vector<std::string> argumente = {"dbus-daemon", "--config-file=" + konfiguration.string(), "--nofork",
                                          "--nopidfile", "--print-address=3"};
    std::vector<char*> argv;
    for (auto& a : argumente) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_adddup2(&aktionen, rohr[1], 3);
    posix_spawn_file_actions_addopen(&aktionen, 2, "/dev/null", O_WRONLY, 0);
    const int fehler = posix_spawnp(&prozess_, "dbus-daemon", &aktionen, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&aktionen);
    ::close(rohr[1]);
    if (fehler != 0) {
      prozess_ = -1;
      ::close(rohr[0]);
      return;
    }
    std::string gelesen;
    pollfd p{rohr[0], POLLIN, 0};
    while (gelesen.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
      char puffer[256];
      const ssize_t n = ::read(rohr[0], puffer, sizeof puffer);
      if (n <= 0) break;
      gelesen.append(puffer, static_cast<std::size_t>(n));
    }
    ::close(rohr[0]);
    if (auto ende = gelesen.find('\n'); ende != std::string::npos) adresse_ = gelesen.substr(0, ende);
  }

  ~LeererBus() {
    if (prozess_ > 0) {
      ::kill(prozess_, SIGTERM);
      ::waitpid(prozess_, nullptr, 0);
    }
  }

  const std::string& adresse() const { return adresse_; }

 private:
  pid_t prozess_ = -1;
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
