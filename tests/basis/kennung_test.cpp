#include "basis/kennung.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <latch>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "basis/json.h"
#include "basis/krypto.h"
#include "basis/protokoll.h"
#include "plattform/datei.h"
#include "plattform/pfade.h"
#include "plattform/test/test_geheimnisse.h"
#include "testordner.h"
#include "vyn/bau.h"

namespace vyn {
namespace {

using Antwort = Geheimnisse::Antwort;

constexpr const char* seed = "0f6a3c9e2b7d41e8a5c3d9f1b2e4a6c8|linux-x11-1";

std::string testName() { return testing::UnitTest::GetInstance()->current_test_info()->name(); }

TEST(Kennung, ShippedPrefixesNeverChange) {
  // Every installed device's ID and relay credential hang on these values.
  EXPECT_EQ(bau::idPraefix, "VYNR-ID-01|");
  EXPECT_EQ(bau::geheimnisPraefix, "VYNR-RELAIS-GEHEIM-1|");
  EXPECT_EQ(bau::editionSuffix, "|linux-x11-1");
}

TEST(Kennung, IdAndCredentialMatchGoldenValues) {
  // Worked out apart from this code, e.g. for try counter 1:
  //   printf '%s' 'VYNR-ID-01|mac|<seed>|1' | sha256sum  ->  df61b46f8aedf1a6...
  //   the first 8 bytes little-endian = 0xa6f1ed8a6fb461df; mod 900000000, plus 100000000.
  struct Fall {
    const char* name;
    std::optional<json> versuch;
    const char* id;
  };
  const Fall faelle[] = {
      {"missing", std::nullopt, "608713299"}, {"zero", 0, "608713299"},   {"negative", -1, "608713299"},
      {"one", 1, "818667743"},                {"two", 2, "635220001"},    {"text", "1", "608713299"},
      {"fraction", 1.5, "608713299"},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    auto speicher = speicherVorgaben();
    if (fall.versuch) speicher->setzen("idVersuch", *fall.versuch);
    Kennung kennung(speicher, "mac", seed);
    EXPECT_EQ(kennung.id(), fall.id);
    EXPECT_EQ(kennung.geheimnis(), "0C30BF93144E0F9F39C95B92496BCA4ACC4FC43F7D32E96802ACEC6682B52DC2");
  }
  Kennung andere(speicherVorgaben(), "windows", "abc");
  EXPECT_EQ(andere.id(), "590657258");
  EXPECT_EQ(andere.geheimnis(), "B117B47DDDF2EF3278D1D99918020319E739FD066A8F0B2B04C4BBD8CACD5528");
}

// The digests of many texts from the coreutils tool, in one run.
std::vector<std::string> sha256sum(const std::vector<std::string>& texte) {
  const auto ordner = test::wurzel() / "sha";
  std::filesystem::create_directories(ordner);
  std::string befehl = "cd '" + ordner.string() + "' && sha256sum";
  for (std::size_t i = 0; i < texte.size(); ++i) {
    std::ofstream(ordner / std::to_string(i), std::ios::binary) << texte[i];
    befehl += ' ';  // not `" " + ...`, which g++ 12 at -O3 takes for an overlapping copy (-Wrestrict)
    befehl += std::to_string(i);
  }
  std::vector<std::string> digests;
  FILE* rohr = ::popen(befehl.c_str(), "r");
  char zeile[256];
  while (rohr && std::fgets(zeile, sizeof zeile, rohr)) digests.emplace_back(zeile, 64);
  if (rohr) ::pclose(rohr);
  return digests;
}

TEST(Kennung, EveryIdHasNineDigitsAndFollowsTheDigest) {
  std::vector<std::string> texte;
  std::vector<std::string> ids;
  for (int i = 0; i < 200; ++i) {
    const auto geraet = Krypto::hex(Krypto::zufall(16));
    const int versuch = i % 4;
    auto speicher = speicherVorgaben();
    speicher->setzen("idVersuch", versuch);
    ids.push_back(Kennung(speicher, "mac", geraet).id());
    std::string text = std::string(bau::idPraefix) + "mac|" + geraet;
    if (versuch) {
      text += '|';
      text += std::to_string(versuch);
    }
    texte.push_back(text);
  }
  const auto digests = sha256sum(texte);
  ASSERT_EQ(digests.size(), texte.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    std::uint64_t wert = 0;
    for (int b = 7; b >= 0; --b) wert = wert * 256 + std::stoul(digests[i].substr(static_cast<std::size_t>(b) * 2, 2), nullptr, 16);
    EXPECT_EQ(ids[i], std::to_string(wert % 900000000 + 100000000));
    EXPECT_TRUE(std::regex_match(ids[i], std::regex("[1-9][0-9]{8}"))) << ids[i];
  }
}

TEST(Kennung, SeedComesFromTheCallerElseTheStoredFallback) {
  auto speicher = speicherVorgaben();
  EXPECT_EQ(Kennung(speicher, "mac", seed).geraet(), seed);
  EXPECT_FALSE(speicher->wert("ersatzKennung"));

  // No seed, or an empty one: a fallback is made once and then used as stored.
  const auto ersatz = Kennung(speicher, "mac", std::nullopt).geraet();
  EXPECT_TRUE(std::regex_match(ersatz, std::regex("[0-9A-F]{32}"))) << ersatz;
  EXPECT_EQ(speicher->text("ersatzKennung"), ersatz);
  EXPECT_EQ(Kennung(speicher, "mac", "").geraet(), ersatz);
  EXPECT_EQ(Kennung(speicher, "mac", std::nullopt).id(), Kennung(speicherVorgaben(), "mac", ersatz).id());

  speicher->setzen("ersatzKennung", "kleingeschrieben-und-kurz");
  EXPECT_EQ(Kennung(speicher, "mac", std::nullopt).geraet(), "kleingeschrieben-und-kurz");
  // An empty stored seed would give every such machine one ID.
  speicher->setzen("ersatzKennung", "");
  const auto neu = Kennung(speicher, "mac", std::nullopt).geraet();
  EXPECT_EQ(neu.size(), 32u);
  EXPECT_EQ(speicher->text("ersatzKennung"), neu);
}

TEST(Kennung, AllowFlagIsTrueUnlessStoredFalse) {
  const std::pair<std::optional<json>, bool> faelle[] = {
      {std::nullopt, true}, {true, true}, {false, false}, {"nein", true}, {0, true}};
  for (const auto& [wert, erwartet] : faelle) {
    auto speicher = speicherVorgaben();
    if (wert) speicher->setzen("erlauben", *wert);
    EXPECT_EQ(Kennung(speicher, "mac", seed).erlauben(), erwartet) << (wert ? wert->dump() : "missing");
  }
}

TEST(Kennung, FormatsNineCharactersInGroupsOfThree) {
  const std::pair<const char*, const char*> faelle[] = {
      {"123456789", "123 456 789"}, {"12345678", "12345678"}, {"1234567890", "1234567890"},
      {"", ""},                     {"äöüßéèêàç", "äöü ßéè êàç"},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(Kennung::formatiert(ein), aus) << ein;
}

TEST(Kennung, AlphabetLeavesOutLookAlikes) {
  EXPECT_EQ(Kennung::alphabet.size(), 31u);
  EXPECT_EQ(std::set<char>(Kennung::alphabet.begin(), Kennung::alphabet.end()).size(), 31u);
  for (char c : std::string_view("ilo01")) EXPECT_EQ(Kennung::alphabet.find(c), std::string_view::npos) << c;
}

TEST(Kennung, PasswordDrawIsUniformAndRejectsTheBiasedBytes) {
  // A source that walks through every byte value in turn: 744 characters take the bytes 0 to 247 of
  // three rounds when the 8 bytes that would bias the draw are thrown away between them, so each
  // character must come up exactly 24 times.
  int naechstes = 0;
  int gezogen = 0;
  const Kennung::Zufall reihum = [&](std::size_t anzahl) {
    Bytes bytes;
    for (std::size_t i = 0; i < anzahl; ++i) bytes.push_back(static_cast<std::uint8_t>(naechstes++ % 256));
    gezogen += static_cast<int>(anzahl);
    return bytes;
  };
  std::map<char, int> haeufigkeit;
  for (int i = 0; i < 124; ++i) {
    const auto passwort = Kennung::passwortZiehen(reihum);
    ASSERT_EQ(passwort.size(), 6u);
    for (char c : passwort) ++haeufigkeit[c];
  }
  EXPECT_EQ(gezogen, 3 * 256 - 8);
  ASSERT_EQ(haeufigkeit.size(), 31u);
  for (const auto& [zeichen, anzahl] : haeufigkeit) {
    EXPECT_NE(Kennung::alphabet.find(zeichen), std::string_view::npos) << zeichen;
    EXPECT_EQ(anzahl, 24) << zeichen;
  }

  // Only bytes from the biased top end for a while: they are all drawn again, never mapped.
  int aufrufe = 0;
  const Kennung::Zufall obenLastig = [&](std::size_t anzahl) {
    ++aufrufe;
    return Bytes(anzahl, static_cast<std::uint8_t>(aufrufe < 20 ? 248 + aufrufe % 8 : 30));
  };
  EXPECT_EQ(Kennung::passwortZiehen(obenLastig), "999999");
}

TEST(Kennung, BlankPasswordsAreEmpty) {
  const std::pair<const char*, bool> faelle[] = {
      {"", true},         {" \t\r\n", true},     {"\u00a0\u2028\u3000", true}, {"\u0085\u2003", true},
      {"a", false},       {" a ", false},        {"\xff", false},              {"\u200b", false},
  };
  for (const auto& [text, leer] : faelle) EXPECT_EQ(Kennung::leer(text), leer) << text;
}

TEST(Kennung, PlatformIdentityFromTheFirstValidMachineId) {
  const auto ordner = test::wurzel() / "maschine";
  std::filesystem::create_directories(ordner);
  const auto datei = [&](const char* name, const char* inhalt) {
    std::ofstream(ordner / name) << inhalt;
    return ordner / name;
  };
  const auto gut = datei("gut", "0f6a3c9e2b7d41e8a5c3d9f1b2e4a6c8\n");
  const auto zweite = datei("zweite", "11112222333344445555666677778888\n");
  const auto unfertig = datei("unfertig", "uninitialized\n");
  const auto nullen = datei("nullen", "00000000000000000000000000000000\n");
  const auto leer = datei("leer", "");
  const auto fehlt = ordner / "fehlt";
  struct Fall {
    std::vector<std::filesystem::path> dateien;
    std::optional<std::string> erwartet;
  };
  const Fall faelle[] = {
      {{gut, zweite}, "0f6a3c9e2b7d41e8a5c3d9f1b2e4a6c8"},
      {{fehlt, zweite}, "11112222333344445555666677778888"},
      {{unfertig, zweite}, "11112222333344445555666677778888"},
      {{nullen, leer}, std::nullopt},
      {{fehlt, fehlt}, std::nullopt},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(Kennung::plattformKennung(fall.dateien), fall.erwartet) << fall.dateien[0];
  }
}

// The keychain's failures on demand, for what a real Secret Service cannot be made to do.
class KennungMitTestSchluesselbund : public testing::Test {
 public:
  void SetUp() override { alt_ = Geheimnisse::einsetzen(geheimnisse_); }
  void TearDown() override { Geheimnisse::einsetzen(alt_); }

  // Each test its own keychain service, so the keychain layer's memory of one never shows in another.
  std::string dienst() const { return "test.kennung." + testName(); }
  Kennung kennung() const { return Kennung(speicher_, "mac", seed, dienst()); }
  std::optional<std::string> imSchluesselbund() const {
    auto eintrag = geheimnisse_->eintrag(dienst(), "passwort");
    return eintrag ? std::optional(eintrag->first) : std::nullopt;
  }

  std::shared_ptr<TestGeheimnisse> geheimnisse_ = std::make_shared<TestGeheimnisse>();
  std::shared_ptr<Vorgaben> speicher_ = speicherVorgaben();
  std::shared_ptr<Geheimnisse> alt_;
};

TEST_F(KennungMitTestSchluesselbund, NewPasswordIsMadeOnceAndStored) {
  const auto passwort = kennung().passwort();
  EXPECT_TRUE(std::regex_match(passwort, std::regex("[a-hjkmnp-z2-9]{6}"))) << passwort;
  EXPECT_EQ(imSchluesselbund(), passwort);
  EXPECT_EQ(geheimnisse_->eintrag(dienst(), "passwort")->second, "VYN Remote macOS (passwort)");
  EXPECT_EQ(kennung().passwort(), passwort);

  const auto neu = kennung().passwortNeu();
  EXPECT_EQ(imSchluesselbund(), neu);
  EXPECT_EQ(kennung().passwort(), neu);
}

TEST_F(KennungMitTestSchluesselbund, OldDefaultsPasswordMovesIntoTheKeychain) {
  speicher_->setzen("passwort", "Alt-Geheim 7");
  EXPECT_EQ(kennung().passwort(), "Alt-Geheim 7");
  EXPECT_EQ(imSchluesselbund(), "Alt-Geheim 7");
  EXPECT_FALSE(speicher_->wert("passwort"));
}

TEST_F(KennungMitTestSchluesselbund, BlankPasswordsDoNotCount) {
  // A blank old copy is replaced by a new password and removed; a blank keychain value is replaced.
  for (const char* blank : {"", "  \n", "\u3000"}) {
    SCOPED_TRACE(blank);
    static_cast<void>(geheimnisse_->loeschen(dienst(), "passwort"));  // there may be none yet
    speicher_->setzen("passwort", blank);
    const auto passwort = kennung().passwort();
    EXPECT_EQ(passwort.size(), 6u);
    EXPECT_EQ(imSchluesselbund(), passwort);
    EXPECT_FALSE(speicher_->wert("passwort"));

    geheimnisse_->schreiben(dienst(), "passwort", blank, "x");
    const auto wieder = kennung().passwort();
    EXPECT_EQ(wieder.size(), 6u);
    EXPECT_EQ(imSchluesselbund(), wieder);
  }
}

TEST_F(KennungMitTestSchluesselbund, KeychainAlreadyHoldingThePasswordDropsTheOldCopy) {
  geheimnisse_->schreiben(dienst(), "passwort", "imbund", "x");
  speicher_->setzen("passwort", "veraltet");
  EXPECT_EQ(kennung().passwort(), "imbund");
  EXPECT_FALSE(speicher_->wert("passwort"));
}

TEST_F(KennungMitTestSchluesselbund, OldCopyStaysWhenTheKeychainCannotStoreIt) {
  geheimnisse_->schreibenErzwingen(Antwort::fehler);
  speicher_->setzen("passwort", "nurhier");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(kennung().passwort(), "nurhier");
  EXPECT_EQ(speicher_->text("passwort"), "nurhier");
  EXPECT_FALSE(imSchluesselbund());
}

// While the keychain fails, the password lives in memory: made once, changed only by a new one.
void bleibtGleich(KennungMitTestSchluesselbund& t, std::optional<Antwort> lesen) {
  t.geheimnisse_->lesenErzwingen(lesen);
  t.geheimnisse_->schreibenErzwingen(Antwort::fehler);
  const auto erstes = t.kennung().passwort();
  EXPECT_EQ(erstes.size(), 6u);
  EXPECT_EQ(t.kennung().passwort(), erstes);
  const auto neu = t.kennung().passwortNeu();
  EXPECT_EQ(t.kennung().passwort(), neu);
  EXPECT_FALSE(t.imSchluesselbund());
  // Once the keychain works again, the next new password reaches it.
  t.geheimnisse_->lesenErzwingen(std::nullopt);
  t.geheimnisse_->schreibenErzwingen(std::nullopt);
  const auto gespeichert = t.kennung().passwortNeu();
  EXPECT_EQ(t.imSchluesselbund(), gespeichert);
  EXPECT_EQ(t.kennung().passwort(), gespeichert);
}

TEST_F(KennungMitTestSchluesselbund, PasswordStaysTheSameWhileWritesFail) { bleibtGleich(*this, std::nullopt); }

TEST_F(KennungMitTestSchluesselbund, PasswordStaysTheSameWhileReadsAndWritesFail) {
  bleibtGleich(*this, Antwort::fehler);
}

// A keychain that cannot be read is no keychain without a password: the one the windows show stays
// valid, nothing is stored over the keychain's own, and the next read asks the keychain again.
TEST_F(KennungMitTestSchluesselbund, ReadErrorKeepsTheShownPasswordAndStoresNone) {
  Protokoll::leeren();
  const auto logAnfang = ganzLesen(Protokoll::datei()).value_or("").size();
  ASSERT_EQ(geheimnisse_->schreiben(dienst(), "passwort", "imbund", "x"), Antwort::ok);
  const Kennung host = kennung();
  ASSERT_EQ(host.passwort(), "imbund");

  geheimnisse_->lesenErzwingen(Antwort::fehler);
  EXPECT_EQ(host.passwort(), "imbund");
  EXPECT_EQ(host.passwort(), "imbund");
  EXPECT_EQ(imSchluesselbund(), "imbund");
  Protokoll::leeren();
  EXPECT_NE(ganzLesen(Protokoll::datei()).value_or("").substr(logAnfang).find(
                "Schlüsselbund: Gerätepasswort nicht lesbar, das bisherige gilt weiter"),
            std::string::npos);

  // Read again once it answers: a change made meanwhile (another window's new password) counts.
  geheimnisse_->lesenErzwingen(std::nullopt);
  ASSERT_EQ(geheimnisse_->schreiben(dienst(), "passwort", "anders", "x"), Antwort::ok);
  EXPECT_EQ(host.passwort(), "anders");

  // A process whose very first read fails has shown nothing yet: it gets a password of its own, which
  // holds for its whole run, and the keychain's stays for the next start.
  geheimnisse_->lesenErzwingen(Antwort::fehler);
  const auto vorlaeufig = kennung().passwort();
  EXPECT_TRUE(std::regex_match(vorlaeufig, std::regex("[a-hjkmnp-z2-9]{6}"))) << vorlaeufig;
  EXPECT_EQ(kennung().passwort(), vorlaeufig);
  EXPECT_EQ(imSchluesselbund(), "anders");
}

TEST_F(KennungMitTestSchluesselbund, ThreadsFindingNoPasswordAgreeOnOne) {
  const Kennung gemeinsam = kennung();
  constexpr int faeden = 8;
  std::latch start(faeden);
  std::vector<std::string> gesehen(faeden);
  std::vector<std::thread> alle;
  for (int i = 0; i < faeden; ++i) {
    alle.emplace_back([&, i] {
      start.arrive_and_wait();
      gesehen[static_cast<std::size_t>(i)] = gemeinsam.passwort();
    });
  }
  for (auto& t : alle) t.join();
  EXPECT_EQ(std::set<std::string>(gesehen.begin(), gesehen.end()).size(), 1u);
  EXPECT_EQ(imSchluesselbund(), gesehen[0]);
}

class Uebernahme : public KennungMitTestSchluesselbund {
 public:
  std::string suite() const { return "de.vynwerk.remote.mac." + testName(); }
  void alteSuite(const json& werte) const {
    const auto datei = Pfade::gemeinsam().konfiguration() / suite() / "vorgaben.json";
    std::filesystem::create_directories(datei.parent_path());
    std::ofstream(datei) << werte.dump();
  }
  void uebernehmen() const { Kennung::alteEinstellungenUebernehmen(*speicher_, suite(), dienst()); }
};

TEST_F(Uebernahme, CopiesTheOldKeysOnceAndTheFirstReadMovesThePassword) {
  const json alt = {{"passwort", "alt123"},       {"idVersuch", 2},  {"erlauben", false},
                    {"design", "nacht"},          {"sprache", "en"}, {"server", "relais.example:47820"},
                    {"ersatzKennung", "ABCDEF"},  {"tourGesehen", true}, {"fremd", "bleibt"}};
  alteSuite(alt);
  uebernehmen();
  EXPECT_EQ(speicher_->schalter("alteUebernommen"), true);
  for (const char* schluessel : {"passwort", "idVersuch", "erlauben", "design", "sprache", "server",
                                 "ersatzKennung", "tourGesehen"}) {
    EXPECT_EQ(speicher_->wert(schluessel), alt[schluessel]) << schluessel;
  }
  EXPECT_FALSE(speicher_->wert("fremd"));

  // A second run changes nothing, even when the old store changed meanwhile.
  alteSuite({{"idVersuch", 9}});
  speicher_->entfernen("idVersuch");
  uebernehmen();
  EXPECT_FALSE(speicher_->wert("idVersuch"));

  Kennung kennung(speicher_, "mac", std::nullopt, dienst());
  EXPECT_EQ(kennung.geraet(), "ABCDEF");
  EXPECT_EQ(kennung.passwort(), "alt123");
  EXPECT_EQ(imSchluesselbund(), "alt123");
  EXPECT_FALSE(speicher_->wert("passwort"));
}

TEST_F(Uebernahme, StopsEarlyButStillOnlyOnce) {
  struct Fall {
    const char* name;
    std::function<void(Uebernahme&)> vorher;
  };
  const Fall faelle[] = {
      {"no old store", [](Uebernahme&) {}},
      {"password in the keychain",
       [](Uebernahme& t) { t.geheimnisse_->schreiben(t.dienst(), "passwort", "da", "x"); }},
      {"password key in the defaults", [](Uebernahme& t) { t.speicher_->setzen("passwort", ""); }},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    speicher_ = speicherVorgaben();
    geheimnisse_->loeschen(dienst(), "passwort");
    std::filesystem::remove_all(Pfade::gemeinsam().konfiguration() / suite());
    fall.vorher(*this);
    if (std::string(fall.name) != "no old store") alteSuite({{"idVersuch", 4}});
    uebernehmen();
    EXPECT_EQ(speicher_->schalter("alteUebernommen"), true);
    EXPECT_FALSE(speicher_->wert("idVersuch"));
    // The old store showing up later does not start the copy again.
    alteSuite({{"idVersuch", 4}});
    geheimnisse_->loeschen(dienst(), "passwort");
    speicher_->entfernen("passwort");
    uebernehmen();
    EXPECT_FALSE(speicher_->wert("idVersuch"));
  }
}

}  // namespace
}  // namespace vyn
