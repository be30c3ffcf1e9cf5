// The updater's state: storing answers, verifying the signed record, the repeating check and the
// skipped version.
#include <gtest/gtest.h>

#include "basis/sprache.h"
#include "update_umgebung.h"
#include "updates/updates.h"
#include "updates/vyn_server.h"
#include "vyn/bau.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

class UpdatesTest : public test::UpdateUmgebung {
 protected:
  Updates::Einstellungen einstellungen() {
    Updates::Einstellungen e;
    e.version = "1.4";
    e.programm = test::wurzel() / "baum" / "bin" / "vyn-remote";
    e.ladeOrdner = test::wurzel() / "laden";
    e.hoechstgroesse = 1 << 20;
    e.pause = 0ms;
    return e;
  }
  // A record as the maker signs it, with `aendern` applied to its fields.
  nlohmann::json angabe(const std::function<void(nlohmann::json&)>& aendern = {}) {
    nlohmann::json a = {{"produkt", std::string(bau::produkt)},
                        {"sha256", std::string(64, 'a')},
                        {"downloadUrl", "https://" + VYNServer::webHost() + "/download"},
                        {"version", "2.0"}};
    if (aendern) aendern(a);
    return a;
  }
};

TEST_F(UpdatesTest, StoresTheOfferNotesAndRecordOfAnAnswer) {
  Updates u(einstellungen());
  u.merken({{"version", "2.0"},
            {"versionHinweis", "Neu"},
            {"versionHinweis_en", ""},
            {"versionHinweisEn", "New"},
            {"versionNutzlast", "{}"},
            {"versionSignatur", "c2ln"},
            {"downloadUrl", "https://x/"}});
  EXPECT_EQ(u.server(), "2.0");
  EXPECT_EQ(u.hinweis(), "Neu");
  EXPECT_EQ(u.hinweisEn(), "");  // the first string wins, empty or not
  EXPECT_EQ(u.downloadUrl(), "https://x/");
  EXPECT_EQ(u.nutzlast(), "{}");
  EXPECT_EQ(u.signatur(), "c2ln");
  EXPECT_EQ(u.geprueft().size(), 16u);
  EXPECT_TRUE(u.neuer());
  EXPECT_TRUE(u.anzeigen());
  Sprache::setzen("en");
  EXPECT_EQ(u.hinweisText(), "Neu");

  // No record in this answer: the last one stays. A version that is no string removes the offer.
  u.merken({{"version", 3}, {"versionHinweise", {{"en", "Notes"}}}, {"versionNutzlast", "{\"a\":1}"}});
  EXPECT_EQ(u.server(), "");
  EXPECT_FALSE(u.neuer());
  EXPECT_EQ(u.hinweisEn(), "Notes");
  EXPECT_EQ(u.hinweisText(), "Notes");
  EXPECT_EQ(u.nutzlast(), "{}");
  EXPECT_EQ(u.signatur(), "c2ln");
  EXPECT_EQ(u.downloadUrl(), "");

  u.merken({{"version", "1.4.0"}});
  EXPECT_FALSE(u.neuer());
}

TEST_F(UpdatesTest, TheSkippedVersionHidesOnlyThatOffer) {
  Updates u(einstellungen());
  u.merken({{"version", "2.0"}});
  u.spaeterSetzen();
  EXPECT_EQ(u.spaeter(), "2.0");
  EXPECT_EQ(vorgaben_->text("updateAus"), "2.0");
  EXPECT_FALSE(u.anzeigen());
  u.merken({{"version", "1.9"}});
  EXPECT_TRUE(u.anzeigen());
  Updates neu(einstellungen());
  EXPECT_EQ(neu.spaeter(), "2.0");
}

TEST_F(UpdatesTest, VerifiesTheRecordStepByStepInBothLanguages) {
  struct Fall {
    const char* was;
    std::function<nlohmann::json()> antwort;
    const char* deutsch;
    const char* englisch;
  };
  const std::string host = VYNServer::webHost();
  const test::Schluesselpaar fremd;
  const auto signiert = [&](const nlohmann::json& a) { return test::Herstellerserver::antwortMit(paar_, a); };
  const Fall faelle[] = {
      {"no record", [] { return nlohmann::json{{"version", "2.0"}}; },
       "Der Server hat keine beglaubigte Angabe zur neuen Version geliefert.",
       "The server sent no signed information about the new version."},
      {"signature not base64", [&] { auto a = signiert(angabe()); a["versionSignatur"] = "!!"; return a; },
       "Die Angabe zur neuen Version trägt keine gültige Unterschrift.",
       "The information about the new version has no valid signature."},
      {"another key's signature", [&] { return test::Herstellerserver::antwortMit(fremd, angabe()); },
       "Die Angabe zur neuen Version trägt keine gültige Unterschrift.",
       "The information about the new version has no valid signature."},
      {"not an object", [&] { return signiert(nlohmann::json::array()); }, "Die Angabe zur neuen Version ist unlesbar.",
       "The information about the new version is unreadable."},
      {"another product", [&] { return signiert(angabe([](auto& a) { a["produkt"] = "vyn-remote-macos"; })); },
       "Die Angabe gehört zu einem anderen Programm.", "The information belongs to a different program."},
      {"63 digits", [&] { return signiert(angabe([](auto& a) { a["sha256"] = std::string(63, 'a'); })); },
       "In der Angabe fehlt eine brauchbare Prüfsumme.", "The information lacks a usable checksum."},
      {"a letter past f", [&] { return signiert(angabe([](auto& a) { a["sha256"] = std::string(63, 'a') + "g"; })); },
       "In der Angabe fehlt eine brauchbare Prüfsumme.", "The information lacks a usable checksum."},
      {"plain http", [&] { return signiert(angabe([&](auto& a) { a["downloadUrl"] = "http://" + host + "/d"; })); },
       "Die Adresse der neuen Version zeigt nicht auf vynwerk.de.",
       "The address of the new version does not point to vynwerk.de."},
  };
  for (const auto& fall : faelle) {
    for (const char* sprache : {"de", "en"}) {
      Sprache::setzen(sprache);
      Updates u(einstellungen());
      u.merken(fall.antwort());
      const auto planung = u.planung();
      zeit_.schleife().abarbeiten();
      EXPECT_FALSE(planung.plan) << fall.was;
      const std::string text = std::string(sprache) == "de" ? fall.deutsch : fall.englisch;
      EXPECT_EQ(planung.fehler, text) << fall.was;
      EXPECT_EQ(u.fehler(), text) << fall.was;
    }
  }
}

