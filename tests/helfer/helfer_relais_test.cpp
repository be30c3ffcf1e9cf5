// The helper's relay requests against a relay the test plays frame by frame, on the test clock where a
// time limit matters: what "zu" and "online" send, how their answers are read, and the code words of a
// relayed connect that fails before the login.
#include "helfer/helfer_relais.h"

#include <gtest/gtest.h>

#include <future>

#include "plattform/test/test_hauptschleife.h"
#include "skript_relais.h"
#include "wecker.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using test::Gegenstelle;

constexpr const char* adresse = "relais.example:47999";

class HelferRelais : public ::testing::Test {
 protected:
  void SetUp() override { alt_ = Netzzugang::einsetzen(relais); }
  void TearDown() override { Netzzugang::einsetzen(alt_); }

  // The relay's end of the request's channel, past its opening bytes, and the request.
  std::pair<std::unique_ptr<Gegenstelle>, json> anfrage() {
    auto g = relais->annehmen();
    if (!g) {
      ADD_FAILURE() << "no channel";
      return {};
    }
    EXPECT_TRUE(g->gruss());
    auto rahmen = g->rahmen();
    EXPECT_TRUE(rahmen);
    return {std::move(g), rahmen.value_or(json())};
  }

  // Runs `aufruf` on a worker while the test answers the request with `antwort` (bytes as they go on
  // the wire; none: silence until the time limit passes on the test clock).
  template <class Aufruf>
  auto beantworten(Aufruf aufruf, const std::optional<std::string>& antwort, Uhr::Dauer frist, json* gesendet = nullptr) {
    auto ergebnis = std::async(std::launch::async, aufruf);
    auto [g, rahmen] = anfrage();
    if (gesendet) *gesendet = rahmen;
    if (g) {
      if (antwort) {
        EXPECT_TRUE(g->roh(*antwort));
      } else {
        EXPECT_TRUE(test::warteAufWecker(zeit.uhr(), 1));
        zeit.uhr().vorstellen(frist);
      }
    }
    letzte = std::move(g);
    return ergebnis.get();
  }

  // Runs a call that must not wait for the relay; one that does anyway fails the test instead of
  // hanging on the test clock.
  template <class Aufruf>
  auto ohneWarten(Aufruf aufruf) {
    auto ergebnis = std::async(std::launch::async, aufruf);
    if (ergebnis.wait_for(5s) != std::future_status::ready) {
      ADD_FAILURE() << "the call waits for the relay";
      while (ergebnis.wait_for(10ms) != std::future_status::ready) zeit.uhr().vorstellen(60s);
    }
    return ergebnis.get();
  }

  // Whether the last request's channel was closed by the code under test.
  bool geschlossen() { return letzte && letzte->endet(); }

  TestZeit zeit;
  std::shared_ptr<test::SkriptRelais> relais = std::make_shared<test::SkriptRelais>();
  std::unique_ptr<Gegenstelle> letzte;

 private:
  std::shared_ptr<Netzzugang> alt_;
};

TEST_F(HelferRelais, ZuSendsTheIdAndKeepsThePeersFirstBytes) {
  json gesendet;
  auto zugang = beantworten([] { return Helfer::zu(adresse, "123456789"); },
                            test::rahmenBytes({{"ok", true}}) + "erste Bytes", Helfer::zuFrist, &gesendet);
  EXPECT_EQ(gesendet, (json{{"t", "zu"}, {"id", "123456789"}}));
  ASSERT_TRUE(zugang.kanal);
  EXPECT_FALSE(zugang.grund);
  EXPECT_EQ(alsText(zugang.kanal->lesen(11, 1s).value_or(Bytes{})), "erste Bytes");
  EXPECT_EQ(relais->versuche().front().host, "relais.example");
  EXPECT_EQ(relais->versuche().front().port, 47999);
}

TEST_F(HelferRelais, ZuRefusals) {
  struct Fall {
    const char* name;
    std::optional<std::string> antwort;
    std::string grund;
  };
  const Fall faelle[] = {
      {"offline", test::rahmenBytes({{"ok", false}, {"grund", "offline"}}), "offline"},
      {"andererGrund", test::rahmenBytes({{"ok", false}, {"grund", "wartung"}}), "wartung"},
      {"ohneGrund", test::rahmenBytes({{"ok", false}}), "server"},
      {"grundKeinText", test::rahmenBytes({{"ok", false}, {"grund", 3}}), "server"},
      {"okAlsZahl", test::rahmenBytes({{"ok", 1}}), "server"},
      {"falscheLaenge", test::laengenfeld(0), "server"},
      {"keineAntwort", std::nullopt, "server"},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    auto zugang = beantworten([] { return Helfer::zu(adresse, "123456789"); }, fall.antwort, Helfer::zuFrist);
    EXPECT_FALSE(zugang.kanal);
    EXPECT_EQ(zugang.grund, fall.grund);
    EXPECT_TRUE(geschlossen());
  }
  relais->erreichbarSetzen(false);
  EXPECT_EQ(Helfer::zu(adresse, "123456789").grund, "server");
}

