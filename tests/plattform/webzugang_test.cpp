// The HTTPS client against a scripted HTTPS server on loopback, reached under real host names through
// the connect-to table, and the address parser it is fed by.
#include <gtest/gtest.h>

#include "https_testserver.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/webadresse.h"
#include "plattform/webzugang.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using test::HttpAntwort;

TEST(Webadresse, ReadsThePartsThatAreFetched) {
  struct Fall {
    const char* text;
    std::optional<Webadresse> erwartet;
  };
  const Fall faelle[] = {
      {"https://vynwerk.de/a/b?x=1#frag", Webadresse{"https", "vynwerk.de", std::nullopt, "/a/b", "x=1"}},
      {"HTTPS://vynwerk.de", Webadresse{"HTTPS", "vynwerk.de", std::nullopt, "/", std::nullopt}},
      {"https://nutzer@evil.example:8443/x", Webadresse{"https", "evil.example", 8443, "/x", std::nullopt}},
      {"https://vynwerk.de/a%20b", Webadresse{"https", "vynwerk.de", std::nullopt, "/a%20b", std::nullopt}},
      {"https://[::1]:8443/", Webadresse{"https", "::1", 8443, "/", std::nullopt}},
      {"https:vynwerk.de", std::nullopt},
      {"vynwerk.de/x", std::nullopt},
      {"https://vynwerk.de:99999/", std::nullopt},
      {"", std::nullopt},
      // Hosts that only their escapes make what they are: written again, the address would name
      // another host (or an address with user information, or none).
      {"https://vynwerk.de%2Fb/", std::nullopt},
      {"https://evil.example%40vynwerk.de/", std::nullopt},
      {"https://vynwerk.de%3A8443/", std::nullopt},
      {"https://vyn%77erk.de/", Webadresse{"https", "vynwerk.de", std::nullopt, "/", std::nullopt}},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(Webadresse::lesen(fall.text), fall.erwartet) << fall.text;
  }
  EXPECT_EQ(Webadresse::lesen(std::string_view("https://vynwerk.de/\0x", 21)), std::nullopt);
  EXPECT_EQ(Webadresse::lesen("https://[::1]:8443/")->text(), "https://[::1]:8443/");
  EXPECT_EQ(Webadresse::lesen("https://nutzer@vynwerk.de/a?b")->text(), "https://vynwerk.de/a?b");
}

TEST(Webadresse, ResolvesRedirectTargetsAgainstTheirBase) {
  const auto basis = *Webadresse::lesen("https://vynwerk.de/a/b?x");
  EXPECT_EQ(Webadresse::aufloesen(basis, "/c")->text(), "https://vynwerk.de/c");
  EXPECT_EQ(Webadresse::aufloesen(basis, "c?y")->text(), "https://vynwerk.de/a/c?y");
  EXPECT_EQ(Webadresse::aufloesen(basis, "//www.vynwerk.de/d")->text(), "https://www.vynwerk.de/d");
  EXPECT_EQ(Webadresse::aufloesen(basis, "http://evil.example/")->schema, "http");
  EXPECT_EQ(Webadresse::aufloesen(basis, ""), std::nullopt);
  EXPECT_EQ(Webadresse::aufloesen(basis, "//vynwerk.de%2F.evil.example/"), std::nullopt);
}

class WebzugangTest : public ::testing::Test {
 protected:
  WebAnfrage anfrage(const std::string& pfad) {
    WebAnfrage a;
    a.adresse = *Webadresse::lesen("https://vynwerk.de" + pfad);
    a.zusatzCA = ca_.pemDatei();
    a.leerlauf = 5s;
    return a;
  }
  GesammelteAntwort holen(const WebAnfrage& a) { return zugang_->anfrage(a); }

  test::TestCA ca_;
  std::function<HttpAntwort(const test::HttpAnfrage&)> skript_ = [](const test::HttpAnfrage&) {
    return HttpAntwort::text(200, "hallo");
  };
  test::HttpsTestServer server_{ca_, {"vynwerk.de", "www.vynwerk.de"},
                                [this](const test::HttpAnfrage& a) { return skript_(a); }};
  std::shared_ptr<Webzugang> zugang_ = curlWebzugang(server_.verbindenZu());
};

TEST_F(WebzugangTest, SendsOnlyTheGivenHeadersAndTheBody) {
  auto a = anfrage("/pfad?x=1");
  a.methode = "POST";
  a.kopfzeilen = {"Content-Type: application/json", "User-Agent: Test/1"};
  a.koerper = std::string(5000, 'k');
  const auto antwort = holen(a);
  EXPECT_EQ(antwort.ergebnis.fehler, WebFehler::keiner);
  EXPECT_EQ(antwort.ergebnis.kopf.status, 200);
  EXPECT_EQ(antwort.ergebnis.kopf.laenge, std::optional<std::uint64_t>(5));
  EXPECT_EQ(antwort.koerper, "hallo");
  const auto anfragen = server_.anfragen();
  ASSERT_EQ(anfragen.size(), 1u);
  EXPECT_EQ(anfragen[0].methode, "POST");
  EXPECT_EQ(anfragen[0].ziel, "/pfad?x=1");
  EXPECT_EQ(anfragen[0].koerper, std::string(5000, 'k'));
  EXPECT_EQ(anfragen[0].kopfWert("Host"), "vynwerk.de");
  EXPECT_EQ(anfragen[0].kopfWert("User-Agent"), "Test/1");
  EXPECT_EQ(anfragen[0].kopfWert("Accept"), std::nullopt);
  EXPECT_EQ(anfragen[0].kopfWert("Expect"), std::nullopt);

  auto ohne = anfrage("/");
  ohne.methode = "DELETE";
  EXPECT_EQ(holen(ohne).ergebnis.fehler, WebFehler::keiner);
  EXPECT_EQ(server_.anfragen()[1].methode, "DELETE");
  EXPECT_EQ(server_.anfragen()[1].kopfWert("Content-Type"), std::nullopt);
}

