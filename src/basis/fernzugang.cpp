#include "basis/fernzugang.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>

#include "basis/netz.h"
#include "vyn/bau.h"

namespace vyn {

// Waits on the installed clock (so a test clock decides when the time has passed) and can be woken
// early; once woken, every later sleep returns at once. One thread sleeps (the loop or a keep-alive),
// any thread wakes.
class Fernzugang::Ruhe final : public std::enable_shared_from_this<Ruhe> {
 public:
  // True when the time passed, false when `wecken` came first.
  bool schlafen(Dauer dauer) {
    auto& uhr = Uhr::gemeinsam();
    const auto ziel = uhr.jetzt() + dauer;
    std::unique_lock lock(sperre_);
    if (geweckt_) return false;
    const auto wecker = uhr.nach(dauer, [schwach = weak_from_this()] {
      if (auto ruhe = schwach.lock()) {
        std::scoped_lock l(ruhe->sperre_);
        ruhe->bedingung_.notify_all();
      }
    });
    bedingung_.wait(lock, [&] { return geweckt_ || uhr.jetzt() >= ziel; });
    uhr.absagen(wecker);
    return !geweckt_;
  }

  void wecken() {
    std::scoped_lock lock(sperre_);
    geweckt_ = true;
    bedingung_.notify_all();
  }

