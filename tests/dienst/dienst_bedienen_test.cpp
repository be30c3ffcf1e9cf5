// Serving connections: the real login handshake against this program's real helper over loopback TCP,
// the accept prompt, the screen check and the hand-over to the session seam, with a manual clock for
// the prompt's time limit.
#include <gtest/gtest.h>
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ansichten/hilfeansicht.h"
#include "basis/anmeldung.h"
#include "basis/base64.h"
#include "basis/ausweis.h"
#include "basis/json.h"
#include "basis/kanal.h"
#include "basis/sprache.h"
#include "basis/krypto.h"
#include "basis/rechner.h"
#include "basis/schlange.h"
#include "dienst/dienst.h"
#include "basis/loslassen.h"
#include "dienst_hilfe.h"
#include "helfer/helfer.h"
#include "plattform/test/test_ansichtsfenster.h"
#include "updates/cloud_modul.h"
#include "updates/ruhende_updates.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

using test::fadenDa;

// Sessions that the test controls: each says hello as a session does, then runs until the test lets it
// end. `sammeln` holds every `erstellen` until that many have come, so logins can be made to meet.
class TestSitzungen final : public Sitzungen {
 public:
  class Sitzung final : public LaufendeSitzung {
   public:
    Sitzung(TestSitzungen& alle, std::shared_ptr<Verbindung> v) : alle_(alle), v_(std::move(v)) {}
    void laufen() override {
      json hallo = {{"ok", true},        {"breite", 800},     {"hoehe", 600},
                    {"rechner", "Host"}, {"benutzer", "Nutzer"}, {"monitore", json::array()}};
      const auto text = Json::text(hallo);
      v_->senden(NachrichtenArt::anmeldeAntwort, Bytes(text.begin(), text.end()));
      {
        std::unique_lock lock(alle_.sperre_);
        ++alle_.laufend_;
        ++alle_.gelaufen_;
        alle_.geaendert_.notify_all();
        alle_.geaendert_.wait(lock, [this] { return alle_.ende_; });
        --alle_.laufend_;
      }
      v_->schliessen();
    }
    bool mikro(bool an) override {
      std::function<void()> vorher;
      {
        std::scoped_lock lock(alle_.sperre_);
        mikroAufrufe.push_back(an);
        vorher = alle_.beimMikro;
      }
      if (vorher) vorher();
      std::scoped_lock lock(alle_.sperre_);
      return an ? alle_.mikroStartet : false;
    }
    void dateiSenden(const std::string& pfad) override {
      std::scoped_lock lock(alle_.sperre_);
      gesendet.push_back(pfad);
    }
    void uebertragungAbbrechen(int nr, bool eingehend) override {
      std::scoped_lock lock(alle_.sperre_);
      abgebrochen.emplace_back(nr, eingehend);
    }
    Verbindung& verbindung() override { return *v_; }

    // Under the sessions' lock.
    std::vector<bool> mikroAufrufe;
    std::vector<std::string> gesendet;
    std::vector<std::pair<int, bool>> abgebrochen;

   private:
    TestSitzungen& alle_;
    std::shared_ptr<Verbindung> v_;
  };

  std::shared_ptr<LaufendeSitzung> erstellen(std::shared_ptr<Verbindung> v, const std::string& anzeige,
                                             std::weak_ptr<Dienst> dienst) override {
    std::unique_lock lock(sperre_);
    namen_.push_back(anzeige);
    dienstDa_ = !dienst.expired();
    geaendert_.notify_all();
    geaendert_.wait_for(lock, 10s, [this] { return static_cast<int>(namen_.size()) >= sammeln; });
    gemacht_.push_back(std::make_shared<Sitzung>(*this, std::move(v)));
    return gemacht_.back();
  }

  void beenden() {
    std::scoped_lock lock(sperre_);
    ende_ = true;
    geaendert_.notify_all();
  }
  // Lets later sessions run again once the ended ones are gone.
  void zuruecksetzen() {
    std::unique_lock lock(sperre_);
    geaendert_.wait_for(lock, 10s, [this] { return laufend_ == 0; });
    ende_ = false;
    namen_.clear();
    gemacht_.clear();
  }
  bool warteAufLaufend(int anzahl) {
    std::unique_lock lock(sperre_);
    return geaendert_.wait_for(lock, 10s, [&] { return laufend_ >= anzahl; });
  }
  std::vector<std::string> namen() {
    std::scoped_lock lock(sperre_);
    return namen_;
  }
  int gelaufen() {
    std::scoped_lock lock(sperre_);
    return gelaufen_;
  }
  bool dienstDa() {
    std::scoped_lock lock(sperre_);
    return dienstDa_;
  }

  // Whether a microphone switched on starts, and what runs before it answers (on the caller's thread).
  bool mikroStartet = true;
  std::function<void()> beimMikro;

  // What the session with that number (in the order made) was asked to do.
  std::vector<bool> mikroAufrufe(std::size_t nr) {
    std::scoped_lock lock(sperre_);
    return nr < gemacht_.size() ? gemacht_[nr]->mikroAufrufe : std::vector<bool>{};
  }
  std::vector<std::string> gesendet(std::size_t nr) {
    std::scoped_lock lock(sperre_);
    return nr < gemacht_.size() ? gemacht_[nr]->gesendet : std::vector<std::string>{};
  }
  std::vector<std::pair<int, bool>> abgebrochen(std::size_t nr) {
    std::scoped_lock lock(sperre_);
    return nr < gemacht_.size() ? gemacht_[nr]->abgebrochen : std::vector<std::pair<int, bool>>{};
  }

