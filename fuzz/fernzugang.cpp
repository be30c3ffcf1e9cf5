// The host's registration at the relay: the relay's control frames as the registration reads them (the
// answer to "da", then pings' answers and calls) and the answer to each call's "annehmen". The input's
// last two bytes give the length of the call answer, which follows at the front; the rest is what the
// relay sends on the registration channel. The channels are far ends that this target drives in place
// of TLS connections.
//
// What must hold: no crash, no hang, no allocation far beyond the input; the registration says "da"
// with this device's ID; it reports itself registered exactly when the relay's first frame says
// "ok": true, and a taken ID exactly when that frame refuses with "grund": "id"; every call the relay
// passes on is accepted with its own token on a channel of its own, and handed on exactly when the
// relay answers that "annehmen" with "ok": true.
#include <fuzzer/FuzzedDataProvider.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "basis/fernzugang.h"
#include "basis/json.h"
#include "gegenstelle.h"
#include "rahmen.h"
#include "speicherwache.h"
#include "umgebung.h"

namespace {

using namespace vyn;
using vyn::fuzz::Gegenstelle;
using namespace std::chrono_literals;

constexpr const char* geraeteId = "123456789";
constexpr const char* geheim = "geheimer-schluessel";

// The control frames at the start of `daten` as a reader that follows the rules sees them: a length
// of 1 to 16,384 bytes, a body that is a JSON object (anything else counts as an empty one). Stops
// at the first bad length or short body.
std::vector<json> rahmenFolge(BytesSicht daten) {
  std::vector<json> folge;
  while (daten.size() >= 4) {
    const auto laenge = static_cast<std::int32_t>(fuzz::le32(daten));
    if (laenge < 1 || laenge > 16'384 || daten.size() - 4 < static_cast<std::size_t>(laenge)) break;
    folge.push_back(Json::objekt(alsText(daten.subspan(4, static_cast<std::size_t>(laenge)))));
    daten = daten.subspan(4 + static_cast<std::size_t>(laenge));
  }
  return folge;
}

// What a channel's owner wrote after the opening bytes: its one control frame.
json geschriebenerRahmen(Gegenstelle& g) {
  const auto alles = g.ausgang();
  VYN_FUZZ_PRUEFEN(alles.size() >= 8 && alsText(BytesSicht(alles).first(4)) == "VYNR");
  const auto folge = rahmenFolge(BytesSicht(alles).subspan(4));
  VYN_FUZZ_PRUEFEN(!folge.empty());
  return folge.front();
}

bool istOk(const json& rahmen) { return Json::schalter(rahmen, "ok").wert == true; }

// The relay as this input plays it: the registration channel first, then one channel per call.
class Relais final : public Netzzugang {
 public:
  void neu(Bytes registrierung, Bytes rufAntwort) {
    std::scoped_lock lock(sperre_);
    registrierung_ = std::move(registrierung);
    rufAntwort_ = std::move(rufAntwort);
    anmeldung_.reset();
    rufe_.clear();
    trocken_ = false;
  }

  std::unique_ptr<Transport> tls(const std::string&, std::uint16_t, const std::optional<std::filesystem::path>&) override {
    std::scoped_lock lock(sperre_);
    if (!anmeldung_) {
      // The registration has been read to its end when it asks for more.
      auto [transport, g] = Gegenstelle::paar([this](Gegenstelle&) {
        std::scoped_lock l(sperre_);
        trocken_ = true;
        bedingung_.notify_all();
        return false;
      });
      g->einspeisen(registrierung_);
      anmeldung_ = g;
      return std::move(transport);
    }
    auto [transport, g] = Gegenstelle::paar();
    g->einspeisen(rufAntwort_);
    rufe_.push_back(g);
    bedingung_.notify_all();
    return std::move(transport);
  }
  std::unique_ptr<Transport> tcp(const std::string&, std::uint16_t) override { return nullptr; }
  std::unique_ptr<Lauscher> lauschen(const std::string&, std::uint16_t) override { return nullptr; }

  // Waits (real time, at most 10 s) until the registration is read to its end or closed and `rufe`
  // calls have written their "annehmen". The far ends do not signal their close, so this looks again
  // every few milliseconds.
  bool warten(std::size_t rufe) {
    const auto frist = std::chrono::steady_clock::now() + 10s;
    std::unique_lock lock(sperre_);
    const auto fertig = [&] {
      if (!trocken_ && !(anmeldung_ && anmeldung_->geschlossen())) return false;
      if (rufe_.size() < rufe) return false;
      for (const auto& g : rufe_) {
        if (g->ausgang().size() < 8) return false;
      }
      return true;
    };
    while (!fertig()) {
      if (std::chrono::steady_clock::now() > frist) return false;
      bedingung_.wait_for(lock, 2ms);
    }
    return true;
  }

  std::shared_ptr<Gegenstelle> anmeldung() {
    std::scoped_lock lock(sperre_);
    return anmeldung_;
  }
  std::vector<std::shared_ptr<Gegenstelle>> rufe() {
    std::scoped_lock lock(sperre_);
    return rufe_;
  }

 private:
  std::mutex sperre_;
  std::condition_variable bedingung_;
  Bytes registrierung_;
  Bytes rufAntwort_;
  std::shared_ptr<Gegenstelle> anmeldung_;
  std::vector<std::shared_ptr<Gegenstelle>> rufe_;
  bool trocken_ = false;
};

std::shared_ptr<Relais>& relais() {
  static auto r = std::make_shared<Relais>();
  return r;
}

struct Meldungen {
  std::mutex sperre;
  std::condition_variable bedingung;
  std::vector<Fernzugang::Zustand> zustaende;
  std::size_t weitergegeben = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::umgebungEinrichten();
  Netzzugang::einsetzen(relais());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  fuzz::Speicherwache wache((std::size_t{2} << 20) + 64 * groesse);
  FuzzedDataProvider eingabe(daten, groesse);
  auto rufAntwort = eingabe.ConsumeBytes<std::uint8_t>(eingabe.ConsumeIntegral<std::uint16_t>());
  auto registrierung = eingabe.ConsumeRemainingBytes<std::uint8_t>();

  // What the relay's frames ask for, read by the rules.
  const auto folge = rahmenFolge(registrierung);
  const bool angenommen = !folge.empty() && istOk(folge.front());
  const bool idBelegt = !folge.empty() && !angenommen && Json::zeichen(folge.front(), "grund").wert == "id";
  std::vector<std::string> marken;
  for (std::size_t i = 1; angenommen && i < folge.size(); ++i) {
    if (Json::zeichen(folge[i], "t").wert != "ruf") continue;
    if (auto marke = Json::zeichen(folge[i], "sitzung").wert) marken.push_back(*marke);
  }
  const auto antworten = rahmenFolge(rufAntwort);
  const bool rufGilt = !antworten.empty() && istOk(antworten.front());

  relais()->neu(std::move(registrierung), std::move(rufAntwort));
  auto meldungen = std::make_shared<Meldungen>();
  auto zugang = Fernzugang::erstellen(
      "relais.test:47820", geraeteId, geheim, "VYN Remote", "1.0",
      [meldungen](std::unique_ptr<Kanal>) {
        std::scoped_lock lock(meldungen->sperre);
        ++meldungen->weitergegeben;
        meldungen->bedingung.notify_all();
      },
      [meldungen](Fernzugang::Zustand zustand) {
        std::scoped_lock lock(meldungen->sperre);
        meldungen->zustaende.push_back(zustand);
      });
  zugang->starten();
  VYN_FUZZ_PRUEFEN(relais()->warten(marken.size()));
  {
    // A call is handed on after its channel is counted out, so `beenden` does not wait for it.
    std::unique_lock lock(meldungen->sperre);
    const auto erwartet = rufGilt ? marken.size() : 0;
    VYN_FUZZ_PRUEFEN(meldungen->bedingung.wait_for(lock, 10s, [&] { return meldungen->weitergegeben >= erwartet; }));
  }
  zugang->beenden();

  const auto da = geschriebenerRahmen(*relais()->anmeldung());
  VYN_FUZZ_PRUEFEN(Json::zeichen(da, "t").wert == "da" && Json::zeichen(da, "id").wert == geraeteId &&
                   Json::zeichen(da, "geheim").wert == geheim);
  std::vector<std::string> angenommeneMarken;
  for (const auto& ruf : relais()->rufe()) {
    const auto annehmen = geschriebenerRahmen(*ruf);
    VYN_FUZZ_PRUEFEN(Json::zeichen(annehmen, "t").wert == "annehmen" && Json::zeichen(annehmen, "id").wert == geraeteId);
    angenommeneMarken.push_back(Json::zeichen(annehmen, "sitzung").oder("?"));
  }
  std::sort(marken.begin(), marken.end());
  std::sort(angenommeneMarken.begin(), angenommeneMarken.end());
  VYN_FUZZ_PRUEFEN(marken == angenommeneMarken);

  std::scoped_lock lock(meldungen->sperre);
  VYN_FUZZ_PRUEFEN(meldungen->weitergegeben == (rufGilt ? marken.size() : 0));
  using Z = Fernzugang::Zustand;
  const std::vector<Z> erwartet = angenommen ? std::vector<Z>{Z::verbunden, Z::getrennt}
                                  : idBelegt ? std::vector<Z>{Z::idBelegt}
                                             : std::vector<Z>{};
  VYN_FUZZ_PRUEFEN(meldungen->zustaende == erwartet);
  return 0;
}
