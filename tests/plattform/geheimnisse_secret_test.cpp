#include <gtest/gtest.h>
#include <unistd.h>

#include <latch>
#include <thread>

#include "plattform/linux/linux_dienste.h"
#include "secret_eintraege.h"

namespace vyn {
namespace {

using Antwort = Geheimnisse::Antwort;

// Against the real Secret Service of the private session that `scripts/umgebung` starts.
class SecretService : public testing::Test {
 protected:
  void SetUp() override {
    if (!test::wegwerfSchluesselbund()) GTEST_SKIP() << "only inside scripts/umgebung (throw-away keyring)";
  }
  // Parallel test processes share the keyring: each keeps to its own service name.
  std::string dienst() const {
    return "test.geheimnisse." + std::to_string(::getpid()) + "." +
           testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  std::shared_ptr<Geheimnisse> geheimnisse_ = secretServiceGeheimnisse();
};

TEST_F(SecretService, StoreReplaceLabelAndDelete) {
  EXPECT_EQ(geheimnisse_->lesen(dienst(), "konto").antwort, Antwort::fehlt);
  EXPECT_EQ(geheimnisse_->loeschen(dienst(), "konto"), Antwort::fehlt);

  EXPECT_EQ(geheimnisse_->schreiben(dienst(), "konto", "erstes", "Etikett eins"), Antwort::ok);
  auto gelesen = geheimnisse_->lesen(dienst(), "konto");
  EXPECT_EQ(gelesen.antwort, Antwort::ok);
  EXPECT_EQ(gelesen.wert, "erstes");

  // Writing again replaces value and label of the one item instead of adding a second.
  EXPECT_EQ(geheimnisse_->schreiben(dienst(), "konto", "zwëites ✓ pässwort", "Etikett zwei"), Antwort::ok);
  EXPECT_EQ(geheimnisse_->lesen(dienst(), "konto").wert, "zwëites ✓ pässwort");
  const auto eintraege = test::secretEintraege(dienst(), "konto");
  ASSERT_EQ(eintraege.size(), 1u);
  EXPECT_EQ(eintraege[0].etikett, "Etikett zwei");
  EXPECT_EQ(eintraege[0].wert, "zwëites ✓ pässwort");

  // Service and account both address the item.
  EXPECT_EQ(geheimnisse_->lesen(dienst() + ".anders", "konto").antwort, Antwort::fehlt);
  EXPECT_EQ(geheimnisse_->lesen(dienst(), "konto2").antwort, Antwort::fehlt);

  EXPECT_EQ(geheimnisse_->loeschen(dienst(), "konto"), Antwort::ok);
  EXPECT_EQ(geheimnisse_->lesen(dienst(), "konto").antwort, Antwort::fehlt);
  EXPECT_TRUE(test::secretEintraege(dienst(), "konto").empty());
}

TEST_F(SecretService, DataThatIsNotUtf8IsAFailureNotAMissingItem) {
  ASSERT_TRUE(test::secretRohSpeichern(dienst(), "roh", std::string("\xff\xfe\x00x", 4)));
  EXPECT_EQ(geheimnisse_->lesen(dienst(), "roh").antwort, Antwort::fehler);
  EXPECT_EQ(geheimnisse_->loeschen(dienst(), "roh"), Antwort::ok);
}

// An administrator's item from another client: no schema name (as `secret-tool` stores) or another one.
TEST_F(SecretService, ItemsOfOtherClientsAreFoundByServiceAndAccount) {
  using Schema = std::optional<std::string>;
  for (const Schema& fremd : {Schema(), Schema("org.example.Fremd")}) {
    SCOPED_TRACE(fremd.value_or("(none)"));
    ASSERT_TRUE(test::secretRohSpeichern(dienst(), "festesPasswort", "vom Verwalter", fremd, "Verwalter"));
    auto gelesen = geheimnisse_->lesen(dienst(), "festesPasswort");
    EXPECT_EQ(gelesen.antwort, Antwort::ok);
    EXPECT_EQ(gelesen.wert, "vom Verwalter");
    EXPECT_EQ(geheimnisse_->lesen(dienst(), "anderesKonto").antwort, Antwort::fehlt);

    // Writing leaves the other client's item alone and stores the program's own, which reads win.
    EXPECT_EQ(geheimnisse_->schreiben(dienst(), "festesPasswort", "vom Programm", "VYN"), Antwort::ok);
    EXPECT_EQ(geheimnisse_->lesen(dienst(), "festesPasswort").wert, "vom Programm");
    EXPECT_EQ(test::secretEintraege(dienst(), "festesPasswort").size(), 1u);
    EXPECT_EQ(test::secretEintraege(dienst(), "festesPasswort", std::nullopt).size(), 2u);

    // A deleted password is gone whoever stored it.
    EXPECT_EQ(geheimnisse_->loeschen(dienst(), "festesPasswort"), Antwort::ok);
    EXPECT_EQ(geheimnisse_->lesen(dienst(), "festesPasswort").antwort, Antwort::fehlt);
    EXPECT_TRUE(test::secretEintraege(dienst(), "festesPasswort", std::nullopt).empty());
  }
}

TEST_F(SecretService, ThreadsUseTheStoreSideBySide) {
  constexpr int faeden = 6;
  std::latch start(faeden);
  std::vector<std::thread> alle;
  std::vector<int> fehler(faeden, 0);
  for (int f = 0; f < faeden; ++f) {
    alle.emplace_back([&, f] {
      const auto konto = "faden" + std::to_string(f);
      start.arrive_and_wait();
      for (int i = 0; i < 5; ++i) {
        const auto wert = konto + "-" + std::to_string(i);
        if (geheimnisse_->schreiben(dienst(), konto, wert, konto) != Antwort::ok) ++fehler[f];
        if (geheimnisse_->lesen(dienst(), konto).wert != wert) ++fehler[f];
      }
      if (geheimnisse_->loeschen(dienst(), konto) != Antwort::ok) ++fehler[f];
    });
  }
  for (auto& t : alle) t.join();
  for (int f = 0; f < faeden; ++f) EXPECT_EQ(fehler[f], 0) << f;
}

}  // namespace
}  // namespace vyn