  int sammeln = 1;

 private:
  std::vector<std::shared_ptr<Sitzung>> gemacht_;
  std::mutex sperre_;
  std::condition_variable geaendert_;
  std::vector<std::string> namen_;
  int laufend_ = 0;
  int gelaufen_ = 0;
  bool ende_ = false;
  bool dienstDa_ = false;
};

class DienstBedienen : public test::DienstUmgebung {
 protected:
  DienstBedienen() {
    Dienst::Testwerte werte;
    werte.mitRelais = false;
    machen(werte).starten();
    // The helper logs in with this computer's name; the host shows it behind the user's name.
    anzeige = Anmeldung{"Hans", Rechner::name(), false}.anzeige();
  }

  ~DienstBedienen() override {
    sitzungen.beenden();
    // Refusals close their connection 0.3 s later on the clock, and a refusal may still be on its way
    // there: the clock keeps moving until every thread of the test has ended.
    const std::vector<std::string> namen = {"vyn.heimnetz", "vyn.senden", "vyn.lesen"};
    EXPECT_TRUE(test::bisFrei([&] { return !fadenDa(namen); }, [&] { zeit.vorstellen(1s); }))
        << "still running: " << ::testing::PrintToString(test::fadenMit(namen));
  }

  std::shared_ptr<Verbindung> lanVerbindung() {
    auto kanal = Kanal::tcp("127.0.0.1", dienst->lanPort());
    if (!kanal->starten(10s)) return nullptr;
    return Verbindung::erstellen(std::move(kanal), false);
  }

  // The helper's login on a thread of its own, since the prompt needs this thread to run the main loop.
  std::future<HelferErgebnis> anmelden(std::string passwort, std::shared_ptr<Verbindung> v = nullptr) {
    if (!v) v = lanVerbindung();
    return std::async(std::launch::async, [v, passwort] {
      return Helfer::anmelden(v, {passwort, "Hans", "111222333", "vyn", "127.0.0.1"});
    });
  }

  // Runs the main loop until `fertig` holds (at most 20 s of real time); whether it held.
  bool laufenBis(const std::function<bool()>& fertig) {
    const auto ende = std::chrono::steady_clock::now() + 20s;
    while (!fertig()) {
      if (std::chrono::steady_clock::now() >= ende) return false;
      zeit.schleife().abarbeiten();
      std::this_thread::sleep_for(2ms);
    }
    zeit.schleife().abarbeiten();
    return true;
  }

  HelferErgebnis ergebnis(std::future<HelferErgebnis>& zukunft) {
    EXPECT_TRUE(laufenBis([&] { return zukunft.wait_for(0s) == std::future_status::ready; }));
    auto e = zukunft.get();
    if (e.v) e.v->schliessen();
    return e;
  }

  bool anfrageWartet() {
    return laufenBis([&] { return dienst->anfrage().has_value(); });
  }

  std::string anzeige;
  test::Eingesetzt<Sitzungen> sitzungenAblage{std::make_shared<TestSitzungen>()};
  TestSitzungen& sitzungen = static_cast<TestSitzungen&>(*sitzungenAblage);
  test::Eingesetzt<Ausweispruefung> ausweise{cloudAusweispruefung()};
};

TEST_F(DienstBedienen, FixedPasswordSkipsThePromptAndRunsOneSession) {
  dienst->festesPasswortSetzen("Sonne42");
  dienst->wachHalten.setzen(false);  // a session keeps the machine awake all the same
  int begonnen = 0;
  dienst->sitzungBegonnen = [&] { ++begonnen; };
  dienst->chat.setzen({ChatZeile{"a", true, "von vorher", {}}});
  zeit.schleife().abarbeiten();
  ASSERT_FALSE(dienst->wachAn());

  auto zukunft = anmelden("sonne42 ");  // the proof ignores case and surrounding blanks
  auto e = ergebnis(zukunft);
  EXPECT_FALSE(e.fehler) << e.fehler.value_or("");
  EXPECT_TRUE(rueckfrage.gestellt.empty());
  EXPECT_EQ(sitzungen.namen(), std::vector<std::string>{anzeige});
  EXPECT_TRUE(sitzungen.dienstDa());
  ASSERT_TRUE(sitzungen.warteAufLaufend(1));
  ASSERT_TRUE(laufenBis([&] { return dienst->sitzungName().has_value(); }));
  EXPECT_EQ(dienst->sitzungName(), std::optional<std::string>(anzeige));
  EXPECT_TRUE(dienst->chat().empty());
  EXPECT_EQ(begonnen, 1);
  EXPECT_TRUE(dienst->wachAn());
  EXPECT_TRUE(dienst->sitzung());
  EXPECT_NE(protokoll().find("Anfrage von " + anzeige + " über Heimnetz (festes Passwort)"), std::string::npos);

  dienst->chat.setzen({ChatZeile{"b", true, "während", {}}});
  sitzungen.beenden();
  ASSERT_TRUE(laufenBis([&] { return !dienst->sitzungName().has_value(); }));
  EXPECT_FALSE(dienst->sitzung());
  EXPECT_FALSE(dienst->wachAn());
  EXPECT_EQ(dienst->chat().size(), 1u);  // the chat stays readable after the end
}

