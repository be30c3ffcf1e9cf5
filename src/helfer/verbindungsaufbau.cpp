#include "helfer/verbindungsaufbau.h"

#include <pthread.h>

#include <cassert>
#include <memory>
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

// A direct connection to `adresse` and the login on it; "nichtErreichbar" when it does not start in
// time. `erwarteteId` is the ID asked for, when the target was one.
HelferErgebnis direkt(const Verbindungsaufbau::Anfrage& anfrage, const Verbindungsaufbau::Wege& wege,
                      const std::string& adresse, std::optional<std::string> erwarteteId) {
  auto kanal = Kanal::tcp(adresse, wege.port);
  if (!kanal->starten(Verbindungsaufbau::startFrist)) return fehlschlag("nichtErreichbar", adresse);
  auto verbindung = Verbindung::erstellen(std::move(kanal), false);
  return Helfer::anmelden(verbindung, Helfer::Angaben{anfrage.passwort, anfrage.anzeigename, anfrage.eigeneId,
                                                      anfrage.design, adresse},
                          erwarteteId);
}

// The favourite's stored address when it is a text holding an IPv4 address.
std::optional<std::string> gespeicherteIp(const Verbindungsaufbau::Anfrage& anfrage) {
  if (!anfrage.favorit) return std::nullopt;
  auto adresse = Json::zeichen(*anfrage.favorit, "adresse").wert;
  if (!adresse || !Helfer::istIp(*adresse)) return std::nullopt;
  return adresse;
}

// The ID route: LAN search, then the relay, then the stored address when the relay could not help.
HelferErgebnis ueberId(const Verbindungsaufbau::Anfrage& anfrage, const Verbindungsaufbau::Wege& wege) {
  if (const auto fund = Helfer::suchen(anfrage.id, Verbindungsaufbau::suchMs, wege.suchZiele, wege.suchPort)) {
    auto ergebnis = direkt(anfrage, wege, fund->adresse, anfrage.id);
    // Another device answering for this ID is no route to it: the relay may still know the right one.
    if (!ergebnis.andereId) return ergebnis;
  }
  auto ergebnis = Helfer::ueberServer(anfrage.relais, anfrage.id, anfrage.passwort, anfrage.anzeigename,
                                      anfrage.eigeneId, anfrage.design);
  if (ergebnis.fehler != "offline" && ergebnis.fehler != "server") return ergebnis;
  const auto adresse = gespeicherteIp(anfrage);
  if (!adresse) return ergebnis;
  auto gespeichert = direkt(anfrage, wege, *adresse, anfrage.id);
  // Not started, or another device at that address now: the relay's answer stands.
  if (gespeichert.fehler == "nichtErreichbar" || gespeichert.andereId) return ergebnis;
  return gespeichert;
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

Verbindungsaufbau::Ausgang Verbindungsaufbau::wegSuchen(const Anfrage& anfrage, const Wege& wege) {
  const bool ohnePasswort = leerzeichenBeschneiden(anfrage.passwort).empty();
  if (Helfer::istIp(anfrage.ziel)) {
    if (ohnePasswort) return vorNetz("keinPasswort");
    return {direkt(anfrage, wege, anfrage.ziel, std::nullopt)};
  }
  if (anfrage.id.size() != idLaenge) return vorNetz("ungueltig");
  if (anfrage.id == anfrage.eigeneId) return vorNetz("eigene");
  if (ohnePasswort) return vorNetz("keinPasswort");
  return {ueberId(anfrage, wege)};
}

void Verbindungsaufbau::starten(Daten& daten, Anfrage anfrage, Antwort antwort, Erfolg erfolg) {
  starten(daten, std::move(anfrage), std::move(antwort), std::move(erfolg), Wege{});
}

void Verbindungsaufbau::starten(Daten& daten, Anfrage anfrage, Antwort antwort, Erfolg erfolg, Wege wege) {
  assert(Hauptschleife::gemeinsam().istHauptthread());
  std::thread([&daten, anfrage = std::move(anfrage), antwort = std::move(antwort), erfolg = std::move(erfolg),
               wege = std::move(wege)]() mutable {
    ::pthread_setname_np(::pthread_self(), "vyn.verbinden");
    auto ausgang = std::make_shared<Ausgang>(wegSuchen(anfrage, wege));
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
    Schluesselbund::schreiben(konto(ergebnis.id), leerzeichenBeschneiden(anfrage.passwort));
  }
  Protokoll::schreiben("Helfer: verbunden mit " + ergebnis.name + " (" + ergebnis.id + ", " + ergebnis.typ +
                       ") über " + (ueberServer ? std::string("VYN-Server") : "Heimnetz " + ergebnis.adresse));
}

json Verbindungsaufbau::fehlerAntwort(const Ausgang& ausgang, bool ausFavorit) {
  json antwort = {{"ok", false}, {"fehler", ausgang.ergebnis.fehler.value_or("?")}};
  if (!ausgang.vorNetz) antwort["ausFavorit"] = ausFavorit;
  return antwort;
}

}  // namespace vyn