 private:
  std::mutex sperre_;
  std::condition_variable bedingung_;
  bool geweckt_ = false;
};

namespace {

enum class Lesart { rahmen, nichts, falscheLaenge };

struct Gelesen {
  Lesart art = Lesart::nichts;
  json wert;
};

// The one reading of a control frame. Its callers differ only in what a bad length means: the
// registration ends, a single read gives nothing and leaves the channel to its owner.
Gelesen rahmenLesen(Kanal& kanal, Uhr::Dauer zeit) {
  const auto kopf = kanal.lesen(4, zeit);
  if (!kopf) return {};
  const auto laenge = Netz::le32(*kopf, 0);
  if (laenge < 1 || static_cast<std::size_t>(laenge) > Fernzugang::maxRahmen) return {Lesart::falscheLaenge, {}};
  const auto koerper = kanal.lesen(static_cast<std::size_t>(laenge), zeit);
  if (!koerper) return {};
  return {Lesart::rahmen, Json::objekt(alsText(*koerper))};
}

// Only the JSON Boolean true accepts; 1, "true" and the like do not.
bool istOk(const json& antwort) { return Json::schalter(antwort, "ok").wert == true; }

void fadenName(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace

std::shared_ptr<Fernzugang> Fernzugang::erstellen(std::string adresse, std::string id, std::string geheim,
                                                  std::string programm, std::string version, Eingehend eingehend,
                                                  Melder melder) {
  return std::make_shared<Fernzugang>(Bau{}, std::move(adresse), std::move(id), std::move(geheim),
                                      std::move(programm), std::move(version), std::move(eingehend),
                                      std::move(melder));
}

Fernzugang::Fernzugang(Bau, std::string adresse, std::string id, std::string geheim, std::string programm,
                       std::string version, Eingehend eingehend, Melder melder)
    : adresse_(std::move(adresse)),
      geheim_(std::move(geheim)),
      programm_(std::move(programm)),
      version_(std::move(version)),
      eingehend_(std::move(eingehend)),
      melder_(std::move(melder)),
      id_(std::move(id)),
      ruhe_(std::make_shared<Ruhe>()) {}

Fernzugang::~Fernzugang() {
  // The loop holds the instance while it runs, so it has ended by now; on its own thread it can only
  // let go.
  if (faden_.joinable()) {
    if (faden_.get_id() == std::this_thread::get_id()) {
      faden_.detach();
    } else {
      faden_.join();
    }
  }
}

void Fernzugang::starten() {
  if (laeuft_.exchange(true)) return;
  faden_ = std::thread([schwach = weak_from_this()] {
    fadenName("vyn.fernzugang");
    if (auto selbst = schwach.lock()) selbst->schleife();
  });
}

void Fernzugang::aktivSetzen(bool aktiv) { aktiv_ = aktiv; }

void Fernzugang::idSetzen(std::string id) {
  std::scoped_lock lock(idSperre_);
  id_ = std::move(id);
}

std::string Fernzugang::id() const {
  std::scoped_lock lock(idSperre_);
  return id_;
}

void Fernzugang::beenden() {
  ende_ = true;
  laeuft_ = true;
  ruhe_->wecken();
  {
    std::scoped_lock lock(kanalSperre_);
    if (aktuell_) aktuell_->schliessen();
  }
  if (faden_.joinable() && faden_.get_id() != std::this_thread::get_id()) faden_.join();
  // The loop has stopped making calls; the ones still accepting are cut off and counted out.
  std::unique_lock lock(kanalSperre_);
  for (auto* kanal : rufKanaele_) kanal->schliessen();
  rufeFertig_.wait(lock, [&] { return offeneRufe_ == 0; });
}

std::string Fernzugang::adresse(const Vorgaben& vorgaben) {
  auto adresse = vorgaben.text("server");
  // An empty entry names no relay; the built-in one stands in, as it does for the cloud link.
  if (adresse && !adresse->empty()) return *adresse;
  return std::string(bau::relaisHost) + ":" + std::to_string(bau::relaisPort);
}

bool Fernzugang::schreiben(Kanal& kanal, const json& nachricht) {
  const auto text = Json::text(nachricht);
  const auto laenge = static_cast<std::uint32_t>(text.size());
  Bytes rahmen(4 + text.size());
  for (int i = 0; i < 4; ++i) rahmen[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(laenge >> (8 * i));
  std::memcpy(rahmen.data() + 4, text.data(), text.size());
  return kanal.schreiben(rahmen);
}

std::optional<json> Fernzugang::lesen(Kanal& kanal, Dauer zeit) {
  auto gelesen = rahmenLesen(kanal, zeit);
  if (gelesen.art != Lesart::rahmen) return std::nullopt;
  return std::move(gelesen.wert);
}

bool Fernzugang::ruhen(Dauer dauer) { return ruhe_->schlafen(dauer); }

void Fernzugang::schleife() {
  auto wartezeit = ersteWartezeit;
  while (!ende_) {
    if (!aktiv_) {
      ruhen(ruhePause);
      continue;
    }
    const auto ausgang = sitzung();
    if (verbunden_) {
      verbunden_ = false;
      if (melder_) melder_(Zustand::getrennt);
    }
    if (!ausgang.angenommen && ausgang.grund == "id") {
      // The owner replaces the ID inside the report; the back-off is not this device's fault.
      if (melder_) melder_(Zustand::idBelegt);
      ruhen(idPause);
      continue;
    }
    const auto geschlafen = ausgang.angenommen ? ruhePause : wartezeit;
    ruhen(geschlafen);
    wartezeit = std::min<Dauer>(geschlafen * 2, laengsteWartezeit);
  }
}

Fernzugang::Ausgang Fernzugang::sitzung() {
  Ausgang ausgang;
  std::shared_ptr<Kanal> kanal = Kanal::zumServer(adresse_);
  if (!kanal) return ausgang;
  {
    std::scoped_lock lock(kanalSperre_);
    if (ende_) return ausgang;
    aktuell_ = kanal;
  }
  const json da = {{"t", "da"}, {"id", id()}, {"geheim", geheim_}, {"programm", programm_}, {"version", version_}};
  if (schreiben(*kanal, da)) {
    if (const auto antwort = lesen(*kanal, antwortFrist)) {
      if (istOk(*antwort)) {
        ausgang.angenommen = true;
        verbunden_ = true;
        if (melder_) melder_(Zustand::verbunden);
        auto wache = std::make_shared<Ruhe>();
        std::thread wachhalter([kanal, wache] {
          fadenName("vyn.relaisping");
          // A ping that cannot be written closes the channel; the loop's next read then ends.
          while (kanal->offen() && wache->schlafen(pingTakt) && kanal->offen() &&
                 schreiben(*kanal, {{"t", "ping"}})) {
          }
          kanal->schliessen();
        });
        rufeLesen(*kanal);
        kanal->schliessen();
        wache->wecken();
        wachhalter.join();
      } else {
        ausgang.grund = Json::zeichen(*antwort, "grund").oder("");
      }
    }
  }
  kanal->schliessen();
  std::scoped_lock lock(kanalSperre_);
  aktuell_.reset();
  return ausgang;
}

void Fernzugang::rufeLesen(Kanal& kanal) {
  // Registering may be switched off meanwhile: that is looked at before each frame.
  while (aktiv_ && !ende_) {
    const auto gelesen = rahmenLesen(kanal, stilleFrist);
    if (gelesen.art != Lesart::rahmen) return;
    if (Json::zeichen(gelesen.wert, "t").wert != "ruf") continue;
    if (auto marke = Json::zeichen(gelesen.wert, "sitzung").wert) rufStarten(std::move(*marke));
  }
}

void Fernzugang::rufStarten(std::string marke) {
  {
    std::scoped_lock lock(kanalSperre_);
    ++offeneRufe_;
  }
  std::thread([schwach = weak_from_this(), marke = std::move(marke)] {
    fadenName("vyn.ruf");
    std::unique_ptr<Kanal> kanal;
    Eingehend weiter;
    if (auto selbst = schwach.lock()) {
      kanal = selbst->rufAnnehmen(marke);
      weiter = selbst->eingehend_;
    }
    // The login and the session that follow keep this thread, not the registration.
    if (kanal && weiter) weiter(std::move(kanal));
  }).detach();
}

std::unique_ptr<Kanal> Fernzugang::rufAnnehmen(const std::string& marke) {
  auto kanal = Kanal::zumServer(adresse_);
  bool angenommen = false;
  if (kanal) {
    {
      std::scoped_lock lock(kanalSperre_);
      if (ende_) kanal->schliessen();
      rufKanaele_.push_back(kanal.get());
    }
    const json annehmen = {{"t", "annehmen"}, {"sitzung", marke}, {"id", id()}, {"geheim", geheim_}};
    if (schreiben(*kanal, annehmen)) {
      const auto antwort = lesen(*kanal, annahmeFrist);
      angenommen = antwort && istOk(*antwort);
    }
  }
  {
    std::scoped_lock lock(kanalSperre_);
    std::erase(rufKanaele_, kanal.get());
    if (ende_) angenommen = false;
    --offeneRufe_;
    rufeFertig_.notify_all();
  }
  if (!angenommen) return nullptr;
  return kanal;
}

}  // namespace vyn