TEST_F(DienstBedienen, ThePromptGoesToTheFirstWayThatIsThere) {
  struct Fall {
    const char* name;
    bool haken;
    bool hilfe;
    bool antwort;
  };
  const Fall faelle[] = {{"main window hook", true, true, true},
                         {"help window", false, true, false},
                         {"alert", false, false, true}};
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    std::vector<std::string> gezeigt;
    int hilfeGeholt = 0;
    dienst->anfrageAnzeigen = nullptr;
    dienst->hilfeFensterVorholen = nullptr;
    if (fall.haken) dienst->anfrageAnzeigen = [&](const std::string& n, const std::string& w) { gezeigt.push_back(n + "|" + w); };
    if (fall.hilfe) dienst->hilfeFensterVorholen = [&] { return ++hilfeGeholt > 0; };
    rueckfrage.gestellt.clear();
    const int geweckt = rueckfrage.geweckt;

    auto zukunft = anmelden(dienst->passwort());
    ASSERT_TRUE(anfrageWartet());
    EXPECT_EQ(dienst->anfrage(), std::optional<std::string>(anzeige));
    EXPECT_EQ(rueckfrage.geweckt, geweckt + 1);
    EXPECT_EQ(gezeigt, fall.haken ? std::vector<std::string>{anzeige + "|Heimnetz"} : std::vector<std::string>{});
    EXPECT_EQ(hilfeGeholt, !fall.haken && fall.hilfe ? 1 : 0);
    if (fall.haken || fall.hilfe) {
      EXPECT_TRUE(rueckfrage.gestellt.empty());
      dienst->anfrageBeantworten(fall.antwort);
    } else {
      ASSERT_EQ(rueckfrage.gestellt.size(), 1u);
      const auto& frage = rueckfrage.gestellt[0].frage;
      EXPECT_EQ(frage.titel, anzeige + " möchte sich verbinden");
      EXPECT_EQ(frage.text, "Der Helfer sieht deinen Bildschirm und kann ihn steuern. Du kannst jederzeit trennen.");
      EXPECT_EQ(frage.ja, "Erlauben");
      EXPECT_EQ(frage.nein, "Ablehnen");
      rueckfrage.antworten(0, fall.antwort);
    }
    EXPECT_FALSE(dienst->anfrage().has_value());
    auto e = ergebnis(zukunft);
    if (fall.antwort) {
      EXPECT_FALSE(e.fehler) << e.fehler.value_or("");
      sitzungen.beenden();
      ASSERT_TRUE(laufenBis([&] { return !dienst->sitzung() && !dienst->sitzungName(); }));
      sitzungen.zuruecksetzen();
    } else {
      EXPECT_EQ(e.fehler, std::optional<std::string>("nein"));
      EXPECT_NE(protokoll().find("Anfrage abgelehnt"), std::string::npos);
    }
  }
}

TEST_F(DienstBedienen, AnUnansweredPromptDeclinesAfterSixtySecondsAndItsAlertAnswersNothingLater) {
  auto erste = anmelden(dienst->passwort());
  ASSERT_TRUE(anfrageWartet());
  ASSERT_EQ(rueckfrage.gestellt.size(), 1u);
  zeit.vorstellen(59s);
  EXPECT_TRUE(dienst->anfrage().has_value());
  EXPECT_EQ(erste.wait_for(0s), std::future_status::timeout);
  zeit.vorstellen(1s);
  EXPECT_EQ(ergebnis(erste).fehler, std::optional<std::string>("nein"));
  EXPECT_FALSE(dienst->anfrage().has_value());
  EXPECT_NE(protokoll().find("Anfrage abgelehnt"), std::string::npos);

  // The alert stays open; a later prompt is not answered by it.
  auto zweite = anmelden(dienst->passwort());
  ASSERT_TRUE(laufenBis([&] { return rueckfrage.gestellt.size() == 2; }));
  rueckfrage.antworten(0, true);
  EXPECT_EQ(dienst->anfrage(), std::optional<std::string>(anzeige));
  EXPECT_EQ(zweite.wait_for(0s), std::future_status::timeout);
  rueckfrage.antworten(1, false);
  EXPECT_EQ(ergebnis(zweite).fehler, std::optional<std::string>("nein"));
  EXPECT_TRUE(sitzungen.namen().empty());
}

TEST_F(DienstBedienen, ASecondLoginWhileAPromptWaitsIsBusyAndNoFailure) {
  for (int i = 0; i < Fehlversuche::grenze - 1; ++i) dienst->fehler().reservieren()->fehlgeschlagen();
  auto erste = anmelden(dienst->passwort());
  ASSERT_TRUE(anfrageWartet());
  auto zweite = anmelden(dienst->passwort());
  EXPECT_EQ(ergebnis(zweite).fehler, std::optional<std::string>("belegt"));
  // Four failures stay four: one more would have locked every login.
  EXPECT_FALSE(dienst->fehler().gesperrt());
  EXPECT_EQ(rueckfrage.gestellt.size(), 1u);
  EXPECT_EQ(dienst->anfrage(), std::optional<std::string>(anzeige));  // the first prompt is untouched
  EXPECT_NE(protokoll().find("Abgelehnt (belegt)"), std::string::npos);

  rueckfrage.antworten(0, true);
  EXPECT_FALSE(ergebnis(erste).fehler);
  EXPECT_EQ(sitzungen.namen(), std::vector<std::string>{anzeige});
}

