#include "basis/schluesselbund.h"

#include <gtest/gtest.h>

#include "basis/protokoll.h"
#include "plattform/datei.h"
#include "plattform/test/test_geheimnisse.h"

namespace vyn {
namespace {

using Antwort = Geheimnisse::Antwort;
using Stand = Schluesselbund::Stand;

std::string protokoll() {
  Protokoll::leeren();
  return ganzLesen(Protokoll::datei()).value_or("");
}

// The store's failures on demand; the real Secret Service is tested in its own suite.
class SchluesselbundRegeln : public testing::Test {
 protected:
  void SetUp() override { alt_ = Geheimnisse::einsetzen(geheimnisse_); }
  void TearDown() override { Geheimnisse::einsetzen(alt_); }
  // The keychain layer's memory lasts for the process: each test keeps to its own service.
  std::string dienst() const {
    return std::string("test.regeln.") + testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  std::shared_ptr<TestGeheimnisse> geheimnisse_ = std::make_shared<TestGeheimnisse>();
  std::shared_ptr<Geheimnisse> alt_;
};

TEST_F(SchluesselbundRegeln, NoSuchItemIsToldApartFromAFailure) {
  auto abfrage = Schluesselbund::abfragen("konto", dienst());
  EXPECT_EQ(abfrage.stand, Stand::fehlt);
  EXPECT_TRUE(abfrage.dauerhaft);
  geheimnisse_->lesenErzwingen(Antwort::fehler);
  EXPECT_EQ(Schluesselbund::abfragen("konto", dienst()).stand, Stand::fehler);
  EXPECT_EQ(Schluesselbund::lesen("konto", dienst()), std::nullopt);
}

TEST_F(SchluesselbundRegeln, WritesWithLabelAndDeletesWithTheEmptyValue) {
  EXPECT_TRUE(Schluesselbund::schreiben("geraet-123456789", "pw", dienst()));
  EXPECT_EQ(geheimnisse_->eintrag(dienst(), "geraet-123456789"),
            std::make_pair(std::string("pw"), std::string("VYN Remote macOS (geraet-123456789)")));
  auto abfrage = Schluesselbund::abfragen("geraet-123456789", dienst());
  EXPECT_EQ(abfrage.stand, Stand::vorhanden);
  EXPECT_EQ(abfrage.wert, "pw");
  EXPECT_TRUE(abfrage.dauerhaft);

  EXPECT_TRUE(Schluesselbund::schreiben("geraet-123456789", "", dienst()));
  EXPECT_FALSE(geheimnisse_->eintrag(dienst(), "geraet-123456789"));
  EXPECT_EQ(Schluesselbund::lesen("geraet-123456789", dienst()), std::nullopt);
  // Deleting what is not there is done as well.
  EXPECT_TRUE(Schluesselbund::schreiben("geraet-123456789", std::nullopt, dienst()));
}

TEST_F(SchluesselbundRegeln, FailedWriteReportsFailureAndHoldsTheValueForThisProcess) {
  ASSERT_TRUE(Schluesselbund::schreiben("festesPasswort", "alt-fest", dienst()));
  geheimnisse_->schreibenErzwingen(Antwort::fehler);
  EXPECT_FALSE(Schluesselbund::schreiben("festesPasswort", "neu-fest", dienst()));
  // What the user set counts in this process, although the keychain still holds the old value.
  auto abfrage = Schluesselbund::abfragen("festesPasswort", dienst());
  EXPECT_EQ(abfrage.wert, "neu-fest");
  EXPECT_FALSE(abfrage.dauerhaft);
  EXPECT_EQ(geheimnisse_->eintrag(dienst(), "festesPasswort")->first, "alt-fest");
  const auto log = protokoll();
  EXPECT_NE(log.find("Schlüsselbund: \"festesPasswort\" konnte nicht gespeichert werden"), std::string::npos) << log;
  EXPECT_EQ(log.find("neu-fest"), std::string::npos) << "a secret in the log";

  // A write that reaches the keychain ends the memory's say.
  geheimnisse_->schreibenErzwingen(std::nullopt);
  EXPECT_TRUE(Schluesselbund::schreiben("festesPasswort", "dritter", dienst()));
  geheimnisse_->schreiben(dienst(), "festesPasswort", "von-aussen", "x");
  abfrage = Schluesselbund::abfragen("festesPasswort", dienst());
  EXPECT_EQ(abfrage.wert, "von-aussen");
  EXPECT_TRUE(abfrage.dauerhaft);
}

TEST_F(SchluesselbundRegeln, AKeyForTheKeychainOnlyIsNeverHeldInMemory) {
  ASSERT_TRUE(Schluesselbund::nurDauerhaftSchreiben("modul", "alt", dienst()));
  for (const auto antwort : {Antwort::fehler, Antwort::unerreichbar}) {
    geheimnisse_->schreibenErzwingen(antwort);
    EXPECT_FALSE(Schluesselbund::nurDauerhaftSchreiben("modul", "neu", dienst()));
    geheimnisse_->schreibenErzwingen(std::nullopt);
    const auto abfrage = Schluesselbund::abfragen("modul", dienst());
    EXPECT_EQ(abfrage.wert, "alt");
    EXPECT_TRUE(abfrage.dauerhaft);
  }
  EXPECT_FALSE(Schluesselbund::nurDauerhaftSchreiben("modul", "", dienst()));
  EXPECT_EQ(Schluesselbund::lesen("modul", dienst()), "alt");
}

TEST_F(SchluesselbundRegeln, FailedDeleteReportsFailureAndTheItemIsGoneForThisProcess) {
  ASSERT_TRUE(Schluesselbund::schreiben("festesPasswort", "fest", dienst()));
  geheimnisse_->loeschenErzwingen(Antwort::fehler);
  EXPECT_FALSE(Schluesselbund::schreiben("festesPasswort", std::nullopt, dienst()));
  EXPECT_EQ(Schluesselbund::abfragen("festesPasswort", dienst()).stand, Stand::fehlt);
  EXPECT_EQ(geheimnisse_->eintrag(dienst(), "festesPasswort")->first, "fest");
  EXPECT_NE(protokoll().find("Schlüsselbund: \"festesPasswort\" konnte nicht gelöscht werden"), std::string::npos);

  geheimnisse_->loeschenErzwingen(std::nullopt);
  EXPECT_TRUE(Schluesselbund::schreiben("festesPasswort", "", dienst()));
  EXPECT_FALSE(geheimnisse_->eintrag(dienst(), "festesPasswort"));
}

}  // namespace
}  // namespace vyn