TEST_F(HelferRelais, RelayedConnectFailuresBeforeTheLogin) {
  struct Fall {
    const char* name;
    std::optional<std::string> antwort;
    std::string fehler;
  };
  const Fall faelle[] = {
      {"offline", test::rahmenBytes({{"ok", false}, {"grund", "offline"}}), "offline"},
      {"keineAntwort", test::rahmenBytes({{"ok", false}, {"grund", "keineAntwort"}}), "keineAntwort"},
      {"voll", test::rahmenBytes({{"ok", false}, {"grund", "voll"}}), "voll"},
      {"andererGrund", test::rahmenBytes({{"ok", false}, {"grund", "wartung"}}), "server"},
      {"ohneGrund", test::rahmenBytes({{"ok", false}}), "server"},
      {"stumm", std::nullopt, "server"},
  };
  const auto pruefen = [](const HelferErgebnis& e, const std::string& fehler) {
    EXPECT_FALSE(e.v);
    EXPECT_EQ(e.fehler, fehler);
    EXPECT_EQ(e.id, "123456789");
    EXPECT_EQ(e.adresse, "Internet");
    EXPECT_EQ(e.typ, "windows");
    EXPECT_TRUE(e.name.empty());
    EXPECT_TRUE(e.benutzer.empty());
    EXPECT_TRUE(e.monitore.empty());
  };
  const auto verbinden = [] {
    return Helfer::ueberServer(adresse, "123456789", "geheim", "Anna", "987654321", "hell");
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    pruefen(beantworten(verbinden, fall.antwort, Helfer::zuFrist), fall.fehler);
  }
  SCOPED_TRACE("unerreichbar");
  relais->erreichbarSetzen(false);
  pruefen(verbinden(), "server");
}

TEST_F(HelferRelais, OnlineAsksOnlyDistinctNineDigitIds) {
  json gesendet;
  const std::vector<std::string> ids = {"123456789", "123456789", "12345", "abcdefghi", "12345678 ", "1234567890",
                                        // nine Arabic-Indic digits: numeric, but no ASCII digits
                                        "\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4\xd9\xa5\xd9\xa6\xd9\xa7\xd9\xa8\xd9\xa9"};
  auto antwort = beantworten([&] { return Helfer::online(adresse, ids); },
                             test::rahmenBytes({{"ok", true}, {"online", {"123456789"}}}), Helfer::onlineFrist,
                             &gesendet);
  EXPECT_EQ(gesendet, (json{{"t", "online"}, {"ids", {"123456789"}}}));
  EXPECT_EQ(antwort, (std::set<std::string>{"123456789"}));
  EXPECT_TRUE(geschlossen());

  // Nothing valid: an empty set and no channel.
  EXPECT_EQ(ohneWarten([] { return Helfer::online(adresse, {"12345", "abcdefghi", ""}); }), std::set<std::string>{});
  EXPECT_EQ(ohneWarten([] { return Helfer::online(adresse, {}); }), std::set<std::string>{});
  EXPECT_EQ(relais->versuche().size(), 1u);
}

TEST_F(HelferRelais, OnlineAsksAtMostTheFirst500) {
  std::vector<std::string> ids;
  for (int i = 0; i < 600; ++i) ids.push_back(std::to_string(100'000'000 + i));
  ids.insert(ids.begin() + 1, ids.front());  // a repeat does not take a place
  json gesendet;
  beantworten([&] { return Helfer::online(adresse, ids); }, test::rahmenBytes({{"ok", true}}), Helfer::onlineFrist,
              &gesendet);
  const auto liste = gesendet.value("ids", json::array());
  ASSERT_EQ(liste.size(), 500u);
  EXPECT_EQ(liste.front(), "100000000");
  EXPECT_EQ(liste.back(), "100000499");
}

TEST_F(HelferRelais, OnlineAnswers) {
  struct Fall {
    const char* name;
    std::optional<std::string> antwort;
    std::optional<std::set<std::string>> erwartet;
  };
  const Fall faelle[] = {
      {"teilmenge", test::rahmenBytes({{"ok", true}, {"online", {"111111111", 5, nullptr, "333333333"}}}),
       std::set<std::string>{"111111111", "333333333"}},
      {"okOhneOnline", test::rahmenBytes({{"ok", true}}), std::set<std::string>{}},
      {"onlineKeineListe", test::rahmenBytes({{"ok", true}, {"online", "111111111"}}), std::set<std::string>{}},
      {"okFalsch", test::rahmenBytes({{"ok", false}, {"online", {"111111111"}}}), std::nullopt},
      {"okAlsText", test::rahmenBytes({{"ok", "true"}, {"online", {"111111111"}}}), std::nullopt},
      {"falscheLaenge", test::laengenfeld(20'000), std::nullopt},
      {"keineAntwort", std::nullopt, std::nullopt},
  };
  const std::vector<std::string> ids = {"111111111", "222222222", "333333333"};
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    EXPECT_EQ(beantworten([&] { return Helfer::online(adresse, ids); }, fall.antwort, Helfer::onlineFrist),
              fall.erwartet);
    EXPECT_TRUE(geschlossen());
  }
  relais->erreichbarSetzen(false);
  EXPECT_EQ(Helfer::online(adresse, ids), std::nullopt);
}

TEST(HelferSuche, FindsTheResponderItIsPointedAt) {
  auto antworter = Heimnetz::Antworter::starten(
      [](std::string_view datagramm) -> std::optional<std::string> {
        if (!Heimnetz::istSucheNach(datagramm, "123456789")) return std::nullopt;
        return Heimnetz::antwortText("123456789", "Werkstatt");
      },
      0);
  ASSERT_TRUE(antworter);
  const std::uint32_t loopback = 0x7F000001;
  const auto fund = Helfer::suchen("123456789", 3000, std::vector<std::uint32_t>{loopback}, antworter->port());
  ASSERT_TRUE(fund);
  EXPECT_EQ(fund->adresse, "127.0.0.1");
  EXPECT_EQ(fund->name, "Werkstatt");
  EXPECT_EQ(fund->typ, "mac");
}

}  // namespace
}  // namespace vyn
