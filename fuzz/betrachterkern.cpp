// What a host sends into a running viewer: the input is a flags byte (bit 0: the viewer shares its
// clipboard; bit 1: playback is turned down), then messages, each a type (one byte, read against the
// table below), a 2-byte little-endian length and the payload. Two further types make the viewer's
// second tick run (which sends a ping) and the host echo that ping. The viewer's window is played by
// this target: it records page events, folder listings, file messages and audio.
//
// What must hold: no crash, no hang, no allocation far beyond what decoding the largest picture needs;
// chat and clipboard texts reach the page and the desktop as valid UTF-8, the clipboard only when the
// viewer shares it; the microphone state is a Boolean; a folder listing nested deeper than outside JSON
// may be never reaches the window; file messages and audio are handed on whole; and the round-trip
// time is measured only from the echo of the ping the viewer sent.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "basis/kanal.h"
#include "basis/schlange.h"
#include "basis/text.h"
#include "gegenstelle.h"
#include "helfer/betrachterkern.h"
#include "plattform/json_lesen.h"
#include "plattform/test/test_hauptschleife.h"
#include "plattform/test/test_zwischenablage.h"
#include "speicherwache.h"
#include "umgebung.h"

namespace {

using namespace vyn;
using Art = NachrichtenArt;

constexpr std::array arten = {Art::bildJpeg,    Art::videoPaket,      Art::gegenstelleStatus, Art::chatText,
                              Art::sitzungEnde, Art::ordnerAntwort,   Art::dateiKopf,         Art::dateiStueck,
                              Art::dateiSchluss, Art::dateiAnforderung, Art::dateiStopp,      Art::mikrofonTon,
                              Art::mikrofonZustand, Art::ablageText,  Art::laufzeitPong,      Art::appBefehl};
constexpr int sekundeArt = arten.size();
constexpr int echoArt = arten.size() + 1;

std::shared_ptr<TestUhr> uhr;
std::shared_ptr<TestHauptschleife> schleife;
std::shared_ptr<TestZwischenablage> ablage;

// What the window was handed.
struct Fenster {
  std::mutex sperre;
  std::vector<std::pair<std::string, json>> ereignisse;
  std::vector<json> listen;
  std::vector<std::pair<Art, Bytes>> dateien;
  std::vector<std::size_t> ton;

