// The host session's file transfers end to end: the real session runs on its own thread over loopback
// TCP with the encrypted connection (after the key exchange), against a helper that speaks the
// transfer messages. Large files cross both ways byte for byte, and cancels in the middle leave no
// partial file on either side. Capture, input and sound are doubles; the clock is the real one.
#include <gtest/gtest.h>

#include <future>

#include "basis/loslassen.h"
#include "basis/netz_hilfe.h"
#include "basis/sprache.h"
#include "datei_gegenstelle.h"
#include "dienst/sitzung.h"
#include "plattform/pfade.h"
#include "plattform/test/test_bildquelle.h"
#include "plattform/test/test_eingabe.h"
#include "plattform/test/test_tonsystem.h"
#include "testordner.h"
#include "warten_bis.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using Art = NachrichtenArt;
using Stand = test::DateiGegenstelle::Stand;
namespace fs = std::filesystem;

constexpr std::size_t gross = 200'000'000;
constexpr auto lange = std::chrono::milliseconds(180'000);

// The rows as the service would list them: the last report of each kind per id.
struct Besitzer final : SitzungsBesitzer {
  void helferSprechen(bool) override {}
  void hilfefensterBefehl(Hilfefenster) override {}
  void chatEmpfangen(std::string) override {}
  void schwarzbildErkannt() override {}
  void uebertragung(Uebertragung zeile) override {
    std::scoped_lock lock(sperre);
    zeilen[zeile.id] = std::move(zeile);
  }
  void fortschritt(std::string id, std::int64_t fertig, std::optional<std::string> zustand) override {
    std::scoped_lock lock(sperre);
    const auto z = zeilen.find(id);
    if (z == zeilen.end()) return;
    if (fertig >= 0) z->second.fertig = fertig;
    if (zustand) z->second.zustand = *zustand;
  }
  std::optional<Uebertragung> zeile(const std::string& id) {
    std::scoped_lock lock(sperre);
    const auto z = zeilen.find(id);
    if (z == zeilen.end()) return std::nullopt;
    return z->second;
  }
  bool warte(const std::string& id, const std::string& zustand) {
    return test::warteBis(
        [&] {
          const auto z = zeile(id);
          return z && z->zustand == zustand;
        },
        lange);
  }

  std::mutex sperre;
  std::map<std::string, Uebertragung> zeilen;
};

class SitzungDateienNetz : public test::MitNetz {
 protected:
  void SetUp() override {
    test::MitNetz::SetUp();
    Sprache::setzen("de");
    alteQuelle_ = Bildquelle::einsetzen(std::make_shared<TestBildquelle>());
    alteBildschirme_ = Bildschirme::einsetzen(bildschirme_);
    alterTon_ = TonSystem::einsetzen(std::make_shared<TestTonSystem>());
    std::error_code fehler;
    fs::remove_all(empfangsordner(), fehler);
    auto paar = test::verschluesseltesPaar();
    ASSERT_TRUE(paar);
    host_ = paar->host;
    helfer_ = std::make_unique<test::DateiGegenstelle>(paar->helfer, test::wurzel() / "helfer", true);
    Sitzung::Teile teile;
    teile.eingabe = std::make_unique<Eingabe>(std::make_shared<AufzeichnenderEingeber>(),
                                              std::make_shared<TestZeigerWache>(), bildschirme_);
    sitzung_ = Sitzung::erstellen(host_, "Anna", besitzer_, std::move(teile));
    lauf_ = std::async(std::launch::async, [s = sitzung_] { s->laufen(); });
    ASSERT_TRUE(helfer_->warte([&] { return !helfer_->von(Art::anmeldeAntwort).empty(); }));
  }

  void TearDown() override {
    if (helfer_) {
      helfer_->verbindung()->senden(Art::sitzungEnde);
      EXPECT_EQ(lauf_.wait_for(60s), std::future_status::ready);
      // The finished run still holds its copy of the session.
      lauf_ = {};
      EXPECT_TRUE(test::warteBis([] { return !test::fadenDa({"vyn.datei"}); }));
      sitzung_.reset();
      auto helfer = helfer_->verbindung();
      helfer_.reset();
      EXPECT_TRUE(test::loslassen(host_, helfer));
    }
    Bildquelle::einsetzen(alteQuelle_);
    Bildschirme::einsetzen(alteBildschirme_);
    TonSystem::einsetzen(alterTon_);
    test::MitNetz::TearDown();
  }

  static fs::path empfangsordner() { return Pfade::gemeinsam().downloads() / "VYN Remote"; }
  static fs::path quelle(const std::string& name, std::uint64_t saat) {
    const auto pfad = test::wurzel() / "quelle" / name;
    fs::create_directories(pfad.parent_path());
    EXPECT_TRUE(test::musterDatei(pfad, gross, saat));
    return pfad;
  }
  // The files in a folder, by name.
  static std::vector<std::string> dateien(const fs::path& ordner) {
    std::vector<std::string> namen;
    std::error_code fehler;
    for (const auto& e : fs::directory_iterator(ordner, fehler)) namen.push_back(e.path().filename().string());
    std::sort(namen.begin(), namen.end());
    return namen;
  }

  std::shared_ptr<Bildschirme> bildschirme_ = festeBildschirme({{7, 0, 0, 1280, 800, true, "A"}});
  std::shared_ptr<Besitzer> besitzer_ = std::make_shared<Besitzer>();
  std::shared_ptr<Verbindung> host_;
  std::unique_ptr<test::DateiGegenstelle> helfer_;
  std::shared_ptr<Sitzung> sitzung_;
  std::future<void> lauf_;

 private:
  std::shared_ptr<Bildquelle> alteQuelle_;
  std::shared_ptr<Bildschirme> alteBildschirme_;
  std::shared_ptr<TonSystem> alterTon_;
};

TEST_F(SitzungDateienNetz, LargeFilesCrossBothWaysAtOnceByteForByte) {
  const auto hin = quelle("hin.bin", 1);
  const auto her = quelle("her.bin", 2);
  // The host's file goes out on its sender thread while the helper sends its own on this one.
  sitzung_->dateiSenden(hin.string());
  ASSERT_TRUE(helfer_->senden(her, 31337, 32'768));
  ASSERT_TRUE(besitzer_->warte("ein-31337", "fertig"));
  ASSERT_TRUE(besitzer_->warte("aus-1", "fertig"));
  ASSERT_TRUE(helfer_->warte([&] { return helfer_->empfangen(1) && helfer_->empfangen(1)->stand == Stand::fertig; },
                             lange));

  EXPECT_EQ(test::dateiHash(helfer_->empfangen(1)->pfad), test::dateiHash(hin));
  const auto angekommen = empfangsordner() / "her.bin";
  EXPECT_EQ(test::dateiHash(angekommen), test::dateiHash(her));
  EXPECT_EQ(besitzer_->zeile("aus-1")->fertig, static_cast<std::int64_t>(gross));
  EXPECT_EQ(besitzer_->zeile("ein-31337")->fertig, static_cast<std::int64_t>(gross));
  EXPECT_EQ(besitzer_->zeile("ein-31337")->ziel, angekommen);
  const auto stuecke = helfer_->von(Art::dateiStueck);
  EXPECT_EQ(stuecke.size(), (gross + 262'143) / 262'144) << "the host sends 256 KiB chunks";
}

TEST_F(SitzungDateienNetz, CancelsInTheMiddleLeaveNoPartialFileOnEitherSide) {
  const auto hin = quelle("hin.bin", 3);
  const auto her = quelle("her.bin", 4);

  // Host to helper: the helper falls behind after 50 MB; the user at the host cancels the row.
  helfer_->anhaltenNach(50'000'000);
  sitzung_->dateiSenden(hin.string());
  ASSERT_TRUE(test::warteBis([&] { return helfer_->angehalten(); }, lange));
  sitzung_->uebertragungAbbrechen(1, false);
  helfer_->weiter();
  ASSERT_TRUE(besitzer_->warte("aus-1", "abgebrochen"));
  ASSERT_TRUE(helfer_->warte([&] { return helfer_->empfangen(1) && helfer_->empfangen(1)->stand == Stand::abgebrochen; },
                             lange));
  EXPECT_GE(helfer_->angekommen(1), 50'000'000);
  EXPECT_LT(helfer_->angekommen(1), static_cast<std::int64_t>(gross));

  // Helper to host: the helper stops its own file after 80 MB.
  EXPECT_FALSE(helfer_->senden(her, 777, 32'768, 80'000'000));
  ASSERT_TRUE(besitzer_->warte("ein-777", "abgebrochen"));
  EXPECT_GE(besitzer_->zeile("ein-777")->fertig, 50'000'000);
  EXPECT_LT(besitzer_->zeile("ein-777")->fertig, static_cast<std::int64_t>(gross));

  EXPECT_TRUE(dateien(empfangsordner()).empty());
  EXPECT_TRUE(dateien(test::wurzel() / "helfer").empty());
  // The session goes on: a small file still arrives.
  const auto klein = test::wurzel() / "quelle" / "klein.txt";
  ASSERT_TRUE(test::musterDatei(klein, 1000, 5));
  ASSERT_TRUE(helfer_->senden(klein, 778, 32'768));
  ASSERT_TRUE(besitzer_->warte("ein-778", "fertig"));
  EXPECT_EQ(dateien(empfangsordner()), std::vector<std::string>{"klein.txt"});
}

}  // namespace
}  // namespace vyn