TEST_F(WebzugangTest, RedirectsAreReportedNotFollowed) {
  skript_ = [](const test::HttpAnfrage&) { return HttpAntwort::umleitung("https://evil.example/x"); };
  const auto antwort = holen(anfrage("/"));
  EXPECT_EQ(antwort.ergebnis.fehler, WebFehler::keiner);
  EXPECT_EQ(antwort.ergebnis.kopf.status, 302);
  EXPECT_EQ(antwort.ergebnis.kopf.weiter, "https://evil.example/x");
  EXPECT_EQ(server_.verbindungen(), 1);
}

TEST_F(WebzugangTest, BodiesPastTheCapFailWhetherAnnouncedOrNot) {
  for (const auto laenge : {HttpAntwort::Laenge::echt, HttpAntwort::Laenge::keine}) {
    skript_ = [laenge](const test::HttpAnfrage&) {
      auto a = HttpAntwort::text(200, std::string(100'001, 'x'));
      a.laenge = laenge;
      return a;
    };
    auto a = anfrage("/");
    a.hoechstens = 100'000;
    const auto antwort = holen(a);
    EXPECT_EQ(antwort.ergebnis.fehler, WebFehler::zuGross);
    EXPECT_TRUE(antwort.koerper.empty());
    a.hoechstens = 100'001;
    EXPECT_EQ(holen(a).koerper.size(), 100'001u);
  }
}

TEST_F(WebzugangTest, TimeLimitsEndStalledAndSlowAnswers) {
  skript_ = [](const test::HttpAnfrage&) {
    auto a = HttpAntwort::text(200, std::string(1000, 'x'));
    a.stockenNach = 10;
    return a;
  };
  auto a = anfrage("/");
  a.leerlauf = 1s;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(holen(a).ergebnis.fehler, WebFehler::zeit);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);  // a stall must not hold the caller for good

  skript_ = [](const test::HttpAnfrage&) {
    auto a = HttpAntwort::text(200, "spaet");
    a.verzoegerung = 3s;
    return a;
  };
  a.leerlauf = 10s;
  a.gesamt = 1s;
  EXPECT_EQ(holen(a).ergebnis.fehler, WebFehler::zeit);
}

TEST_F(WebzugangTest, BrokenStreamsRefusedPortsAndUntrustedServersAreConnectionFailures) {
  skript_ = [](const test::HttpAnfrage&) {
    auto a = HttpAntwort::text(200, std::string(1000, 'x'));
    a.abbrechenNach = 100;
    return a;
  };
  EXPECT_EQ(holen(anfrage("/")).ergebnis.fehler, WebFehler::verbindung);

  auto ohneCA = anfrage("/");
  ohneCA.zusatzCA.reset();
  const auto fremd = holen(ohneCA);
  EXPECT_EQ(fremd.ergebnis.fehler, WebFehler::verbindung);
  EXPECT_FALSE(fremd.ergebnis.beschreibung.empty());

  // A name the certificate does not carry fails its check, even on the right server.
  auto andererName = curlWebzugang({"andere.example:443:127.0.0.1:" + std::to_string(server_.port())});
  auto a = anfrage("/");
  a.adresse.host = "andere.example";
  EXPECT_EQ(andererName->anfrage(a).ergebnis.fehler, WebFehler::verbindung);

  auto nirgends = curlWebzugang({"vynwerk.de:443:127.0.0.1:1"});
  const auto abgewiesen = nirgends->anfrage(anfrage("/"));
  EXPECT_EQ(abgewiesen.ergebnis.fehler, WebFehler::verbindung);
  EXPECT_EQ(abgewiesen.ergebnis.kopf.status, 0);
}

TEST_F(WebzugangTest, OnlyHttpsIsFetchedAndCallbacksCanStop) {
  auto a = anfrage("/");
  a.adresse.schema = "http";
  EXPECT_EQ(holen(a).ergebnis.fehler, WebFehler::adresse);
  a.adresse.schema = "HTTPS";
  EXPECT_EQ(holen(a).ergebnis.fehler, WebFehler::adresse);
  EXPECT_EQ(server_.verbindungen(), 0);

  int stuecke = 0;
  skript_ = [](const test::HttpAnfrage&) { return HttpAntwort::text(200, std::string(1 << 20, 'x')); };
  auto gross = anfrage("/");
  gross.hoechstens = 2 << 20;
  const auto ergebnis = zugang_->senden(gross, [](const WebKopf&) { return true; },
                                        [&stuecke](std::span<const std::uint8_t>) { return ++stuecke < 2; });
  EXPECT_EQ(ergebnis.fehler, WebFehler::abgebrochen);
  EXPECT_EQ(stuecke, 2);
}

}  // namespace
}  // namespace vyn
