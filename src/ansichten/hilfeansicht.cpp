#include "hilfeansicht.h"

#include <cassert>
#include <chrono>
#include <future>

#include "ansichten/anleitung.h"
#include "basis/protokoll.h"
#include "basis/schlange.h"
#include "dienst/dienst.h"
#include "plattform/arbeitsplatz.h"
#include "plattform/hauptschleife.h"
#include "plattform/vorgaben.h"
#include "plattform/zwischenablage.h"
#include "updates/updates.h"
#include "vyn/bau.h"

namespace vyn {

namespace {

void aufHauptthread() { assert(Hauptschleife::gemeinsam().istHauptthread()); }

Abo nurWechsel(Veroeffentlicht<bool>& wert, std::function<void(bool)> handler) {
  // Shared, since the sender calls copies of the receiver.
  auto letzter = std::make_shared<std::optional<bool>>();
  return wert.abonnieren([letzter, handler = std::move(handler)](const bool& neu) {
    const bool gewechselt = *letzter && **letzter != neu;
    *letzter = neu;
    if (gewechselt) handler(neu);
  });
}

}  // namespace

Hilfeansicht::Hilfeansicht(Dienst& dienst, Updates& updates, std::unique_ptr<Ansichtsfenster> fenster)
    : dienst_(dienst),
      updates_(updates),
      fenster_(std::move(fenster)),
      selbst_(std::make_shared<Hilfeansicht*>(this)) {
  aufHauptthread();
  fenster_->beiAktion = [this](const Aktion& a) { ausfuehren(a); };
  fenster_->beiErscheinen = [this] { erscheinen(); };
  // The service announces a change before it stores it, so the picture is made a turn later.
  aenderungAbo_ = dienst_.aenderung.abonnieren([this] { planen(false); });
  updatesAbo_ = updates_.aenderung.abonnieren([this] { planen(false); });
  // A new theme or language rebuilds everything, after the handler that caused it has returned (it may
  // be the picker the rebuild destroys).
  designAbo_ = dienst_.design.abonnieren([this](const std::string&) { planen(true); });
  spracheAbo_ = dienst_.sprache.abonnieren([this](const std::string&) { planen(true); });
  // The tour hears real changes only: a subscription starts with the current value, and the service
  // assigns equal values too.
  bildschirmAbo_ = nurWechsel(dienst_.bildschirmFrei, [this](bool frei) { tour_.bildschirmGeaendert(frei); });
  steuerungAbo_ = nurWechsel(dienst_.steuerungFrei, [this](bool frei) { tour_.steuerungGeaendert(frei); });
  tour_.beiAenderung([this] { planen(false); });
  // The subscriptions above have already asked for the first, whole picture.
}

Hilfeansicht::~Hilfeansicht() {
  *selbst_ = nullptr;
  fenster_->beiAktion = nullptr;
  fenster_->beiErscheinen = nullptr;
}

Hauptansicht::Stand Hilfeansicht::stand() const {
  return {.id = dienst_.id(),
          .passwort = dienst_.passwort(),
          .server = dienst_.server(),
          .heimnetzFehler = dienst_.heimnetzFehler(),
          .erlauben = dienst_.erlauben(),
          .bildschirmFrei = dienst_.bildschirmFrei(),
          .steuerungFrei = dienst_.steuerungFrei(),
          .design = dienst_.design(),
          .sprache = dienst_.sprache(),
          .version = std::string(bau::version),
          .anfrage = dienst_.anfrage(),
          .anfrageTaste = anfrageTaste_,
          .sitzungName = dienst_.sitzungName(),
          .chat = dienst_.chat(),
          .helferSpricht = dienst_.helferSpricht(),
          .mikroAn = dienst_.mikroAn(),
          .nachricht = nachricht_,
          .uebertragungen = dienst_.uebertragungen(),
          .update = {.anzeigen = updates_.anzeigen(),
                     .laeuft = updates_.laeuft(),
                     .server = updates_.server(),
                     .hinweis = updates_.hinweisText(),
                     .fortschritt = updates_.fortschritt(),
                     .fehler = updateFehler_,
                     .beschaeftigt = updateBeschaeftigt_,
                     .webHost = std::string(bau::webHost)}};
}

Fensterbild Hilfeansicht::bild() const {
  const auto s = stand();
  Fensterbild b{.titel = Hauptansicht::titel(), .breite = Hauptansicht::breite, .spaltenBreite = Hauptansicht::spalte};
  b.kopf.push_back(Hauptansicht::kopf(s));
  b.spalten = {Hauptansicht::linkeSpalte(s), Hauptansicht::rechteSpalte(s)};
  if (anleitung_) {
    b.blatt = EinzelAnleitung::beschreiben(*anleitung_,
                                           *anleitung_ == FreigabeArt::bildschirm ? s.bildschirmFrei : s.steuerungFrei);
  } else if (tourOffen_) {
    b.blatt = tour_.beschreiben(s.bildschirmFrei, s.steuerungFrei);
  }
  return b;
}

void Hilfeansicht::planen(bool ganz) {
  ganzNeu_ = ganzNeu_ || ganz;
  if (geplant_) return;
  geplant_ = true;
  Hauptschleife::gemeinsam().posten(solangeDa([](Hilfeansicht& ansicht) {
    // Showing may have drawn it already.
    if (ansicht.geplant_) ansicht.zeichnen();
  }));
}

void Hilfeansicht::zeichnen() {
  const bool ganz = ganzNeu_;
  geplant_ = false;
  ganzNeu_ = false;
  anfrageTastePruefen();
  fenster_->bild(bild(), ganz);
}

std::function<void()> Hilfeansicht::solangeDa(std::function<void(Hilfeansicht&)> arbeit) const {
  return [schwach = std::weak_ptr(selbst_), arbeit = std::move(arbeit)] {
    auto selbst = schwach.lock();
    if (selbst && *selbst) arbeit(**selbst);
  };
}

void Hilfeansicht::zeigen() {
  aufHauptthread();
  // Laid out before it is shown: the window is placed by its real size and never shows empty.
  if (geplant_) zeichnen();
  fenster_->vorholen();
}

void Hilfeansicht::anfrageTastePruefen() {
  if (!dienst_.anfrage()) {
    // The next request waits its own second.
    if (anfrageWartet_ || anfrageTaste_) ++anfrageRunde_;
    anfrageWartet_ = false;
    anfrageTaste_ = false;
    return;
  }
  if (anfrageWartet_ || anfrageTaste_ || !fenster_->sichtbar() || fenster_->verkleinert()) return;
  anfrageWartet_ = true;
  Hauptschleife::gemeinsam().spaeter(Hauptansicht::anfrageTasteNach,
                                     solangeDa([runde = anfrageRunde_](Hilfeansicht& ansicht) {
                                       if (ansicht.anfrageRunde_ != runde || !ansicht.anfrageWartet_) return;
                                       ansicht.anfrageWartet_ = false;
                                       ansicht.anfrageTaste_ = true;
                                       ansicht.planen(false);
                                     }));
}

void Hilfeansicht::befehl(SitzungsBesitzer::Hilfefenster befehl) {
  aufHauptthread();
  if (befehl == SitzungsBesitzer::Hilfefenster::minimieren) {
    fenster_->verkleinern();
  } else {
    zeigen();
  }
}

void Hilfeansicht::erscheinen() {
  if (!Hauptansicht::tourBeimErscheinen(dienst_.bildschirmFrei(), dienst_.steuerungFrei())) return;
  Hauptschleife::gemeinsam().spaeter(Hauptansicht::tourNachErscheinen, solangeDa([](Hilfeansicht& ansicht) {
    if (ansicht.tourOffen_) return;
    ansicht.tourOffen_ = true;
    ansicht.tour_.erscheinen();
    ansicht.planen(false);
  }));
}

void Hilfeansicht::tourSchliessen() {
  tourOffen_ = false;
  Vorgaben::gemeinsam().setzen(tourGesehenSchluessel, true);
  planen(false);
}

std::optional<Uebertragung> Hilfeansicht::uebertragung(const std::string& id) const {
  for (const auto& u : dienst_.uebertragungen()) {
    if (u.id == id) return u;
  }
  return std::nullopt;
}

void Hilfeansicht::updateInstallieren() {
  if (updateBeschaeftigt_ || updates_.laeuft()) return;
  updateFehler_.clear();
  updateBeschaeftigt_ = true;
  planen(false);
  // Once the download is verified and before the program is replaced, a running session ends, as it
  // does when the user disconnects: the helper is told rather than cut off. The replacement waits until
  // that goodbye has left and the connection is closed, since the restart ends this process at once and
  // would cut off a goodbye still queued (closing waits for it at most half a second). A failed
  // download leaves the session alone.
  auto vorErsetzen = [schwach = dienst_.weak_from_this()] {
    auto getrennt = std::make_shared<std::promise<std::shared_ptr<LaufendeSitzung>>>();
    auto sitzung = getrennt->get_future();
    Hauptschleife::gemeinsam().posten([schwach, getrennt] {
      std::shared_ptr<LaufendeSitzung> laufend;
      if (auto dienst = schwach.lock()) {
        laufend = dienst->sitzung();
        dienst->trennen();
      }
      getrennt->set_value(std::move(laufend));
    });
    // The main loop may be gone at the very end of the process; the install does not wait for ever.
    if (sitzung.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return;
    if (const auto laufend = sitzung.get()) laufend->verbindung().schliessen();
  };
  Updates::nebenher<std::optional<std::string>>(
      [&updates = updates_, vorErsetzen] { return updates.installieren({}, vorErsetzen); },
      [schwach = std::weak_ptr(selbst_)](std::optional<std::string> fehler) {
        auto selbst = schwach.lock();
        if (!selbst || !*selbst) return;
        auto& ansicht = **selbst;
        ansicht.updateBeschaeftigt_ = false;
        ansicht.updateFehler_ = fehler.value_or("");
        ansicht.planen(false);
      });
}

void Hilfeansicht::ausfuehren(const Aktion& aktion) {
  aufHauptthread();
  switch (aktion.art) {
    case AktionsArt::keine:
      break;
    case AktionsArt::tourOeffnen:
      if (!tourOffen_) {
        tourOffen_ = true;
        tour_.erscheinen();
      }
      planen(false);
      break;
    case AktionsArt::idKopieren:
      // The digits only, so the helper can paste them into any field.
      Zwischenablage::gemeinsam().setzen(dienst_.id());
      break;
    case AktionsArt::passwortNeu:
      dienst_.passwortErneuern();
      break;
    case AktionsArt::erlaubenSetzen: {
      const bool an = aktion.wert == "1";
      // A control set from the model reports nothing back, but a toolkit may; an equal value is no
      // change and must not be stored again.
      if (an != dienst_.erlauben()) dienst_.erlauben.setzen(an);
      break;
    }
    case AktionsArt::designSetzen:
      if (!aktion.wert.empty() && aktion.wert != dienst_.design()) dienst_.design.setzen(aktion.wert);
      break;
    case AktionsArt::spracheSetzen:
      if ((aktion.wert == "de" || aktion.wert == "en") && aktion.wert != dienst_.sprache()) {
        dienst_.sprache.setzen(aktion.wert);
      }
      break;
    case AktionsArt::protokollZeigen:
      // The file manager's D-Bus call may wait seconds; the window stays responsive.
      Pool::gemeinsam().einreihen([datei = Protokoll::datei()] { Arbeitsplatz::gemeinsam().dateiZeigen(datei); });
      break;
    case AktionsArt::anleitungOeffnen:
      anleitung_ = artAusName(aktion.wert);
      planen(false);
      break;
    case AktionsArt::anleitungSchliessen:
      anleitung_.reset();
      // A tour asked for meanwhile follows now, from its first step.
      if (tourOffen_) tour_.erscheinen();
      planen(false);
      break;
    case AktionsArt::tourZurueck:
      tour_.zurueck();
      break;
    case AktionsArt::tourWeiter:
      tour_.weiter();
      break;
    case AktionsArt::tourFertig:
      tourSchliessen();
      break;
    case AktionsArt::anfrageAblehnen:
    case AktionsArt::anfrageErlauben:
      dienst_.anfrageBeantworten(aktion.art == AktionsArt::anfrageErlauben);
      break;
    case AktionsArt::nachrichtAendern:
      // The field shows it already: nothing to describe.
      nachricht_ = aktion.wert;
      break;
    case AktionsArt::nachrichtSenden:
      dienst_.chatSenden(nachricht_);
      // Emptied in every case, also when nothing was sent.
      nachricht_.clear();
      planen(false);
      break;
    case AktionsArt::mikroUmschalten:
      dienst_.mikroUmschalten();
      break;
    case AktionsArt::dateiSenden:
      dienst_.dateiWaehlen(fenster_->einheimisch());
      break;
    case AktionsArt::trennen:
      dienst_.trennen();
      break;
    case AktionsArt::uebertragungAbbrechen:
      if (const auto u = uebertragung(aktion.wert)) dienst_.uebertragungAbbrechen(u->nr, u->eingehend);
      break;
    case AktionsArt::dateiZeigen:
      if (const auto u = uebertragung(aktion.wert); u && u->ziel) {
        Pool::gemeinsam().einreihen([ziel = *u->ziel] { Arbeitsplatz::gemeinsam().dateiZeigen(ziel); });
      }
      break;
    case AktionsArt::updateSpaeter:
      updates_.spaeterSetzen();
      break;
    case AktionsArt::updateInstallieren:
      updateInstallieren();
      break;
  }
}

}  // namespace vyn
