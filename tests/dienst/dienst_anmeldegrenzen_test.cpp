// The host's door as a stranger meets it before any login: a raw client on loopback TCP that announces
// frames as large as it likes, opens more connections than anyone needs, or never finishes its login.
// The host closes what a login cannot need at once, turns away what is beyond its bound of pending
// logins, and drops a login that is not done in time; all of it without a password.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "basis/base64.h"
#include "basis/handschlag.h"
#include "basis/json.h"
#include "basis/loslassen.h"
#include "basis/netz.h"
#include "basis/schluesseltausch.h"
#include "basis/siegel.h"
#include "dienst_hilfe.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using Art = NachrichtenArt;

constexpr std::size_t anmeldeGrenze = Handschlag::anmeldeGrenze;
constexpr std::uint32_t sechzigMiB = 60u << 20;

void le32Anhaengen(Bytes& ziel, std::uint32_t wert) {
  for (int i = 0; i < 4; ++i) ziel.push_back(static_cast<std::uint8_t>(wert >> (8 * i)));
}

Bytes klarKopf(Art art, std::uint32_t laenge) {
  Bytes kopf{static_cast<std::uint8_t>(art)};
  le32Anhaengen(kopf, laenge);
  return kopf;
}

// A client that speaks raw bytes and waits in real time (the host runs on the test clock), so a host
// that keeps a connection it should have closed shows as a failed wait, not a hang.
class Fremder final {
 public:
  explicit Fremder(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons(port);
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    verbunden_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) == 0;
  }
  ~Fremder() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fremder(const Fremder&) = delete;
  Fremder& operator=(const Fremder&) = delete;

  bool verbunden() const { return verbunden_; }

  // False once the host has closed (a write into a closed connection may fail; that is expected).
  bool schreiben(BytesSicht daten) {
    std::size_t da = 0;
    while (da < daten.size()) {
      const auto n = ::send(fd_, daten.data() + da, daten.size() - da, MSG_NOSIGNAL);
      if (n <= 0) return false;
      da += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Exactly `anzahl` bytes; nothing when the connection ends first or 10 s pass.
  std::optional<Bytes> lesen(std::size_t anzahl) {
    Bytes daten(anzahl);
    std::size_t da = 0;
    while (da < anzahl) {
      if (!bereit()) return std::nullopt;
      const auto n = ::recv(fd_, daten.data() + da, anzahl - da, 0);
      if (n <= 0) return std::nullopt;
      da += static_cast<std::size_t>(n);
    }
    return daten;
  }

  // The greeting's payload (challenge, then JSON); nothing when none came.
  std::optional<Bytes> gruss() {
    const auto kopf = lesen(5);
    if (!kopf || (*kopf)[0] != static_cast<std::uint8_t>(Art::begruessung)) return std::nullopt;
    return lesen(Netz::le32(*kopf, 1));
  }

  // Whether the host closes the connection within 10 s; what it still sends on the way is dropped.
  bool wirdGeschlossen() {
    std::uint8_t puffer[4096];
    for (;;) {
      if (!bereit()) return false;
      const auto n = ::recv(fd_, puffer, sizeof puffer, 0);
      if (n <= 0) return true;
    }
  }

 private:
  bool bereit() {
    pollfd eintrag{fd_, POLLIN, 0};
    return ::poll(&eintrag, 1, 10'000) == 1;
  }

  int fd_;
  bool verbunden_ = false;
};

class Anmeldegrenzen : public test::DienstUmgebung {
 protected:
  Anmeldegrenzen() {
    Dienst::Testwerte werte;
    werte.mitRelais = false;
    machen(werte).starten();
  }
  ~Anmeldegrenzen() override {
    // Refusals close 0.3 s later on the clock: it keeps moving until every connection thread is gone.
    const std::vector<std::string> namen = {"vyn.heimnetz", "vyn.senden", "vyn.lesen"};
    EXPECT_TRUE(test::bisFrei([&] { return !test::fadenDa(namen); }, [&] { zeit.vorstellen(1s); }))
        << "still running: " << ::testing::PrintToString(test::fadenMit(namen));
  }

  std::size_t zeilen(const std::string& anfang) {
    const auto log = protokoll();
    std::size_t anzahl = 0;
    for (auto stelle = log.find(anfang); stelle != std::string::npos; stelle = log.find(anfang, stelle + 1)) ++anzahl;
    return anzahl;
  }
};

// What the stranger sends after the greeting. Only the first of the sealed frame's bytes are real when
// its length is beyond the bound: the host must not wait for the rest.
struct Laengenfall {
  const char* was;
  bool versiegelt;
  Art art;
  std::uint32_t angekuendigt;  // the payload length the frame announces
  std::size_t gesendet;        // how many payload bytes follow it
  // The refusal word when the frame is read in full; none: closed without an answer.
  const char* grund;
};

const Laengenfall laengen[] = {
    {"plain login at the bound", false, Art::anmeldeNachweis, anmeldeGrenze, anmeldeGrenze, "passwort"},
    {"plain login one byte above", false, Art::anmeldeNachweis, anmeldeGrenze + 1, 1000, nullptr},
    {"plain login announcing 60 MiB", false, Art::anmeldeNachweis, sechzigMiB, 64 << 10, nullptr},
    {"key announcing 60 MiB", false, Art::helferSchluessel, sechzigMiB, 64 << 10, nullptr},
    {"sealed login at the bound", true, Art::anmeldeNachweis, anmeldeGrenze, anmeldeGrenze, "passwort"},
    {"sealed login one byte above", true, Art::anmeldeNachweis, anmeldeGrenze + 1, 1000, nullptr},
    {"sealed login announcing 60 MiB", true, Art::anmeldeNachweis, sechzigMiB, 64 << 10, nullptr},
};

TEST_F(Anmeldegrenzen, FramesLargerThanALoginCloseTheConnectionAtOnce) {
  for (const auto& fall : laengen) {
    SCOPED_TRACE(fall.was);
    Fremder fremder(dienst->lanPort());
    ASSERT_TRUE(fremder.verbunden());
    const auto gruss = fremder.gruss();
    ASSERT_TRUE(gruss);
    // Junk for a login: read in full it is no JSON, so it ends with a wrong password.
    const Bytes inhalt(fall.gesendet, 'x');
    std::optional<Schluesselpaar> paar;
    if (fall.versiegelt) {
      const Schluesseltausch tausch;
      const auto eigener = tausch.oeffentlich();
      const BytesSicht zufall = BytesSicht(*gruss).first(Handschlag::zufallLaenge);
      const auto json = Json::objekt(alsText(BytesSicht(*gruss).subspan(Handschlag::zufallLaenge)));
      const auto host = Base64::dekodieren(Json::zeichen(json, "schluessel").oder("")).value_or(Bytes{});
      paar = tausch.ableiten(host, zufall, host, eigener);
      ASSERT_TRUE(paar);
      auto schluessel = klarKopf(Art::helferSchluessel, static_cast<std::uint32_t>(eigener.size()));
      schluessel.insert(schluessel.end(), eigener.begin(), eigener.end());
      ASSERT_TRUE(fremder.schreiben(schluessel));
      Bytes rahmen;
      le32Anhaengen(rahmen, fall.angekuendigt + 1 + static_cast<std::uint32_t>(Siegel::tagLaenge));
      if (fall.gesendet == fall.angekuendigt) {
        const auto typ = static_cast<std::uint8_t>(fall.art);
        rahmen.resize(4 + 1 + inhalt.size() + Siegel::tagLaenge);
        Siegel siegel(paar->helferZuHost);
        ASSERT_TRUE(siegel.versiegeln(Siegel::nonce(0), {BytesSicht(&typ, 1), inhalt}, std::span(rahmen).subspan(4)));
      } else {
        rahmen.insert(rahmen.end(), inhalt.begin(), inhalt.end());
      }
      static_cast<void>(fremder.schreiben(rahmen));
    } else {
      auto rahmen = klarKopf(fall.art, fall.angekuendigt);
      rahmen.insert(rahmen.end(), inhalt.begin(), inhalt.end());
      static_cast<void>(fremder.schreiben(rahmen));
    }

    if (!fall.grund) {
      EXPECT_TRUE(fremder.wirdGeschlossen());
      continue;
    }
    std::optional<Bytes> antwort;
    if (fall.versiegelt) {
      const auto laenge = fremder.lesen(4);
      ASSERT_TRUE(laenge);
      antwort = fremder.lesen(Netz::le32(*laenge, 0));
      ASSERT_TRUE(antwort);
      Siegel siegel(paar->hostZuHelfer);
      ASSERT_TRUE(siegel.oeffnen(Siegel::nonce(0), *antwort));
      antwort->resize(antwort->size() - Siegel::tagLaenge);
    } else {
      const auto kopf = fremder.lesen(5);
      ASSERT_TRUE(kopf);
      antwort = fremder.lesen(Netz::le32(*kopf, 1));
      ASSERT_TRUE(antwort);
      antwort->insert(antwort->begin(), (*kopf)[0]);
    }
    ASSERT_FALSE(antwort->empty());
    EXPECT_EQ((*antwort)[0], static_cast<std::uint8_t>(Art::anmeldeAntwort));
    EXPECT_EQ(Json::zeichen(Json::objekt(alsText(BytesSicht(*antwort).subspan(1))), "grund").wert, fall.grund);
  }
  // The wrong passwords are logged with where they came from.
  EXPECT_EQ(zeilen("Falsches Passwort: Anmeldung von 127.0.0.1:"), 2u);
}

// Strangers that never log in hold every place: the next connections are turned away before they are
// greeted, with one log line however many come; once the logins in progress run out of time they are
// dropped, however they spread their bytes, and their places are free again.
TEST_F(Anmeldegrenzen, PendingLoginsAreBoundedAndDroppedWhenTheirTimeRunsOut) {
  const auto schluessel = Schluesseltausch().oeffentlich();
  auto schluesselRahmen = klarKopf(Art::helferSchluessel, static_cast<std::uint32_t>(schluessel.size()));
  schluesselRahmen.insert(schluesselRahmen.end(), schluessel.begin(), schluessel.end());
  const BytesSicht anfang = BytesSicht(schluesselRahmen).first(3);
  const BytesSicht rest = BytesSicht(schluesselRahmen).subspan(3);

  std::vector<std::unique_ptr<Fremder>> wartende;
  for (int i = 0; i < Dienst::anmeldungenZugleich; ++i) {
    wartende.push_back(std::make_unique<Fremder>(dienst->lanPort()));
    ASSERT_TRUE(wartende.back()->verbunden());
    // Greeted: it holds its place.
    ASSERT_TRUE(wartende.back()->gruss()) << i;
    // Every other one keeps the host busy: the start of its key now, the rest just before the time
    // runs out, which would start the wait for its login afresh if each message had its own limit.
    if (i % 2 == 1) {
      ASSERT_TRUE(wartende.back()->schreiben(anfang));
    }
  }
  for (int i = 0; i < 2; ++i) {
    Fremder zuViel(dienst->lanPort());
    ASSERT_TRUE(zuViel.verbunden());
    EXPECT_FALSE(zuViel.gruss()) << i;
  }
  EXPECT_EQ(zeilen("Abgewiesen: schon 16 Anmeldungen offen, Verbindung von 127.0.0.1:"), 1u);

  zeit.vorstellen(29s);
  for (std::size_t i = 1; i < wartende.size(); i += 2) {
    ASSERT_TRUE(wartende[i]->schreiben(rest));
  }
  zeit.vorstellen(1s);
  for (auto& fremder : wartende) EXPECT_TRUE(fremder->wirdGeschlossen());
  wartende.clear();

  // The places come back as the dropped logins' threads end.
  bool gegruesst = false;
  for (int versuch = 0; versuch < 200 && !gegruesst; ++versuch) {
    Fremder wieder(dienst->lanPort());
    gegruesst = wieder.gruss().has_value();
    if (!gegruesst) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(gegruesst);
}

}  // namespace
}  // namespace vyn
