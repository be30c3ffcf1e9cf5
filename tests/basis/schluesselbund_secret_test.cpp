#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "basis/kennung.h"
#include "basis/schluesselbund.h"
#include "plattform/linux/linux_dienste.h"
#include "secret_eintraege.h"

namespace vyn {
namespace {

using Stand = Schluesselbund::Stand;

// The keychain layer and the identity against the real Secret Service of `scripts/umgebung`.
class EchterSchluesselbund : public testing::Test {
 protected:
  void SetUp() override {
    if (!test::wegwerfSchluesselbund()) GTEST_SKIP() << "only inside scripts/umgebung (throw-away keyring)";
    alt_ = Geheimnisse::einsetzen(secretServiceGeheimnisse());
  }
  void TearDown() override {
    if (test::wegwerfSchluesselbund()) Geheimnisse::einsetzen(alt_);
  }
  // Test processes run side by side on one keyring.
  std::string dienst() const {
    return "test.schluesselbund." + std::to_string(::getpid()) + "." +
           testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  std::shared_ptr<Geheimnisse> alt_;
};

TEST_F(EchterSchluesselbund, StoreReplaceLabelDeleteAndNoSuchItem) {
  auto abfrage = Schluesselbund::abfragen("geraet-987654321", dienst());
  EXPECT_EQ(abfrage.stand, Stand::fehlt);
  EXPECT_TRUE(abfrage.dauerhaft);

  EXPECT_TRUE(Schluesselbund::schreiben("geraet-987654321", "erstes", dienst()));
  EXPECT_TRUE(Schluesselbund::schreiben("geraet-987654321", "zweites", dienst()));
  auto eintraege = test::secretEintraege(dienst(), "geraet-987654321");
  ASSERT_EQ(eintraege.size(), 1u);
  EXPECT_EQ(eintraege[0].etikett, "VYN Remote macOS (geraet-987654321)");
  EXPECT_EQ(eintraege[0].wert, "zweites");
  abfrage = Schluesselbund::abfragen("geraet-987654321", dienst());
  EXPECT_EQ(abfrage.stand, Stand::vorhanden);
  EXPECT_EQ(abfrage.wert, "zweites");
  EXPECT_TRUE(abfrage.dauerhaft);

  EXPECT_TRUE(Schluesselbund::schreiben("geraet-987654321", "", dienst()));
  EXPECT_TRUE(test::secretEintraege(dienst(), "geraet-987654321").empty());
  EXPECT_EQ(Schluesselbund::lesen("geraet-987654321", dienst()), std::nullopt);
  EXPECT_TRUE(Schluesselbund::schreiben("geraet-987654321", std::nullopt, dienst()));

  // Unreadable data is a failure, not a missing item.
  ASSERT_TRUE(test::secretRohSpeichern(dienst(), "roh", "\xff\xfe"));
  EXPECT_EQ(Schluesselbund::abfragen("roh", dienst()).stand, Stand::fehler);
  EXPECT_TRUE(Schluesselbund::schreiben("roh", "", dienst()));
}

TEST_F(EchterSchluesselbund, DevicePasswordLivesInTheKeychain) {
  auto speicher = speicherVorgaben();
  speicher->setzen("passwort", "AltesPW");
  Kennung kennung(speicher, "mac", "seed", dienst());
  EXPECT_EQ(kennung.passwort(), "AltesPW");
  EXPECT_FALSE(speicher->wert("passwort"));
  auto eintraege = test::secretEintraege(dienst(), "passwort");
  ASSERT_EQ(eintraege.size(), 1u);
  EXPECT_EQ(eintraege[0].wert, "AltesPW");
  EXPECT_EQ(eintraege[0].etikett, "VYN Remote macOS (passwort)");

  const auto neu = kennung.passwortNeu();
  EXPECT_TRUE(std::regex_match(neu, std::regex("[a-hjkmnp-z2-9]{6}"))) << neu;
  eintraege = test::secretEintraege(dienst(), "passwort");
  ASSERT_EQ(eintraege.size(), 1u);
  EXPECT_EQ(eintraege[0].wert, neu);
  // A second identity object of the same machine sees the same password: nothing is cached.
  EXPECT_EQ(Kennung(speicherVorgaben(), "mac", "seed", dienst()).passwort(), neu);
  EXPECT_TRUE(Schluesselbund::schreiben("passwort", std::nullopt, dienst()));
}

}  // namespace
}  // namespace vyn