TEST_F(DienstBedienen, APromptWhoseHelperHungUpEndsAtOnceAndTheRetryGetsItsOwn) {
  for (int i = 0; i < Fehlversuche::grenze - 1; ++i) dienst->fehler().reservieren()->fehlgeschlagen();
  auto verbindungA = lanVerbindung();
  ASSERT_TRUE(verbindungA);
  auto erste = anmelden(dienst->passwort(), verbindungA);
  ASSERT_TRUE(anfrageWartet());
  ASSERT_EQ(rueckfrage.gestellt.size(), 1u);

  // No time passes on the prompt's clock: only the closed connection can end it.
  verbindungA->schliessen();
  EXPECT_TRUE(ergebnis(erste).fehler);
  ASSERT_TRUE(laufenBis([&] { return !dienst->anfrage().has_value(); }));
  EXPECT_TRUE(laufenBis([&] { return rueckfrage.gestellt[0].zurueckgenommen; }));
  EXPECT_NE(protokoll().find("Anfrage zurückgezogen: " + anzeige + " hat die Verbindung getrennt"), std::string::npos);
  EXPECT_FALSE(dienst->fehler().gesperrt());  // no failed login

  auto zweite = anmelden(dienst->passwort());
  ASSERT_TRUE(laufenBis([&] { return rueckfrage.gestellt.size() == 2; }));
  EXPECT_EQ(dienst->anfrage(), std::optional<std::string>(anzeige));
  rueckfrage.antworten(0, true);  // the withdrawn alert answers nothing
  rueckfrage.antworten(1, true);
  EXPECT_FALSE(ergebnis(zweite).fehler);
  ASSERT_TRUE(sitzungen.warteAufLaufend(1));
  EXPECT_EQ(sitzungen.namen(), std::vector<std::string>{anzeige});
  EXPECT_EQ(sitzungen.gelaufen(), 1);
}

TEST_F(DienstBedienen, TwoFixedPasswordLoginsAtOnceGiveExactlyOneSession) {
  dienst->festesPasswortSetzen("Sonne42");
  // Both logins are held where the session is made, so both have passed the login's busy check.
  sitzungen.sammeln = 2;
  auto a = anmelden("Sonne42");
  auto b = anmelden("Sonne42");
  auto ea = ergebnis(a);
  auto eb = ergebnis(b);
  std::vector<std::optional<std::string>> woerter = {ea.fehler, eb.fehler};
  std::sort(woerter.begin(), woerter.end());
  EXPECT_EQ(woerter, (std::vector<std::optional<std::string>>{std::nullopt, "belegt"}));
  EXPECT_EQ(sitzungen.namen().size(), 2u);
  EXPECT_EQ(sitzungen.gelaufen(), 1);
  EXPECT_TRUE(dienst->sitzung());
  sitzungen.beenden();
  ASSERT_TRUE(laufenBis([&] { return !dienst->sitzung() && !dienst->sitzungName(); }));
  EXPECT_EQ(sitzungen.gelaufen(), 1);
}

TEST_F(DienstBedienen, WithoutScreenPermissionTheHelperIsToldInTheChatAndRefused) {
  freigaben.bildschirm = false;
  dienst->festesPasswortSetzen("Sonne42");
  // A LAN helper that skips the key exchange, so the frames can be read as they come.
  auto v = lanVerbindung();
  ASSERT_TRUE(v);
  const auto gruss = v->lesen(10s);
  ASSERT_TRUE(gruss && gruss->art == NachrichtenArt::begruessung);
  const BytesSicht zufall = BytesSicht(gruss->inhalt).first(16);
  const json login = {{"name", "Hans"}, {"rechner", "Hans-PC"},
                      {"nachweis", Base64::kodieren(Krypto::nachweis("Sonne42", zufall, std::nullopt, std::nullopt))}};
  const auto text = Json::text(login);
  v->senden(NachrichtenArt::anmeldeNachweis, Bytes(text.begin(), text.end()));

  const auto chat = v->lesen(10s);
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->art, NachrichtenArt::chatText);
  // What helps on this host is another kind of session, not a button.
  EXPECT_EQ(alsText(chat->inhalt),
            "Der Bildschirm dort kann nicht gezeigt werden: In einer Wayland-Sitzung sieht VYN Remote ihn nicht. "
            "Bitte dort abmelden und auf dem Anmeldebildschirm eine X11-Sitzung wählen (GNOME: „GNOME on Xorg“), "
            "dann VYN Remote wieder öffnen.");
  const auto antwort = v->lesen(10s);
  ASSERT_TRUE(antwort);
  EXPECT_EQ(antwort->art, NachrichtenArt::anmeldeAntwort);
  EXPECT_EQ(Json::objekt(alsText(antwort->inhalt)), (json{{"ok", false}, {"grund", "nein"}}));
  v->schliessen();

  ASSERT_TRUE(laufenBis([&] {
    return std::find(freigaben.auftraege.begin(), freigaben.auftraege.end(), "bildschirmAnfragen") !=
           freigaben.auftraege.end();
  }));
  EXPECT_TRUE(sitzungen.namen().empty());
  const auto log = protokoll();
  EXPECT_NE(log.find("Anfrage von Hans (Hans-PC) über Heimnetz (festes Passwort)"), std::string::npos);
  EXPECT_NE(log.find("Fehler: Bildschirmaufnahme nicht freigegeben, Verbindung abgelehnt"), std::string::npos);
}

