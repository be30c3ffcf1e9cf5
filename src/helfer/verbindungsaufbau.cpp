#include "helfer/verbindungsaufbau.h"

#include <pthread.h>

#include <cassert>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "basis/kanal.h"
#include "basis/kennung.h"
#include "basis/protokoll.h"
#include "basis/rechner.h"
#include "basis/schluesselbund.h"
#include "basis/text.h"
#include "basis/verbindung.h"
#include "helfer/helfer_relais.h"
#include "plattform/hauptschleife.h"

namespace vyn {

namespace {

constexpr std::size_t idLaenge = 9;

std::string konto(const std::string& id) { return "geraet-" + id; }

HelferErgebnis fehlschlag(std::string wort, std::string adresse = {}) {
  HelferErgebnis ergebnis;
  ergebnis.fehler = std::move(wort);
  ergebnis.adresse = std::move(adresse);
  return ergebnis;
}

Verbindungsaufbau::Ausgang vorNetz(std::string wort) { return {fehlschlag(std::move(wort)), true}; }

using Schritt = Verbindungsaufbau::Schritt;
using Melden = Verbindungsaufbau::Melden;

// The login on a started direct channel to `adresse`. `erwarteteId` is the ID asked for, when the
// target was one.
HelferErgebnis direktAnmelden(const Verbindungsaufbau::Anfrage& anfrage, std::unique_ptr<Kanal> kanal,
                              const std::string& adresse, std::optional<std::string> erwarteteId,
                              const Melden& melden) {
  auto verbindung = Verbindung::erstellen(std::move(kanal), false);
  Helfer::Angaben angaben{anfrage.passwort, anfrage.anzeigename, anfrage.eigeneId, anfrage.design, adresse};
  angaben.angefragt = [&melden] { melden({"anmeldung", "warten"}); };
  return Helfer::anmelden(verbindung, angaben, erwarteteId);
}

// A direct connection to `adresse` and the login on it; "nichtErreichbar" when it does not start in
// time.
HelferErgebnis direkt(const Verbindungsaufbau::Anfrage& anfrage, const Verbindungsaufbau::Wege& wege,
                      const std::string& adresse, std::optional<std::string> erwarteteId, const Melden& melden) {
  auto kanal = Kanal::tcp(adresse, wege.port);
  if (!kanal->starten(Verbindungsaufbau::startFrist)) return fehlschlag("nichtErreichbar", adresse);
  return direktAnmelden(anfrage, std::move(kanal), adresse, std::move(erwarteteId), melden);
}

// A direct channel to the favourite's stored address, started at once on a thread of its own, so that
// a device the search does not find (another subnet, a VPN) is reached without waiting for the relay.
// Whoever needs the channel takes it; one nobody takes is closed when the last holder lets go. The route
// that began it ends it (`beenden`) before it returns: a start still running is cut short and its
// thread joined, so no thread of a finished request outlives it.
class Vorlauf final {
 public:
  static std::shared_ptr<Vorlauf> beginnen(std::string adresse, std::uint16_t port) {
    auto vorlauf = std::make_shared<Vorlauf>(std::move(adresse));
    vorlauf->faden_ = std::thread([v = vorlauf.get(), port] {
      ::pthread_setname_np(::pthread_self(), "vyn.vorlauf");
      auto kanal = Kanal::tcp(v->adresse, port);
      {
        std::scoped_lock lock(v->sperre_);
        v->startend_ = kanal.get();
      }
      const bool gestartet = !v->beendet_ && kanal->starten(Verbindungsaufbau::startFrist);
      std::scoped_lock lock(v->sperre_);
      v->startend_ = nullptr;
      v->fertig_ = true;
      if (gestartet && !v->beendet_) v->kanal_ = std::move(kanal);
      v->bedingung_.notify_all();
    });
    return vorlauf;
  }

  explicit Vorlauf(std::string a) : adresse(std::move(a)) {}
  Vorlauf(const Vorlauf&) = delete;
  Vorlauf& operator=(const Vorlauf&) = delete;
  ~Vorlauf() {
    if (faden_.joinable()) faden_.join();
  }

  bool fertig() {
    std::scoped_lock lock(sperre_);
    return fertig_;
  }
  // The started channel, or nothing when it did not start; waits for the start's time limit at most.
  std::unique_ptr<Kanal> nehmen() {
    std::unique_lock lock(sperre_);
    bedingung_.wait(lock, [this] { return fertig_; });
    return std::move(kanal_);
  }
  // Cuts a start still running short (closing the channel wakes its connect at once) and waits for the
  // thread; a channel nobody took is closed with it.
  void beenden() {
    {
      std::scoped_lock lock(sperre_);
      beendet_ = true;
      if (startend_) startend_->schliessen();
    }
    if (faden_.joinable()) faden_.join();
    std::scoped_lock lock(sperre_);
    kanal_.reset();
  }

  const std::string adresse;

