// The main page's "verbinden" through the connect flow to the viewer window and back, without a display:
// the host is the real service on loopback, both windows are test views.
#include "fenster/helferverbindung.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "basis/rechner.h"
#include "dienst/sitzungen.h"
#include "hauptfenster_hilfe.h"
#include "fenster/sitzungsfenster.h"
#include "plattform/test/test_zwischenablage.h"
#include "sitzungsattrappe.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

class HelferverbindungTest : public test::HauptfensterUmgebung {
 protected:
  // The events a view got, as {"e", "d"}.
  static std::vector<json> ereignisseVon(const TestWebAnsicht& v) {
    std::vector<json> liste;
    const std::string anfang = "window.__vynEmpfang && window.__vynEmpfang(";
    for (const auto& skript : v.skripte) {
      if (skript.rfind(anfang, 0) != 0) continue;
      liste.push_back(json::parse(json::parse(skript.substr(anfang.size(), skript.size() - anfang.size() - 1))
                                      .get<std::string>()));
    }
    return liste;
  }

  // Posts "verbinden" on the main page and waits for its answer; the clock moves on meanwhile (the
  // login's waits run on it).
  json verbinden(TestWebAnsicht& haupt, const json& p) {
    const int marke = ++marke_;
    haupt.posten(json{{"m", "verbinden"}, {"p", p}, {"r", marke}}.dump());
    std::optional<json> antwort;
    laufenBis([&] {
      zeit.vorstellen(10ms);
      for (const auto& e : ereignisseVon(haupt))
        if (e["e"] == "antwort" && e["d"]["r"] == marke) antwort = e["d"]["d"];
      return antwort.has_value();
    });
    return antwort.value_or(json());
  }

  test::Eingesetzt<Sitzungen> sitzungen{std::make_shared<test::Sitzungsattrappe>()};
  test::Eingesetzt<Zwischenablage> ablage{std::make_shared<TestZwischenablage>()};
  int marke_ = 100;
};

TEST_F(HelferverbindungTest, ASuccessOpensTheViewerWhoseEndRefreshesTheMainPage) {
  vorgaben->setzen("server", "127.0.0.1:1");
  dienst->starten();
  dienst->festesPasswortSetzen("sonne42");
  Verbindungsaufbau::Wege wege;
  wege.port = dienst->lanPort();
  wege.suchZiele = std::vector<std::uint32_t>{};
  Helferverbindung::einrichten(*fenster, ansichten, *daten, *dienst, wege);
  auto& haupt = seite();

  // A refusal answers the page and opens nothing.
  EXPECT_EQ(verbinden(haupt, {{"ziel", "12345678"}, {"passwort", "x"}}), (json{{"ok", false}, {"fehler", "ungueltig"}}));
  EXPECT_EQ(WebFenster::alle().size(), 1u);

  const auto antwort = verbinden(haupt, {{"ziel", "127.0.0.1"}, {"passwort", "sonne42"}, {"merken", false}});
  ASSERT_EQ(antwort.value("ok", false), true) << antwort;
  // The page heard each step before its answer: the address tried, then the wait for the other side.
  std::vector<json> schritte;
  for (const auto& e : ereignisseVon(haupt)) {
    if (e["e"] == "verbindenStand") schritte.push_back(e["d"]);
    if (e["e"] == "antwort" && e["d"]["d"] == antwort) break;
  }
  EXPECT_EQ(schritte, (std::vector<json>{
                          {{"ziel", "127.0.0.1"}, {"weg", "adresse"}, {"stand", "versuche"}, {"adresse", "127.0.0.1"}},
                          {{"ziel", "127.0.0.1"}, {"weg", "anmeldung"}, {"stand", "warten"}}}));
  ASSERT_EQ(antwort["favoriten"].size(), 1u);
  EXPECT_EQ(antwort["favoriten"][0]["id"], dienst->id());
  EXPECT_FALSE(antwort["favoriten"][0].contains("pw"));
  ASSERT_EQ(WebFenster::alle().size(), 2u);
  auto& betrachter = ansichten->letzte();
  EXPECT_NE(&betrachter, &haupt);
  EXPECT_EQ(betrachter.aufbau.titel, std::string(Sitzungsfenster::titelAnfang) + Rechner::name());
  EXPECT_TRUE(betrachter.istSichtbar);
  ASSERT_FALSE(betrachter.aufbau.skripteEnde.empty());
  EXPECT_NE(betrachter.aufbau.skripteEnde.back().find("classList.add('mac')"), std::string::npos);
  ASSERT_TRUE(laufenBis([&] { return dienst->sitzung() != nullptr; }));

  const auto favoritenEreignisse = [&] {
    const auto alle = ereignisseVon(haupt);
    return std::count_if(alle.begin(), alle.end(), [](const json& e) { return e["e"] == "favoriten"; });
  };
  const auto vorher = favoritenEreignisse();
  betrachter.posten(R"({"m":"zu"})");
  zeit.schleife().abarbeiten();
  EXPECT_EQ(WebFenster::alle().size(), 1u);
  EXPECT_EQ(favoritenEreignisse(), vorher + 1);
  // The host sees the end and its session finishes; the online check that the end started gives up
  // on the unreachable relay.
  EXPECT_TRUE(laufenBis([&] {
    zeit.vorstellen(100ms);
    return dienst->sitzung() == nullptr;
  }));
  for (int i = 0; i < 20; ++i) {
    zeit.vorstellen(1s);
    std::this_thread::sleep_for(5ms);
  }
}

}  // namespace
}  // namespace vyn