TEST_F(DienstBedienen, RelayedAndLanLoginsAreLoggedAndOfferedTheirWay) {
  struct Fall {
    bool ueberServer;
    const char* sprache;
    const char* weg;
    const char* ueber;
  };
  const Fall faelle[] = {{true, "de", "Übers Internet", "VYN-Server"},
                         {false, "de", "Heimnetz", "Heimnetz"},
                         {true, "en", "Over the internet", "VYN-Server"},
                         {false, "en", "Home network", "Heimnetz"}};
  auto lauscher = Netzzugang::gemeinsam().lauschen("127.0.0.1", 0);
  ASSERT_TRUE(lauscher);
  for (const auto& fall : faelle) {
    SCOPED_TRACE(std::string(fall.weg));
    Sprache::setzen(fall.sprache);
    std::vector<std::string> wege;
    dienst->anfrageAnzeigen = [&](const std::string&, const std::string& weg) { wege.push_back(weg); };
    // The host's end of a loopback pair, served as a relayed or a LAN connection would be.
    auto kanal = Kanal::tcp("127.0.0.1", lauscher->port());
    ASSERT_TRUE(kanal->starten(10s));
    auto angenommen = std::make_unique<Kanal>(lauscher->annehmen(Uhr::gemeinsam().jetzt() + 10s));
    ASSERT_TRUE(angenommen->starten(10s));
    std::thread faden([d = dienst, host = Verbindung::erstellen(std::move(angenommen), fall.ueberServer)]() mutable {
      d->bedienen(std::move(host));
    });
    auto zukunft = anmelden(dienst->passwort(), Verbindung::erstellen(std::move(kanal), fall.ueberServer));
    ASSERT_TRUE(anfrageWartet());
    EXPECT_EQ(wege, std::vector<std::string>{fall.weg});
    dienst->anfrageBeantworten(false);
    EXPECT_EQ(ergebnis(zukunft).fehler, std::optional<std::string>("nein"));
    faden.join();
    EXPECT_NE(protokoll().find("Anfrage von " + anzeige + " über " + fall.ueber + "\n"), std::string::npos);
  }
  Sprache::setzen("de");
}

TEST_F(DienstBedienen, SwitchingAccessOffLeavesTheSessionAndRefusesTheNextLogin) {
  dienst->festesPasswortSetzen("Sonne42");
  auto erste = anmelden("Sonne42");
  EXPECT_FALSE(ergebnis(erste).fehler);
  ASSERT_TRUE(sitzungen.warteAufLaufend(1));
  dienst->erlauben.setzen(false);
  auto zweite = anmelden("Sonne42");
  EXPECT_EQ(ergebnis(zweite).fehler, std::optional<std::string>("aus"));
  EXPECT_TRUE(dienst->sitzung());
  EXPECT_TRUE(dienst->wachAn());  // a session keeps the machine awake with access off
  sitzungen.beenden();
  ASSERT_TRUE(laufenBis([&] { return !dienst->sitzung() && !dienst->sitzungName(); }));
  EXPECT_FALSE(dienst->wachAn());
}

TEST_F(DienstBedienen, ASessionThatCannotBeMadeRefusesTheHelperCleanly) {
  struct Keine final : Sitzungen {
    std::shared_ptr<LaufendeSitzung> erstellen(std::shared_ptr<Verbindung>, const std::string&,
                                               std::weak_ptr<Dienst>) override {
      return nullptr;
    }
  };
  test::Eingesetzt<Sitzungen> keine(std::make_shared<Keine>());
  dienst->festesPasswortSetzen("Sonne42");
  dienst->wachHalten.setzen(false);
  auto zukunft = anmelden("Sonne42");
  EXPECT_EQ(ergebnis(zukunft).fehler, std::optional<std::string>("nein"));
  zeit.schleife().abarbeiten();
  EXPECT_FALSE(dienst->sitzung());
  EXPECT_FALSE(dienst->sitzungName());
  EXPECT_FALSE(dienst->wachAn());
}

TEST_F(DienstBedienen, ScreenGrantedDuringASessionNeverRelaunches) {
  // The screen was not granted when the service started; it is by the time the helper logs in, before
  // the poll has seen it.
  freigaben.bildschirm = false;
  Dienst::Testwerte werte;
  werte.mitRelais = false;
  machen(werte).starten();
  vorgaben->setzen("bildschirmAngefragt", true);
  freigaben.bildschirm = true;
  dienst->festesPasswortSetzen("Sonne42");
  auto zukunft = anmelden("Sonne42");
  EXPECT_FALSE(ergebnis(zukunft).fehler);
  ASSERT_TRUE(sitzungen.warteAufLaufend(1));

  zeit.vorstellen(1s);
  EXPECT_TRUE(dienst->bildschirmFrei());
  EXPECT_FALSE(vorgaben->wert("bildschirmAngefragt"));
  EXPECT_NE(protokoll().find("Freigabe Bildschirmaufnahme erkannt, VYN Remote macOS startet neu"), std::string::npos);
  sitzungen.beenden();
  ASSERT_TRUE(laufenBis([&] { return !dienst->sitzung() && !dienst->sitzungName(); }));
  zeit.vorstellen(10s);
  EXPECT_TRUE(hinweise.gezeigt.empty());
  EXPECT_TRUE(neustart.schritte.empty());
}