TEST_F(UpdatesTest, AGoodRecordGivesVersionLowerCaseChecksumAndAddress) {
  Updates u(einstellungen());
  u.merken(test::Herstellerserver::antwortMit(paar_, angabe([](auto& a) {
    a["sha256"] = std::string(64, 'A');
    a["produkt"] = "";
  })));
  const auto planung = u.planung();
  ASSERT_TRUE(planung.plan);
  EXPECT_EQ(planung.plan->version, "2.0");
  EXPECT_EQ(planung.plan->sha256, std::string(64, 'a'));
  EXPECT_EQ(planung.plan->adresse.text(), "https://" + VYNServer::webHost() + "/download");
  EXPECT_EQ(planung.fehler, "");
}

TEST_F(UpdatesTest, WithoutTheMakersKeyUpdatesAreOffAndSaySo) {
  VYNServer::schluesselFuerTest(nullptr);
  if (VYNServer::oeffentlicherSchluessel()) GTEST_SKIP() << "this build carries a key";
  Updates u(einstellungen());
  u.merken(test::Herstellerserver::antwortMit(paar_, angabe()));
  for (const char* sprache : {"de", "en"}) {
    Sprache::setzen(sprache);
    EXPECT_EQ(u.planung().fehler,
              Sprache::text("Updates sind in dieser Ausgabe abgeschaltet: ihr fehlt der Schlüssel des Herstellers.",
                            "Updates are switched off in this build: it lacks the maker's key."));
  }
  u.starten();
  EXPECT_TRUE(zeit_.schleife().abarbeitenBis([&] { return !u.server().empty(); }));
  EXPECT_TRUE(u.neuer());  // the check still shows the offer
  EXPECT_NE(protokoll().find("Updates abgeschaltet"), std::string::npos);
}

TEST_F(UpdatesTest, TheRepeatingCheckFollowsTheInterval) {
  hersteller_.antwortSetzen(nlohmann::json{{"version", "2.0"}});
  vorgaben_->setzen("updateTakt", 0);
  Updates u(einstellungen());
  u.starten();
  EXPECT_TRUE(zeit_.schleife().abarbeitenBis([&] { return u.server() == "2.0"; }));
  EXPECT_EQ(u.taktIntervall(), std::nullopt);
  EXPECT_EQ(hersteller_.server().anfragen().size(), 1u);

  vorgaben_->setzen("updateTakt", 30);
  u.taktSetzen();
  zeit_.schleife().abarbeiten();
  EXPECT_EQ(u.taktIntervall(), std::optional<Hauptschleife::Dauer>(1800s));
  zeit_.vorstellen(1799s);
  EXPECT_EQ(hersteller_.server().anfragen().size(), 1u);
  zeit_.vorstellen(1s);
  EXPECT_TRUE(zeit_.schleife().abarbeitenBis([&] { return hersteller_.server().anfragen().size() == 2u; }));

  vorgaben_->setzen("updateTakt", "30");
  EXPECT_EQ(Updates::minuten(), 60);
  vorgaben_->setzen("updateTakt", -5);
  u.taktSetzen();
  zeit_.schleife().abarbeiten();
  EXPECT_EQ(u.taktIntervall(), std::nullopt);
}

TEST_F(UpdatesTest, AFailedCheckChangesNothing) {
  Updates u(einstellungen());
  u.merken({{"version", "2.0"}});
  for (auto antwort : {test::HttpAntwort::text(500, R"({"version":"3.0"})"), test::HttpAntwort::text(200, "kaputt")}) {
    hersteller_.antwortSetzen(antwort);
    EXPECT_FALSE(aufArbeiter([&] { return u.pruefen(); }));
    EXPECT_EQ(u.server(), "2.0");
  }
  hersteller_.antwortSetzen(nlohmann::json{{"version", "3.0"}});
  EXPECT_TRUE(aufArbeiter([&] { return u.pruefen(); }));
  EXPECT_EQ(u.server(), "3.0");
  const auto anfrage = hersteller_.server().anfragen().back();
  EXPECT_EQ(anfrage.ziel, "/wp-json/vyn/v1/version?produkt=" + std::string(bau::produkt));
  EXPECT_EQ(anfrage.koerper, R"({"produkt":")" + std::string(bau::produkt) + R"("})");
}

TEST(UpdatesAusfuehren, GivesTheExitStatusOrMinusOne) {
  EXPECT_EQ(Updates::ausfuehren("/bin/true", {}), 0);
  EXPECT_EQ(Updates::ausfuehren("/bin/false", {}), 1);
  EXPECT_EQ(Updates::ausfuehren("/bin/sh", {"-c", "echo laut; exit 7"}), 7);
  EXPECT_EQ(Updates::ausfuehren("/gibt/es/nicht", {}), -1);
}

}  // namespace
}  // namespace vyn