  std::pair<std::string, json> letztes() {
    std::scoped_lock lock(sperre);
    return ereignisse.empty() ? std::pair<std::string, json>() : ereignisse.back();
  }
};

Bytes le64(std::uint64_t wert) {
  Bytes b(8);
  for (std::size_t i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(wert >> (8 * i));
  return b;
}

std::size_t tiefe(const json& wert) {
  std::size_t t = 0;
  if (wert.is_structured()) {
    for (const auto& kind : wert) t = std::max(t, tiefe(kind));
    ++t;
  }
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::umgebungEinrichten();
  uhr = std::make_shared<TestUhr>();
  Uhr::einsetzen(uhr);
  schleife = std::make_shared<TestHauptschleife>(uhr);
  Hauptschleife::einsetzen(schleife);
  ablage = std::make_shared<TestZwischenablage>();
  Zwischenablage::einsetzen(ablage);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  if (groesse < 1) return 0;
  fuzz::Speicherwache wache((std::size_t{512} << 20) + 64 * groesse);
  const bool ablageAn = daten[0] & 1;
  const float lautstaerke = daten[0] & 2 ? 0.5f : 1.0f;
  const auto geschriebenVorher = ablage->geschrieben().size();

  auto [transport, gegenstelle] = fuzz::Gegenstelle::paar();
  auto v = Verbindung::erstellen(std::make_unique<Kanal>(std::move(transport)), false);
  auto fenster = std::make_shared<Fenster>();
  Betrachterkern::Anschluss anschluss;
  anschluss.seite = [fenster](const std::string& ereignis, const json& d) {
    std::scoped_lock lock(fenster->sperre);
    fenster->ereignisse.emplace_back(ereignis, d);
  };
  anschluss.ordnerAntwort = [fenster](const json& liste) { fenster->listen.push_back(liste); };
  anschluss.datei = [fenster](Art art, const Bytes& inhalt) { fenster->dateien.emplace_back(art, inhalt); };
  anschluss.dateienAufraeumen = [] {};
  anschluss.abspielen = [fenster](BytesSicht pcm) { fenster->ton.push_back(pcm.size()); };
  anschluss.tonEnde = [] {};
  anschluss.einstellungSchicken = [] {};
  anschluss.ablageAn = [ablageAn] { return ablageAn; };
  const auto vorschau = fuzz::wurzel() / "vorschau.jpg";
  auto kern = Betrachterkern::erstellen(v, {"123456789", "linux"}, anschluss, lautstaerke,
                                        [vorschau](const std::string&) { return vorschau; });

  BytesSicht rest(daten + 1, groesse - 1);
  std::size_t listenErwartet = 0;
  while (rest.size() >= 3) {
    const int art = rest[0] % (echoArt + 1);
    const std::size_t laenge = std::min<std::size_t>(rest[1] | rest[2] << 8, rest.size() - 3);
    const auto inhalt = rest.subspan(3, laenge);
    rest = rest.subspan(3 + laenge);
    if (art == sekundeArt) {
      kern->sekunde();
      continue;
    }
    if (art == echoArt) {
      const auto gesendet = kern->pingGesendet();
      kern->verarbeiten({Art::laufzeitPong, le64(gesendet)});
      if (gesendet != 0) VYN_FUZZ_PRUEFEN(kern->rttMs() >= 0 && kern->pingGesendet() == 0);
      continue;
    }
    const auto rttVorher = kern->rttMs();
    const auto pingVorher = kern->pingGesendet();
    const auto dateienVorher = fenster->dateien.size();
    const auto tonVorher = fenster->ton.size();
    kern->verarbeiten({arten[static_cast<std::size_t>(art)], Bytes(inhalt.begin(), inhalt.end())});
    switch (arten[static_cast<std::size_t>(art)]) {
      case Art::chatText: {
        const auto [name, text] = fenster->letztes();
        VYN_FUZZ_PRUEFEN(name == "chat" && text.is_string() && gueltigesUtf8(text.get<std::string>()));
        break;
      }
      case Art::mikrofonZustand: {
        const auto [name, an] = fenster->letztes();
        VYN_FUZZ_PRUEFEN(name == "gastMikro" && an.is_boolean());
        break;
      }
      case Art::ordnerAntwort:
        ++listenErwartet;
        break;
      case Art::dateiKopf:
      case Art::dateiStueck:
      case Art::dateiSchluss:
      case Art::dateiStopp:
        VYN_FUZZ_PRUEFEN(fenster->dateien.size() == dateienVorher + 1);
        VYN_FUZZ_PRUEFEN(fenster->dateien.back().second == Bytes(inhalt.begin(), inhalt.end()));
        break;
      case Art::mikrofonTon:
        VYN_FUZZ_PRUEFEN(fenster->ton.size() == tonVorher + 1 && fenster->ton.back() == inhalt.size());
        break;
      default:
        break;
    }
    // Only the answer to the outstanding ping gives a time, and it answers only once.
    if (kern->rttMs() != rttVorher) VYN_FUZZ_PRUEFEN(pingVorher != 0 && kern->pingGesendet() == 0);
  }
  schleife->abarbeiten();
  VYN_FUZZ_PRUEFEN(fenster->listen.size() == listenErwartet);
  for (const auto& liste : fenster->listen) VYN_FUZZ_PRUEFEN(tiefe(liste) <= maxJsonTiefe);
  const auto geschrieben = ablage->geschrieben();
  if (!ablageAn) VYN_FUZZ_PRUEFEN(geschrieben.size() == geschriebenVorher);
  for (auto i = geschriebenVorher; i < geschrieben.size(); ++i) VYN_FUZZ_PRUEFEN(gueltigesUtf8(geschrieben[i]));
  {
    std::scoped_lock lock(fenster->sperre);
    for (const auto& [name, d] : fenster->ereignisse) {
      if (name == "gesperrt") VYN_FUZZ_PRUEFEN(d.contains("an") && d["an"].is_boolean());
    }
  }
  kern->beenden();
  v->schliessen();
  Pool::gemeinsam().leeren();
  schleife->abarbeiten();
  return 0;
}