// A helper with a running session: logged in with the fixed password, its connection left open.
class DienstSitzung : public DienstBedienen {
 protected:
  DienstSitzung() {
    dienst->festesPasswortSetzen("Sonne42");
    zeit.schleife().abarbeiten();
  }

  ~DienstSitzung() override {
    if (helfer.v) helfer.v->schliessen();
  }

  void oeffnen() {
    auto zukunft = anmelden("Sonne42");
    ASSERT_TRUE(laufenBis([&] { return zukunft.wait_for(0s) == std::future_status::ready; }));
    helfer = zukunft.get();
    ASSERT_FALSE(helfer.fehler) << helfer.fehler.value_or("");
    ASSERT_TRUE(sitzungen.warteAufLaufend(1));
    ASSERT_TRUE(laufenBis([&] { return dienst->sitzungName().has_value(); }));
  }

  void sitzungBeenden() {
    sitzungen.beenden();
    ASSERT_TRUE(laufenBis([&] { return !dienst->sitzung() && !dienst->sitzungName(); }));
  }

  // The next message of that type the helper receives, within a few seconds of real time.
  std::optional<std::string> empfangen(NachrichtenArt art) {
    for (;;) {
      auto n = helfer.v->lesen(5s);
      if (!n) return std::nullopt;
      if (n->art == art) return std::string(alsText(n->inhalt));
    }
  }

  HelferErgebnis helfer;
};

TEST_F(DienstSitzung, ChatLinesAreTrimmedSentAndListedOnlyWhileASessionRuns) {
  dienst->chatSenden("vor der Sitzung");
  EXPECT_TRUE(dienst->chat().empty());

  oeffnen();
  dienst->chatSenden(" \t Hallo, ich sehe es  \r\n");
  dienst->chatSenden("  \n\t ");
  EXPECT_EQ(empfangen(NachrichtenArt::chatText), std::optional<std::string>("Hallo, ich sehe es"));
  ASSERT_EQ(dienst->chat().size(), 1u);
  EXPECT_FALSE(dienst->chat()[0].vonHelfer);
  EXPECT_EQ(dienst->chat()[0].text, "Hallo, ich sehe es");

  // The helper's lines are listed as they came, blanks included, in the order of the calls.
  std::thread([&] {
    dienst->chatEmpfangen("  erste ");
    dienst->chatEmpfangen("");
  }).join();
  zeit.schleife().abarbeiten();
  const auto chat = dienst->chat();
  ASSERT_EQ(chat.size(), 3u);
  EXPECT_TRUE(chat[1].vonHelfer);
  EXPECT_EQ(chat[1].text, "  erste ");
  EXPECT_EQ(chat[2].text, "");
  EXPECT_NE(chat[0].id, chat[1].id);
  EXPECT_NE(chat[1].id, chat[2].id);

  sitzungBeenden();
  dienst->chatSenden("nach der Sitzung");
  EXPECT_EQ(dienst->chat().size(), 3u);
}

TEST_F(DienstSitzung, DisconnectingTellsTheHelperBeforeTheConnectionCloses) {
  dienst->trennen();  // no session: nothing to end, nothing breaks
  oeffnen();
  dienst->trennen();
  EXPECT_EQ(empfangen(NachrichtenArt::sitzungEnde), std::optional<std::string>(""));
  // Then the connection is gone: nothing more arrives, and the helper's next read ends at once.
  EXPECT_FALSE(helfer.v->lesen(5s));
  sitzungBeenden();
}

TEST_F(DienstSitzung, ChosenFilesGoToTheSessionThatRanWhenThePanelOpened) {
  dienst->dateiWaehlen();
  EXPECT_TRUE(rueckfrage.waehlen.empty());  // no session, no panel

  oeffnen();
  dienst->dateiWaehlen();
  ASSERT_EQ(rueckfrage.waehlen.size(), 1u);
  EXPECT_EQ(rueckfrage.waehlen[0].panel.knopf, "Senden");
  EXPECT_EQ(rueckfrage.waehlen[0].panel.art, PanelArt::oeffnen);
  EXPECT_TRUE(rueckfrage.waehlen[0].panel.mehrere);
  rueckfrage.waehle(0, {"/tmp/a.txt", "/tmp/b.pdf", "/tmp/c"});
  EXPECT_EQ(sitzungen.gesendet(0), (std::vector<std::string>{"/tmp/a.txt", "/tmp/b.pdf", "/tmp/c"}));

  // A panel left open across the end of its session sends nothing, not even to the next session.
  dienst->dateiWaehlen();
  ASSERT_EQ(rueckfrage.waehlen.size(), 2u);
  sitzungBeenden();
  helfer.v->schliessen();
  sitzungen.zuruecksetzen();
  oeffnen();
  rueckfrage.waehle(1, {"/tmp/spaet.txt"});
  EXPECT_TRUE(sitzungen.gesendet(0).empty());
}

TEST_F(DienstSitzung, ALocalCancelReachesTheRunningSessionInTheRowsDirection) {
  dienst->uebertragungAbbrechen(3, true);  // no session: nothing to cancel, nothing breaks
  oeffnen();
  dienst->uebertragungAbbrechen(3, true);
  dienst->uebertragungAbbrechen(4, false);
  EXPECT_EQ(sitzungen.abgebrochen(0), (std::vector<std::pair<int, bool>>{{3, true}, {4, false}}));
  // The file panel belongs to the window that asked for it.
  int fenster = 0;
  dienst->dateiWaehlen(&fenster);
  ASSERT_EQ(rueckfrage.waehlen.size(), 1u);
  EXPECT_EQ(rueckfrage.waehlen[0].panel.eltern, &fenster);
  sitzungBeenden();
}