 private:
  std::mutex sperre_;
  std::condition_variable bedingung_;
  bool fertig_ = false;
  bool beendet_ = false;
  Kanal* startend_ = nullptr;
  std::unique_ptr<Kanal> kanal_;
  std::thread faden_;
};

// The favourite's stored address when it is a text holding an IPv4 address.
std::optional<std::string> gespeicherteIp(const Verbindungsaufbau::Anfrage& anfrage) {
  if (!anfrage.favorit) return std::nullopt;
  auto adresse = Json::zeichen(*anfrage.favorit, "adresse").wert;
  if (!adresse || !Helfer::istIp(*adresse)) return std::nullopt;
  return adresse;
}

// The login at the stored address once its channel is there; nothing when it did not start or another
// device now has that address (which then never got the proof), so another route's answer stands.
std::optional<HelferErgebnis> amGespeicherten(const Verbindungsaufbau::Anfrage& anfrage, Vorlauf& vorlauf,
                                              const Melden& melden) {
  auto kanal = vorlauf.nehmen();
  if (!kanal) {
    melden({"adresse", "nichtErreichbar", vorlauf.adresse});
    return std::nullopt;
  }
  auto ergebnis = direktAnmelden(anfrage, std::move(kanal), vorlauf.adresse, anfrage.id, melden);
  if (ergebnis.andereId) {
    melden({"adresse", "anderesGeraet", vorlauf.adresse});
    return std::nullopt;
  }
  return ergebnis;
}

// How the relay's failure words read as a step.
std::string serverStand(const std::string& wort) {
  if (wort == "offline") return "unbekannt";
  if (wort == "server") return "nichtErreichbar";
  return wort;
}

// The ID route: the LAN search with the stored address beside it, then the relay, then the stored
// address when the relay could not help.
HelferErgebnis ueberId(const Verbindungsaufbau::Anfrage& anfrage, const Verbindungsaufbau::Wege& wege,
                       const Melden& melden) {
  std::shared_ptr<Vorlauf> vorlauf;
  // Whichever way this route ends, the stored address's start ends with it.
  struct VorlaufEnde {
    std::shared_ptr<Vorlauf> v;
    ~VorlaufEnde() {
      if (v) v->beenden();
    }
  } ende;
  if (const auto adresse = gespeicherteIp(anfrage)) {
    vorlauf = Vorlauf::beginnen(*adresse, wege.port);
    ende.v = vorlauf;
    melden({"adresse", "versuche", *adresse});
  }
  melden({"heimnetz", "suche"});
  if (const auto fund = Helfer::suchen(anfrage.id, Verbindungsaufbau::suchMs, wege.suchZiele, wege.suchPort)) {
    melden({"heimnetz", "gefunden", fund->adresse});
    // The same address twice: its second channel would only wait at the host for a login that never comes.
    if (vorlauf && vorlauf->adresse == fund->adresse) vorlauf.reset();
    auto ergebnis = direkt(anfrage, wege, fund->adresse, anfrage.id, melden);
    // Another device answering for this ID is no route to it: the relay may still know the right one.
    if (!ergebnis.andereId) return ergebnis;
  } else {
    melden({"heimnetz", "nichtGefunden"});
  }
  // The stored address answered while the search ran: the device is there, the relay is not needed.
  if (vorlauf && vorlauf->fertig()) {
    if (auto ergebnis = amGespeicherten(anfrage, *vorlauf, melden)) return std::move(*ergebnis);
    vorlauf.reset();
  }
  melden({"server", "frage"});
  bool angefragt = false;
  auto ergebnis = Helfer::ueberServer(anfrage.relais, anfrage.id, anfrage.passwort, anfrage.anzeigename,
                                      anfrage.eigeneId, anfrage.design, [&] {
                                        angefragt = true;
                                        melden({"anmeldung", "warten"});
                                      });
  // Through the relay to the device: whatever the login there gave is the answer.
  if (ergebnis.v || angefragt) return ergebnis;
  const auto wort = ergebnis.fehler.value_or("server");
  if (wort == "offline" || wort == "server" || wort == "keineAntwort" || wort == "voll") {
    melden({"server", serverStand(wort)});
  }
  if (wort != "offline" && wort != "server") return ergebnis;
  if (!vorlauf) return ergebnis;
  auto gespeichert = amGespeicherten(anfrage, *vorlauf, melden);
  return gespeichert ? std::move(*gespeichert) : ergebnis;
}

}  // namespace

Verbindungsaufbau::Anfrage Verbindungsaufbau::anfrage(const Daten& daten, std::string_view ziel, std::string passwort,
                                                      bool merken, std::string eigeneId, std::string relais) {
  assert(Hauptschleife::gemeinsam().istHauptthread());
  Anfrage a;
  a.ziel = leerzeichenBeschneiden(ziel);
  a.id = dezimalziffern(a.ziel);
  a.passwort = std::move(passwort);
  a.merken = merken;
  a.eigeneId = std::move(eigeneId);
  a.relais = std::move(relais);
  const auto name = daten.text("anzeigename", "");
  a.anzeigename = name.empty() ? Rechner::vollerName() : name;
  a.design = daten.text("design", "vyn");
  a.favorit = daten.favorit(a.id);
  if (a.favorit && leerzeichenBeschneiden(a.passwort).empty()) {
    a.passwort = Schluesselbund::lesen(konto(a.id)).value_or("");
    a.ausFavorit = !a.passwort.empty();
  }
  return a;
}

Verbindungsaufbau::Ausgang Verbindungsaufbau::wegSuchen(const Anfrage& anfrage, const Wege& wege,
                                                        const Melden& melden) {
  const Melden melder = melden ? melden : [](const Schritt&) {};
  const bool ohnePasswort = leerzeichenBeschneiden(anfrage.passwort).empty();
  if (Helfer::istIp(anfrage.ziel)) {
    if (ohnePasswort) return vorNetz("keinPasswort");
    melder({"adresse", "versuche", anfrage.ziel});
    auto ergebnis = direkt(anfrage, wege, anfrage.ziel, std::nullopt, melder);
    if (ergebnis.fehler == "nichtErreichbar") melder({"adresse", "nichtErreichbar", anfrage.ziel});
    return {std::move(ergebnis)};
  }
  if (anfrage.id.size() != idLaenge) return vorNetz("ungueltig");
  if (anfrage.id == anfrage.eigeneId) return vorNetz("eigene");
  if (ohnePasswort) return vorNetz("keinPasswort");
  return {ueberId(anfrage, wege, melder)};
}

void Verbindungsaufbau::starten(Daten& daten, Anfrage anfrage, Antwort antwort, Erfolg erfolg) {
  starten(daten, std::move(anfrage), std::move(antwort), std::move(erfolg), Wege{});
}

void Verbindungsaufbau::starten(Daten& daten, Anfrage anfrage, Antwort antwort, Erfolg erfolg, Wege wege) {
  starten(daten, std::move(anfrage), std::move(antwort), std::move(erfolg), std::move(wege), {});
}

void Verbindungsaufbau::starten(Daten& daten, Anfrage anfrage, Antwort antwort, Erfolg erfolg, Wege wege,
                                Melden stand) {
  assert(Hauptschleife::gemeinsam().istHauptthread());
  std::thread([&daten, anfrage = std::move(anfrage), antwort = std::move(antwort), erfolg = std::move(erfolg),
               wege = std::move(wege), stand = std::move(stand)]() mutable {
    ::pthread_setname_np(::pthread_self(), "vyn.verbinden");
    // Posted in order, so every step reaches the main thread before the outcome does.
    const Melden melden = [&stand](const Schritt& schritt) {
      if (stand) Hauptschleife::gemeinsam().posten([stand, schritt] { stand(schritt); });
    };
    auto ausgang = std::make_shared<Ausgang>(wegSuchen(anfrage, wege, melden));
    Hauptschleife::gemeinsam().posten([&daten, anfrage = std::move(anfrage), antwort = std::move(antwort),
                                       erfolg = std::move(erfolg), ausgang] {
      if (!ausgang->ergebnis.v) {
        if (antwort) antwort(fehlerAntwort(*ausgang, anfrage.ausFavorit));
        return;
      }
      eintragen(daten, anfrage, ausgang->ergebnis);
      if (erfolg) {
        erfolg(std::move(ausgang->ergebnis));
      } else {
        ausgang->ergebnis.v->schliessen();
      }
    });
  }).detach();
}

void Verbindungsaufbau::eintragen(Daten& daten, const Anfrage& anfrage, HelferErgebnis& ergebnis) {
  assert(Hauptschleife::gemeinsam().istHauptthread());
  if (ergebnis.id.empty()) ergebnis.id = anfrage.id;
  const bool ueberServer = ergebnis.v && ergebnis.v->ueberServer();
  const auto adresse = ueberServer ? (anfrage.favorit ? Json::zeichen(*anfrage.favorit, "adresse").oder("") : "")
                                   : ergebnis.adresse;
  daten.verbunden(ergebnis.id, ergebnis.name, ergebnis.typ, adresse);
  if (anfrage.merken && !anfrage.ausFavorit) {
    // The session is open either way; only the next connect will ask for the password again.
    if (!Schluesselbund::schreiben(konto(ergebnis.id), leerzeichenBeschneiden(anfrage.passwort))) {
      Protokoll::schreiben("Helfer: Passwort für " + ergebnis.id + " nicht im Schlüsselbund gespeichert");
    }
  }
  Protokoll::schreiben("Helfer: verbunden mit " + ergebnis.name + " (" + ergebnis.id + ", " + ergebnis.typ +
                       ") über " + (ueberServer ? std::string("VYN-Server") : "Heimnetz " + ergebnis.adresse));
}

json Verbindungsaufbau::schrittJson(std::string_view ziel, const Schritt& schritt) {
  json j = {{"ziel", ziel}, {"weg", schritt.weg}, {"stand", schritt.stand}};
  if (!schritt.adresse.empty()) j["adresse"] = schritt.adresse;
  return j;
}

json Verbindungsaufbau::fehlerAntwort(const Ausgang& ausgang, bool ausFavorit) {
  json antwort = {{"ok", false}, {"fehler", ausgang.ergebnis.fehler.value_or("?")}};
  if (!ausgang.vorNetz) antwort["ausFavorit"] = ausFavorit;
  return antwort;
}

}  // namespace vyn