TEST_F(DienstSitzung, TheMicrophoneSwitchFollowsWhatTheSessionReallyStarted) {
  dienst->mikroUmschalten();
  EXPECT_FALSE(dienst->mikroAn());

  oeffnen();
  dienst->mikroUmschalten();
  ASSERT_TRUE(laufenBis([&] { return dienst->mikroAn(); }));
  EXPECT_EQ(sitzungen.mikroAufrufe(0), std::vector<bool>{true});
  dienst->mikroUmschalten();
  EXPECT_FALSE(dienst->mikroAn());
  EXPECT_EQ(sitzungen.mikroAufrufe(0), (std::vector<bool>{true, false}));

  // A microphone that does not start leaves the switch off.
  sitzungen.mikroStartet = false;
  dienst->mikroUmschalten();
  ASSERT_TRUE(laufenBis([&] { return sitzungen.mikroAufrufe(0).size() == 3; }));
  Pool::gemeinsam().leeren();
  zeit.schleife().abarbeiten();
  EXPECT_FALSE(dienst->mikroAn());
}

TEST_F(DienstSitzung, AMicrophoneAnswerAfterItsSessionEndedLeavesTheSwitchOff) {
  oeffnen();
  std::promise<void> weiter;
  auto freigabe = weiter.get_future().share();
  std::atomic<bool> gefragt{false};
  sitzungen.beimMikro = [&gefragt, freigabe] {
    gefragt = true;
    freigabe.wait();
  };
  dienst->mikroUmschalten();
  ASSERT_TRUE(laufenBis([&] { return gefragt.load(); }));
  // The session ends while the microphone is still starting; its answer comes afterwards.
  sitzungBeenden();
  weiter.set_value();
  Pool::gemeinsam().leeren();
  zeit.schleife().abarbeiten();
  EXPECT_FALSE(dienst->mikroAn());
  sitzungen.beimMikro = nullptr;
}

TEST_F(DienstBedienen, TheTransferListKeepsRunningRowsAndTrimsTheRest) {
  const auto zeile = [](std::string id, std::string zustand) {
    Uebertragung u;
    u.id = std::move(id);
    u.zustand = std::move(zustand);
    return u;
  };
  const auto ids = [&] {
    std::vector<std::string> aus;
    for (const auto& u : dienst->uebertragungen()) aus.push_back(u.id + ":" + u.zustand);
    return aus;
  };
  const auto setzen = [&](std::vector<Uebertragung> liste) {
    dienst->uebertragungen.setzen(std::move(liste));
  };
  struct Fall {
    const char* name;
    std::vector<Uebertragung> vorher;
    Uebertragung neu;
    std::vector<std::string> nachher;
  };
  const std::vector<Fall> faelle = {
      {"six rows take a seventh",
       {zeile("aus-1", "fertig"), zeile("aus-2", "fehler"), zeile("ein-1", "laeuft"), zeile("ein-2", "abgebrochen"),
        zeile("ein-3", "fertig"), zeile("ein-4", "fertig")},
       zeile("aus-3", "laeuft"),
       {"aus-1:fertig", "aus-2:fehler", "ein-1:laeuft", "ein-2:abgebrochen", "ein-3:fertig", "ein-4:fertig",
        "aus-3:laeuft"}},
      {"seven rows keep only the running ones",
       {zeile("aus-1", "fertig"), zeile("aus-2", "laeuft"), zeile("ein-1", "fehler"), zeile("ein-2", "laeuft"),
        zeile("ein-3", "abgebrochen"), zeile("ein-4", "fertig"), zeile("ein-5", "fertig")},
       zeile("aus-3", "laeuft"),
       {"aus-2:laeuft", "ein-2:laeuft", "aus-3:laeuft"}},
      {"seven running rows grow to eight",
       {zeile("a1", "laeuft"), zeile("a2", "laeuft"), zeile("a3", "laeuft"), zeile("a4", "laeuft"),
        zeile("a5", "laeuft"), zeile("a6", "laeuft"), zeile("a7", "laeuft")},
       zeile("a8", "laeuft"),
       {"a1:laeuft", "a2:laeuft", "a3:laeuft", "a4:laeuft", "a5:laeuft", "a6:laeuft", "a7:laeuft", "a8:laeuft"}},
      {"a listed id is replaced at the end",
       {zeile("aus-1", "fertig"), zeile("ein-1", "laeuft")},
       zeile("aus-1", "laeuft"),
       {"ein-1:laeuft", "aus-1:laeuft"}},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    setzen(fall.vorher);
    std::thread([&] { dienst->uebertragung(fall.neu); }).join();
    zeit.schleife().abarbeiten();
    EXPECT_EQ(ids(), fall.nachher);
  }

  // Progress: bytes only when not negative, the state only when given, unknown ids ignored.
  setzen({zeile("aus-1", "laeuft"), zeile("ein-1", "laeuft")});
  std::thread([&] {
    dienst->fortschritt("aus-1", 500, std::nullopt);
    dienst->fortschritt("ein-1", -1, "abgebrochen");
    dienst->fortschritt("aus-9", 7, "fertig");
    dienst->fortschritt("aus-1", 900, "fertig");
  }).join();
  zeit.schleife().abarbeiten();
  const auto liste = dienst->uebertragungen();
  ASSERT_EQ(liste.size(), 2u);
  EXPECT_EQ(liste[0].fertig, 900);
  EXPECT_EQ(liste[0].zustand, "fertig");
  EXPECT_EQ(liste[1].fertig, 0);
  EXPECT_EQ(liste[1].zustand, "abgebrochen");
}

TEST_F(DienstBedienen, TheHelpersWindowCommandAndTalkingReachTheViews) {
  std::vector<SitzungsBesitzer::Hilfefenster> befehle;
  SitzungsBesitzer& besitzer = *dienst;
  besitzer.hilfefensterBefehl(SitzungsBesitzer::Hilfefenster::zeigen);  // no views yet: nothing happens
  dienst->hilfefenster = [&](SitzungsBesitzer::Hilfefenster b) { befehle.push_back(b); };
  besitzer.hilfefensterBefehl(SitzungsBesitzer::Hilfefenster::minimieren);
  besitzer.helferSprechen(true);
  EXPECT_EQ(befehle, std::vector<SitzungsBesitzer::Hilfefenster>{SitzungsBesitzer::Hilfefenster::minimieren});
  EXPECT_TRUE(dienst->helferSpricht());
}

// The help window's cards against this service with a real helper on loopback: what the user here
// does there reaches the helper.
class HilfeansichtAmDienst : public DienstSitzung {
 protected:
  HilfeansichtAmDienst() {
    auto eigenes = std::make_unique<TestAnsichtsfenster>();
    fenster = eigenes.get();
    ansicht = std::make_unique<Hilfeansicht>(*dienst, updates, std::move(eigenes));
    ansicht->zeigen();
    zeit.schleife().abarbeiten();
  }
  ~HilfeansichtAmDienst() override { ansicht.reset(); }

  // The button of the right column that fires this kind of action.
  std::optional<Knopf> knopf(AktionsArt art) const {
    for (const auto& karte : fenster->letztes().spalten[1]) {
      for (const auto& k : alleKnoepfe(karte.inhalt)) {
        if (k.aktion.art == art) return k;
      }
    }
    return std::nullopt;
  }
  static std::vector<Knopf> alleKnoepfe(const std::vector<Element>& elemente) {
    std::vector<Knopf> aus;
    for (const auto& e : elemente) {
      if (auto* k = std::get_if<Knopf>(&e.teil)) aus.push_back(*k);
      if (auto* s = std::get_if<Stapel>(&e.teil)) {
        const auto innen = alleKnoepfe(s->glieder);
        aus.insert(aus.end(), innen.begin(), innen.end());
      }
    }
    return aus;
  }

  Updates updates{test::ruhendeUpdates()};
  TestAnsichtsfenster* fenster = nullptr;
  std::unique_ptr<Hilfeansicht> ansicht;
};

TEST_F(HilfeansichtAmDienst, ARealPromptIsAnsweredThereAndReturnWaitsASecond) {
  dienst->festesPasswortSetzen("");
  dienst->anfrageAnzeigen = nullptr;
  dienst->hilfeFensterVorholen = [this] {
    ansicht->zeigen();
    return true;
  };
  auto zukunft = anmelden(dienst->passwort());
  ASSERT_TRUE(anfrageWartet());
  zeit.schleife().abarbeiten();
  ASSERT_TRUE(knopf(AktionsArt::anfrageErlauben));
  EXPECT_EQ(knopf(AktionsArt::anfrageErlauben)->taste, Tastenrolle::keine);
  zeit.vorstellen(Hauptansicht::anfrageTasteNach);
  EXPECT_EQ(knopf(AktionsArt::anfrageErlauben)->taste, Tastenrolle::eingabe);
  fenster->klicken(knopf(AktionsArt::anfrageErlauben)->aktion);
  EXPECT_FALSE(dienst->anfrage().has_value());
  auto e = ergebnis(zukunft);
  EXPECT_FALSE(e.fehler) << e.fehler.value_or("");
  ASSERT_TRUE(sitzungen.warteAufLaufend(1));
  sitzungBeenden();
}

TEST_F(HilfeansichtAmDienst, TheSessionCardChatsAndDisconnects) {
  oeffnen();
  zeit.schleife().abarbeiten();
  ASSERT_TRUE(knopf(AktionsArt::trennen));
  fenster->klicken({AktionsArt::nachrichtAendern, "  Hallo Helfer \n"});
  fenster->klicken({AktionsArt::nachrichtSenden, {}});
  EXPECT_EQ(empfangen(NachrichtenArt::chatText), std::optional<std::string>("Hallo Helfer"));
  zeit.schleife().abarbeiten();
  ASSERT_EQ(dienst->chat().size(), 1u);
  fenster->klicken(knopf(AktionsArt::trennen)->aktion);
  EXPECT_EQ(empfangen(NachrichtenArt::sitzungEnde), std::optional<std::string>(""));
  EXPECT_FALSE(helfer.v->lesen(5s));
  sitzungBeenden();
  zeit.schleife().abarbeiten();
  EXPECT_FALSE(knopf(AktionsArt::trennen));  // the session card went with the session
}

}  // namespace
}  // namespace vyn
