#include "dienst/dienst.h"

#include <pthread.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <system_error>
#include <utility>

#include "basis/design.h"
#include "basis/handschlag.h"
#include "basis/krypto.h"
#include "basis/protokoll.h"
#include "basis/rechner.h"
#include "basis/schlange.h"
#include "basis/schluesselbund.h"
#include "basis/sprache.h"
#include "basis/text.h"
#include "plattform/hauptthread.h"
#include "plattform/neustart.h"
#include "plattform/rueckfrage.h"
#include "plattform/vorgaben.h"
#include "plattform/wachhalter.h"
#include "updates/cloud_modul.h"
#include "vyn/bau.h"

namespace vyn {

namespace {

using namespace std::chrono_literals;

constexpr const char* angefragtSchluessel = "bildschirmAngefragt";

std::shared_ptr<Vorgaben> vorgaben() { return Ablage<Vorgaben>::teilen(); }

std::string programmVersion() { return std::string(bau::version); }

std::string vorgabeText(const char* schluessel, std::string standard) {
  return Vorgaben::gemeinsam().text(schluessel).value_or(std::move(standard));
}

// The notices about screen recording. Their texts are chosen in the language of the moment they are
// shown.
struct HinweisVorlage {
  const char* titelDe;
  const char* titelEn;
  const char* textDe;
  const char* textEn;
  const char* symbol;
  // The one button, when there is one: label and tooltip.
  const char* knopfDe;
  const char* knopfEn;
  const char* tippDe;
  const char* tippEn;
  std::optional<double> dauer;
};

const HinweisVorlage veraltetVorlage = {
    "Bildschirmaufnahme nicht möglich",
    "Screen recording not possible",
    "VYN Remote kann den Bildschirm dieses Rechners nicht aufnehmen. Unter X11 braucht es dafür keine Freigabe; "
    "läuft die Sitzung unter Wayland, bei der Anmeldung eine Xorg-Sitzung wählen und VYN Remote neu starten.",
    "VYN Remote cannot record this computer's screen. On X11 it needs no permission for that; if the session runs "
    "on Wayland, choose an Xorg session at login and start VYN Remote again.",
    "exclamationmark.shield",
    // No settings window grants it on Linux: nothing to open.
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    std::nullopt,
};

const HinweisVorlage erkanntVorlage = {
    "Freigabe erkannt – VYN Remote startet neu",
    "Permission detected – VYN Remote restarts",
    "Die Bildschirmaufnahme ist jetzt möglich. Damit sie gilt, startet VYN Remote einmal neu.",
    "Screen recording is now possible. VYN Remote restarts once so that it applies.",
    "checkmark.shield",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    Dienst::freigabeHinweisDauer,
};

const HinweisVorlage schwarzVorlage = {
    "Nur schwarzes Bild",
    "Black picture only",
    "Die Bildschirmaufnahme liefert nur ein schwarzes Bild. Meist hilft ein Neustart von VYN Remote. Bleibt es "
    "schwarz, prüfen, ob die Sitzung unter X11 läuft und der Bildschirm nicht gesperrt ist.",
    "Screen recording only delivers a black picture. Restarting VYN Remote usually helps. If it stays black, check "
    "that the session runs on X11 and the screen is not locked.",
    "rectangle.slash",
    "Neu starten",
    "Restart",
    "VYN Remote beenden und sofort wieder öffnen (trennt die Sitzung)",
    "Quit VYN Remote and open it again right away (ends the session)",
    std::nullopt,
};

// The notice in the language of the moment it is asked for.
HinweisInhalt hinweisAus(const HinweisVorlage& vorlage, std::function<void()> aktion) {
  std::vector<HinweisKnopf> knoepfe;
  if (vorlage.knopfDe) {
    knoepfe.push_back({Sprache::text(vorlage.knopfDe, vorlage.knopfEn), Sprache::text(vorlage.tippDe, vorlage.tippEn),
                       true, std::move(aktion)});
  }
  return {Sprache::text(vorlage.titelDe, vorlage.titelEn), Sprache::text(vorlage.textDe, vorlage.textEn),
          vorlage.symbol, std::move(knoepfe), vorlage.dauer};
}

// Storage that is never destroyed: the shared service lives until the process ends, and its threads
// must never meet a destructor at exit.
template <class T>
union Dauerhaft {
  Dauerhaft() : wert() {}
  ~Dauerhaft() {}
  T wert;
};

}  // namespace

// One pending prompt: the answer is recorded, then the waiting connection thread is woken; the clock
// wakes it without an answer at the time limit. Main thread, clock and connection thread share it.
struct Dienst::OffeneAnfrage {
  // How often the waiting thread looks whether its helper is still connected. Nothing arrives from a
  // helper that waits for the answer, so only the end of its connection can be seen, and no wake-up
  // announces it; a fifth of a second is soon enough for a person and costs nothing.
  static constexpr auto verbindungsBlick = std::chrono::milliseconds(200);
  enum class Ende { ja, nein, weg };

  std::mutex sperre;
  std::condition_variable geweckt;
  bool antwortJa = false;
  bool signalisiert = false;
  bool abgelaufen = false;
  // Closes the alert while it is still open (empty when the prompt showed none); main thread only.
  std::function<void()> alarmZuruecknehmen;

  void antwortSetzen(bool ja) {
    std::scoped_lock lock(sperre);
    antwortJa = ja;
  }
  void signalisieren() {
    {
      std::scoped_lock lock(sperre);
      signalisiert = true;
    }
    geweckt.notify_all();
  }
  void ablaufen() {
    {
      std::scoped_lock lock(sperre);
      abgelaufen = true;
    }
    geweckt.notify_all();
  }
  // The answer when it was signalled before the time limit; `weg` once the connection has ended
  // before either; no otherwise.
  Ende warten(Kanal& kanal) {
    std::unique_lock lock(sperre);
    while (!geweckt.wait_for(lock, verbindungsBlick, [this] { return signalisiert || abgelaufen; })) {
      if (kanal.beendet()) return Ende::weg;
    }
    return signalisiert && antwortJa ? Ende::ja : Ende::nein;
  }
};

Dienst& Dienst::gemeinsam() {
  static Dauerhaft<std::shared_ptr<Dienst>> ablage;
  static std::once_flag einmal;
  std::call_once(einmal, [] {
    ablage.wert = std::make_shared<Dienst>(Bau{}, Testwerte{});
  });
  return *ablage.wert;
}

std::shared_ptr<Dienst> Dienst::fuerTest(Testwerte werte) {
  auto dienst = std::make_shared<Dienst>(Bau{}, std::move(werte));
  // Tests find the device password in place at once, as their keychains answer without asking anyone.
  dienst->passwort.setzen(dienst->kennung_->passwort());
  return dienst;
}

Dienst::Dienst(Bau, Testwerte werte)
    : id("", &aenderung),
      passwort("", &aenderung),
      server("verbinde", &aenderung),
      erlauben(true, &aenderung),
      anfrage(std::nullopt, &aenderung),
      sitzungName(std::nullopt, &aenderung),
      chat({}, &aenderung),
      bildschirmFrei(Freigaben::gemeinsam().bildschirmFrei(), &aenderung),
      steuerungFrei(Freigaben::gemeinsam().steuerungFrei(), &aenderung),
      neustartNoetig(false, &aenderung),
      helferSpricht(false, &aenderung),
      mikroAn(false, &aenderung),
      uebertragungen({}, &aenderung),
      design(vorgabeText("design", Design::standard), &aenderung),
      sprache(vorgabeText("sprache", Sprache::system()), &aenderung),
      wachHalten(Vorgaben::gemeinsam().schalter("wachHalten").value_or(true), &aenderung),
      heimnetzFehler("", &aenderung),
      werte_(std::move(werte)) {
  einrichten();
}

void Dienst::einrichten() {
  // The migration may copy the identity's inputs, so it runs before the identity is made.
  Kennung::alteEinstellungenUebernehmen(Vorgaben::gemeinsam(), "de.vynwerk.remote.mac", werte_.schluesselbundDienst);
  kennung_ = std::make_shared<Kennung>(vorgaben(), "mac", Kennung::geraetSamen(), werte_.schluesselbundDienst);
  erlauben.beiAenderung([this](const bool& an) {
    Vorgaben::gemeinsam().setzen("erlauben", an);
    if (fern_) fern_->aktivSetzen(an);
    wachHaltenPruefen();
  });
  id.setzen(kennung_->id());
  erlauben.setzen(kennung_->erlauben());
  Design::aktuellSetzen(design());
  Sprache::setzen(sprache());
  handlerSetzen();
}

void Dienst::handlerSetzen() {
  design.beiAenderung([](const std::string& schluessel) {
    Vorgaben::gemeinsam().setzen("design", schluessel);
    Design::aktuellSetzen(schluessel);
  });
  sprache.beiAenderung([](const std::string& neu) {
    Vorgaben::gemeinsam().setzen("sprache", neu);
    Sprache::setzen(neu);
  });
  wachHalten.beiAenderung([this](const bool& an) {
    Vorgaben::gemeinsam().setzen("wachHalten", an);
    wachHaltenPruefen();
  });
}

Dienst::~Dienst() { stoppen(); }

std::optional<std::string> Dienst::plattformKennung() { return Kennung::plattformKennung(); }

void Dienst::alteEinstellungenUebernehmen() { Kennung::alteEinstellungenUebernehmen(); }

std::shared_ptr<LaufendeSitzung> Dienst::sitzung() const {
  std::scoped_lock lock(sperre_);
  return sitzung_;
}

std::string Dienst::festesPasswort() const {
  std::scoped_lock lock(sperre_);
  return festesPasswort_;
}

void Dienst::festesPasswortSetzen(std::string neu) {
  nurHauptthread();
  {
    std::scoped_lock lock(sperre_);
    festesPasswort_ = std::move(neu);
    festVomNutzer_ = true;
  }
  aufHaupt([](Dienst& d) { d.wachHaltenPruefen(); });
}

void Dienst::schluesselbundLesen() {
  nurHauptthread();
  {
    std::scoped_lock lock(sperre_);
    schluesselbundOffen_ = true;
  }
  Pool::gemeinsam().einreihen([kennung = kennung_, schwach = weak_from_this()] {
    auto geraet = kennung->passwort();
    auto fest = Schluesselbund::lesen("festesPasswort").value_or("");
    if (auto dienst = schwach.lock()) {
      {
        std::scoped_lock lock(dienst->sperre_);
        if (!dienst->festVomNutzer_) dienst->festesPasswort_ = std::move(fest);
        dienst->schluesselbundOffen_ = false;
      }
      dienst->schluesselbundGelesen_.notify_all();
      dienst->aufHaupt([geraet = std::move(geraet)](Dienst& d) {
        d.passwort.setzen(geraet);
        d.wachHaltenPruefen();
      });
    }
  });
}

void Dienst::passwortErneuern(std::function<void()> fertig) {
  assert(Hauptschleife::gemeinsam().istHauptthread());
  // The user asked for it: a keychain whose unlock was declined may ask once more.
  Schluesselbund::wiederFragen();
  Pool::gemeinsam().einreihen([kennung = kennung_, schwach = weak_from_this(), fertig = std::move(fertig)]() mutable {
    auto neu = kennung->passwortNeu();
    Hauptschleife::gemeinsam().posten([schwach, neu = std::move(neu), fertig = std::move(fertig)]() mutable {
      if (auto dienst = schwach.lock()) dienst->passwort.setzen(std::move(neu));
      if (fertig) fertig();
    });
  });
}

void Dienst::aufHaupt(std::function<void(Dienst&)> arbeit) {
  Hauptschleife::gemeinsam().posten([schwach = weak_from_this(), arbeit = std::move(arbeit)] {
    if (auto dienst = schwach.lock()) arbeit(*dienst);
  });
}

void Dienst::aufHauptSpaeter(Uhr::Dauer dauer, std::function<void(Dienst&)> arbeit) {
  Hauptschleife::gemeinsam().spaeter(dauer, [schwach = weak_from_this(), arbeit = std::move(arbeit)] {
    if (auto dienst = schwach.lock()) arbeit(*dienst);
  });
}

std::string Dienst::relaisAdresse() const {
  if (werte_.relaisAdresse) return *werte_.relaisAdresse;
  return Fernzugang::adresse(Vorgaben::gemeinsam());
}

std::string Dienst::rechnername() const { return werte_.rechnername ? *werte_.rechnername : Rechner::name(); }

void Dienst::starten() {
  nurHauptthread();
  if (gestartet_) return;
  gestartet_ = true;
  // Read now: the migration may have copied an older edition's relay address.
  const auto adresse = relaisAdresse();
  std::weak_ptr<Dienst> schwach = weak_from_this();
  if (werte_.mitRelais) relaisStarten(adresse);
  CloudModul::gemeinsam().einrichten(id(), adresse);
  heimnetz();
  suche();
  wachHaltenPruefen();
  auto& freigaben = Freigaben::gemeinsam();
  if (!freigaben.bildschirmFrei() && Vorgaben::gemeinsam().schalter(angefragtSchluessel) == true) {
    aufHauptSpaeter(veraltetNachStart, [](Dienst& d) { d.veraltetHinweisen(false); });
  } else if (freigaben.bildschirmFrei()) {
    Vorgaben::gemeinsam().entfernen(angefragtSchluessel);
  }
  pruefTakt_ = Hauptschleife::gemeinsam().takt(pruefTakt, [schwach] {
    if (auto dienst = schwach.lock()) dienst->freigabenPruefen();
  });
}

void Dienst::relaisStarten(const std::string& adresse) {
  std::weak_ptr<Dienst> schwach = weak_from_this();
  fern_ = Fernzugang::erstellen(
      adresse, id(), kennung_->geheimnis(), programmName, programmVersion(),
      [schwach](std::unique_ptr<Kanal> kanal) {
        auto verbindung = Verbindung::erstellen(std::move(kanal), true);
        if (auto dienst = schwach.lock()) {
          dienst->bedienen(std::move(verbindung));
        } else {
          verbindung->schliessen();
        }
      },
      [schwach](Fernzugang::Zustand zustand) {
        if (auto dienst = schwach.lock()) dienst->serverZustand(zustand);
      });
  fern_->aktivSetzen(erlauben());
  fern_->starten();
}

void Dienst::serverZustand(Fernzugang::Zustand zustand) {
  switch (zustand) {
    case Fernzugang::Zustand::verbunden:
      Protokoll::schreiben("VYN-Server: angemeldet");
      aufHaupt([](Dienst& d) { d.server.setzen("verbunden"); });
      break;
    case Fernzugang::Zustand::getrennt:
      Protokoll::schreiben("VYN-Server: getrennt");
      aufHaupt([](Dienst& d) { d.server.setzen("getrennt"); });
      break;
    case Fernzugang::Zustand::idBelegt: {
      auto& speicher = Vorgaben::gemeinsam();
      speicher.setzen("idVersuch", speicher.ganzzahl("idVersuch").value_or(0) + 1);
      auto neu = kennung_->id();
      // Before the report returns, so the next registration already carries it.
      if (fern_) fern_->idSetzen(neu);
      aufHaupt([neu](Dienst& d) { d.id.setzen(neu); });
      break;
    }
  }
}

// ---- Serving a connection and the accept prompt ----

void Dienst::bedienen(std::shared_ptr<Verbindung> verbindung) {
  auto platz = anmeldeplaetze_.nehmen();
  if (!platz) {
    ueberlastMelden(verbindung->ueberServer() ? "VYN-Server" : verbindung->kanal().gegenstelle());
    verbindung->kanal().schliessen();
    return;
  }
  bedienen(std::move(verbindung), std::move(*platz));
}

void Dienst::ueberlastMelden(const std::string& gegenstelle) {
  const auto zurueck = ueberlastMeldung_.faellig();
  if (!zurueck) return;
  std::string zeile = "Abgewiesen: schon " + std::to_string(anmeldeplaetze_.anzahl()) +
                      " Anmeldungen offen, Verbindung von " + (gegenstelle.empty() ? "?" : gegenstelle);
  if (*zurueck > 0) zeile += " (dazu " + std::to_string(*zurueck) + " weitere seit der letzten Meldung)";
  Protokoll::schreiben(zeile);
}

void Dienst::bedienen(std::shared_ptr<Verbindung> verbindung, Anmeldeplaetze::Platz platz) {
  Handschlag::Angaben angaben;
  angaben.id = kennung_->id();
  angaben.name = rechnername();
  angaben.typ = "mac";
  angaben.programm = programmName;
  angaben.version = programmVersion();
  angaben.passwort = kennung_->passwort();
  angaben.erlaubt = kennung_->erlauben();
  {
    std::unique_lock lock(sperre_);
    // A login must not find the service without its fixed password.
    schluesselbundGelesen_.wait(lock, [this] { return !schluesselbundOffen_; });
    angaben.belegt = sitzung_ != nullptr;
    angaben.fest = festesPasswort_;
  }
  auto anmeldung = Handschlag::pruefen(verbindung, angaben, fehler_);
  // Decided: from here on this helper waits for the user or holds the session, both of which admit
  // one at a time anyway.
  platz.freigeben();
  if (!anmeldung) return;

  const bool ueberServer = verbindung->ueberServer();
  const auto anzeige = anmeldung->anzeige();
  Protokoll::schreiben("Anfrage von " + anzeige + " über " + (ueberServer ? "VYN-Server" : "Heimnetz") +
                       (anmeldung->fest ? " (festes Passwort)" : ""));

  if (!anmeldung->fest) {
    const auto weg = ueberServer ? Sprache::text("Übers Internet", "Over the internet")
                                 : Sprache::text("Heimnetz", "Home network");
    switch (fragen(anzeige, weg, verbindung->kanal())) {
      case Entscheid::ja:
        break;
      case Entscheid::weg:
        // The helper gave up or lost its line: it hears no answer, and a retry of its finds the prompt
        // free. Not a failed login.
        Protokoll::schreiben("Anfrage zurückgezogen: " + anzeige + " hat die Verbindung getrennt");
        verbindung->schliessen();
        return;
      case Entscheid::belegt:
        // Consent is given to one helper at a time; a second one waits for nobody's answer.
        Protokoll::schreiben("Abgelehnt (belegt): " + anzeige + " kam, während schon eine Anfrage wartete");
        Handschlag::ablehnen(verbindung, Handschlag::Grund::belegt);
        return;
      case Entscheid::nein:
        Protokoll::schreiben("Anfrage abgelehnt");
        Handschlag::ablehnen(verbindung, Handschlag::Grund::nein);
        return;
    }
  }

  if (!Freigaben::gemeinsam().bildschirmFrei()) {
    Protokoll::schreiben("Fehler: Bildschirmaufnahme nicht freigegeben, Verbindung abgelehnt");
    Hauptschleife::gemeinsam().posten([] { Freigaben::gemeinsam().bildschirmAnfragen(); });
    // Under X11 there is nothing to grant: the screen stays hidden only in a Wayland session (or with no
    // X display at all), and what helps there is an X11 session.
    const auto text = Sprache::text(
        "Der Bildschirm dort kann nicht gezeigt werden: In einer Wayland-Sitzung sieht VYN Remote ihn nicht. "
        "Bitte dort abmelden und auf dem Anmeldebildschirm eine X11-Sitzung wählen (GNOME: „GNOME on Xorg“), "
        "dann VYN Remote wieder öffnen.",
        "The screen there cannot be shown: in a Wayland session VYN Remote cannot see it. Please log out there, "
        "choose an X11 session on the login screen (GNOME: “GNOME on Xorg”) and open VYN Remote again.");
    const auto bytes = alsBytes(text);
    verbindung->senden(NachrichtenArt::chatText, Bytes(bytes.begin(), bytes.end()));
    Handschlag::ablehnen(verbindung, Handschlag::Grund::nein);
    return;
  }

  auto sitzung = Sitzungen::gemeinsam()->erstellen(verbindung, anzeige, weak_from_this());
  if (!sitzung) {
    Handschlag::ablehnen(verbindung, Handschlag::Grund::nein);
    return;
  }
  bool genommen = false;
  {
    // Two logins may pass the busy check side by side; the first to get here holds the screen.
    std::scoped_lock lock(sperre_);
    genommen = !sitzung_;
    if (genommen) sitzung_ = sitzung;
  }
  if (!genommen) {
    Protokoll::schreiben("Abgelehnt (belegt): mit " + anzeige + " wäre eine zweite Sitzung gelaufen");
    Handschlag::ablehnen(verbindung, Handschlag::Grund::belegt);
    return;
  }
  aufHaupt([anzeige](Dienst& d) {
    d.wachHaltenPruefen();
    d.sitzungName.setzen(anzeige);
    d.chat.setzen({});
    d.helferSpricht.setzen(false);
    d.mikroAn.setzen(false);
    if (d.sitzungBegonnen) d.sitzungBegonnen();
  });

  sitzung->laufen();

  {
    std::scoped_lock lock(sperre_);
    if (sitzung_ == sitzung) sitzung_.reset();
  }
  aufHaupt([](Dienst& d) {
    d.wachHaltenPruefen();
    d.sitzungName.setzen(std::nullopt);
    d.helferSpricht.setzen(false);
    d.mikroAn.setzen(false);
  });
}

Dienst::Entscheid Dienst::fragen(const std::string& name, const std::string& weg, Kanal& kanal) {
  auto offen = std::make_shared<OffeneAnfrage>();
  {
    // Taken where the prompt starts, not from the busy flag the login saw: a prompt never stands for
    // two helpers, and none is shown while a session holds the screen.
    std::scoped_lock lock(sperre_);
    if (anfrage_ || sitzung_) return Entscheid::belegt;
    anfrage_ = offen;
  }
  // No answer in time counts as no. The limit runs from before the request is shown.
  auto& uhr = Uhr::gemeinsam();
  const auto wecker = uhr.nach(werte_.anfrageFrist, [offen] { offen->ablaufen(); });
  aufHaupt([offen, name, weg](Dienst& d) { d.anfrageZeigen(offen, name, weg); });
  const auto ende = offen->warten(kanal);
  uhr.absagen(wecker);
  const bool verbindungWeg = ende == OffeneAnfrage::Ende::weg;
  // The clearing is queued before the slot is freed, so it can never land after a later prompt's name.
  aufHaupt([offen, verbindungWeg](Dienst& d) {
    std::shared_ptr<OffeneAnfrage> jetzt;
    {
      std::scoped_lock lock(d.sperre_);
      jetzt = d.anfrage_;
    }
    if (!jetzt || jetzt == offen) d.anfrage.setzen(std::nullopt);
    // A prompt whose helper is gone leaves no alert behind. One that timed out keeps it: the user may
    // be reading it, and its late answer is harmless.
    if (verbindungWeg && offen->alarmZuruecknehmen) offen->alarmZuruecknehmen();
  });
  {
    std::scoped_lock lock(sperre_);
    if (anfrage_ == offen) anfrage_.reset();
  }
  switch (ende) {
    case OffeneAnfrage::Ende::ja:
      return Entscheid::ja;
    case OffeneAnfrage::Ende::weg:
      return Entscheid::weg;
    case OffeneAnfrage::Ende::nein:
      break;
  }
  return Entscheid::nein;
}

void Dienst::anfrageZeigen(const std::shared_ptr<OffeneAnfrage>& offen, const std::string& name,
                           const std::string& weg) {
  {
    std::scoped_lock lock(sperre_);
    // Already over (timed out before the main thread got here): nothing to show.
    if (anfrage_ != offen) return;
  }
  anfrage.setzen(name);
  auto& rueckfrage = Rueckfrage::gemeinsam();
  rueckfrage.aufmerksamkeitWecken();
  if (anfrageAnzeigen) {
    anfrageAnzeigen(name, weg);
    return;
  }
  if (hilfeFensterVorholen && hilfeFensterVorholen()) return;
  std::weak_ptr<Dienst> schwach = weak_from_this();
  std::weak_ptr<OffeneAnfrage> nur = offen;
  offen->alarmZuruecknehmen = rueckfrage.stellen(
      {Sprache::text(name + " möchte sich verbinden", name + " wants to connect"),
       Sprache::text("Der Helfer sieht deinen Bildschirm und kann ihn steuern. Du kannst jederzeit trennen.",
                     "The helper sees your screen and can control it. You can disconnect at any time."),
       Sprache::text("Erlauben", "Allow"), Sprache::text("Ablehnen", "Decline")},
      [schwach, nur](bool ja) {
        auto dienst = schwach.lock();
        auto anfrage = nur.lock();
        // An alert left open past its prompt answers nothing.
        if (dienst && anfrage) dienst->anfrageBeantworten(ja, anfrage);
      });
}

void Dienst::anfrageBeantworten(bool ja) { anfrageBeantworten(ja, nullptr); }

void Dienst::trennen() {
  auto laufend = sitzung();
  if (!laufend) return;
  laufend->verbindung().senden(NachrichtenArt::sitzungEnde);
  // The session is held until its connection is closed, so the connection outlives the close.
  Pool::gemeinsam().einreihen([laufend] { laufend->verbindung().schliessen(); });
}

void Dienst::anfrageBeantworten(bool ja, const std::shared_ptr<OffeneAnfrage>& nur) {
  nurHauptthread();
  std::shared_ptr<OffeneAnfrage> offen;
  {
    std::scoped_lock lock(sperre_);
    offen = anfrage_;
  }
  if (nur && offen != nur) return;
  if (offen) offen->antwortSetzen(ja);
  anfrage.setzen(std::nullopt);
  if (offen) offen->signalisieren();
}

// ---- Permissions, notices, relaunch ----

void Dienst::freigabenPruefen() {
  auto& freigaben = Freigaben::gemeinsam();
  const bool bild = freigaben.bildschirmFrei();
  const bool steuer = freigaben.steuerungFrei();
  if (bild && !bildschirmFrei()) freigabeErkannt();
  if (bildschirmFrei() != bild) bildschirmFrei.setzen(bild);
  if (bild && neustartNoetig()) neustartNoetig.setzen(false);
  if (steuerungFrei() != steuer) steuerungFrei.setzen(steuer);
}

void Dienst::freigabeErkannt() {
  Vorgaben::gemeinsam().entfernen(angefragtSchluessel);
  Protokoll::schreiben(std::string("Freigabe Bildschirmaufnahme erkannt, ") + programmName + " startet neu");
  if (sitzung()) return;
  hinweisMelden(hinweisAus(erkanntVorlage, nullptr));
  aufHauptSpaeter(neustartNachFreigabe, [](Dienst& d) {
    if (!d.sitzung()) neuStarten();
  });
}

void Dienst::bildschirmFreigeben() {
  nurHauptthread();
  auto& freigaben = Freigaben::gemeinsam();
  if (freigaben.bildschirmFrei()) {
    bildschirmFrei.setzen(true);
    neustartNoetig.setzen(false);
    return;
  }
  auto& speicher = Vorgaben::gemeinsam();
  const bool schonAngefragt = speicher.schalter(angefragtSchluessel) == true;
  speicher.setzen(angefragtSchluessel, true);
  freigaben.einstellungenOeffnen(FreigabeArt::bildschirm);
  freigaben.bildschirmAnfragen();
  neustartNoetig.setzen(true);
  Protokoll::schreiben("Bildschirmaufnahme angefragt, Systemeinstellungen › Bildschirmaufnahme geöffnet");
  if (schonAngefragt) aufHauptSpaeter(veraltetNachAnfrage, [](Dienst& d) { d.veraltetHinweisen(true); });
}

void Dienst::steuerungFreigeben() {
  nurHauptthread();
  auto& freigaben = Freigaben::gemeinsam();
  if (freigaben.steuerungFrei()) {
    steuerungFrei.setzen(true);
    return;
  }
  freigaben.einstellungenOeffnen(FreigabeArt::steuerung);
  freigaben.steuerungAnfragen();
}

void Dienst::steuerungZuruecksetzen() {
  nurHauptthread();
  // X11 keeps no list of programs allowed to control the desktop, so there is no entry to reset and no
  // tool whose exit status could be logged.
  Protokoll::schreiben("Bedienungshilfen-Eintrag nicht zurückgesetzt (unter X11 gibt es keinen)");
  aufHauptSpaeter(steuerungNachZuruecksetzen, [](Dienst& d) { d.einstellungenOeffnen(FreigabeArt::steuerung); });
}

void Dienst::einstellungenOeffnen(FreigabeArt art) {
  nurHauptthread();
  auto& freigaben = Freigaben::gemeinsam();
  if (art == FreigabeArt::steuerung) {
    freigaben.steuerungAnfragen();
  } else if (!freigaben.bildschirmFrei()) {
    Vorgaben::gemeinsam().setzen(angefragtSchluessel, true);
    freigaben.bildschirmAnfragen();
    neustartNoetig.setzen(true);
  }
  freigaben.einstellungenOeffnen(art);
}

void Dienst::veraltetHinweisen(bool erneut) {
  nurHauptthread();
  if (Freigaben::gemeinsam().bildschirmFrei()) return;
  if (!erneut && hinweisVeraltetGezeigt_) return;
  hinweisVeraltetGezeigt_ = true;
  Protokoll::schreiben("Hinweis: Bildschirmaufnahme nicht möglich");
  hinweisMelden(
      hinweisAus(veraltetVorlage, [] { Freigaben::gemeinsam().einstellungenOeffnen(FreigabeArt::bildschirm); }));
}

void Dienst::schwarzbildErkannt() { hinweisMelden(hinweisAus(schwarzVorlage, [] { Dienst::neuStarten(); })); }

void Dienst::hinweisMelden(HinweisInhalt inhalt) {
  aufHaupt([inhalt = std::move(inhalt)](Dienst& d) { d.hinweis.senden(inhalt); });
}

void Dienst::neuStarten() {
  auto& neustart = Neustart::gemeinsam();
  // The process ends even when the new copy could not be arranged: it does not come back by itself,
  // and the log says why.
  if (!neustart.nachEndeStarten(eigenesProgramm(), neustartWarten)) {
    Protokoll::schreiben("Fehler: Neustart konnte nicht vorbereitet werden");
  }
  neustart.beenden();
}

void Dienst::wachHaltenPruefen() {
  nurHauptthread();
  const bool noetig = sitzung() || (wachHalten() && erlauben() && !festesPasswort().empty());
  auto& halter = Wachhalter::gemeinsam();
  if (noetig && !wachAn_) {
    // A failed take changes nothing: the next check tries again.
    if (!halter.nehmen(wachGrund)) return;
    wachAn_ = true;
    Protokoll::schreiben("Mac bleibt wach (Fernzugriff an)");
  } else if (!noetig && wachAn_) {
    halter.freigeben();
    wachAn_ = false;
    Protokoll::schreiben("Mac darf wieder schlafen");
  }
}

// ---- LAN listener and discovery ----

void Dienst::heimnetz() {
  lauscher_ = Netzzugang::gemeinsam().lauschen("", werte_.lanPort);
  if (!lauscher_) {
    // Most often another copy of the program, of another user or session, holds the port.
    const std::string grund = std::strerror(errno);
    const auto port = std::to_string(werte_.lanPort);
    Protokoll::schreiben("Heimnetz: TCP " + port + " nicht verfügbar (" + grund + "), im Heimnetz nicht erreichbar");
    heimnetzFehler.setzen(Sprache::text("TCP-Port " + port + " nicht verfügbar: " + grund,
                                        "TCP port " + port + " not available: " + grund));
    return;
  }
  lauscherFaden_ = std::thread([this, lauscher = lauscher_.get()] {
    pthread_setname_np(pthread_self(), "vyn.lauscher");
    while (!lauscherEnde_) {
      auto transport = lauscher->annehmen(std::nullopt);
      if (transport) {
        lanVerbindung(std::move(transport));
      } else if (!lauscherEnde_) {
        // Out of descriptors or another passing error: give the system a moment instead of spinning.
        std::this_thread::sleep_for(100ms);
      }
    }
  });
}

void Dienst::lanVerbindung(std::unique_ptr<Transport> transport) {
  // Taken here on the listener's thread, before a thread exists for the connection: beyond the bound
  // a flood of connections costs a descriptor for a moment and nothing else.
  auto platz = anmeldeplaetze_.nehmen();
  if (!platz) {
    ueberlastMelden(transport->gegenstelle());
    transport->schliessen();
    return;
  }
  // Shared with the thread only until it takes the channel, so that a thread that cannot start leaves
  // the channel here to be closed.
  auto halter = std::make_shared<std::unique_ptr<Kanal>>(std::make_unique<Kanal>(std::move(transport)));
  std::weak_ptr<Dienst> schwach = weak_from_this();
  try {
    std::thread([schwach, halter, platz = std::move(*platz)]() mutable {
      pthread_setname_np(pthread_self(), "vyn.heimnetz");
      auto kanal = std::move(*halter);
      if (!kanal->starten(lanStartFrist)) return;
      auto verbindung = Verbindung::erstellen(std::move(kanal), false);
      if (auto dienst = schwach.lock()) {
        dienst->bedienen(std::move(verbindung), std::move(platz));
      } else {
        verbindung->schliessen();
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread nobody would serve it: closed at once.
    if (*halter) (*halter)->schliessen();
  }
}

void Dienst::suche() {
  antworter_ = Heimnetz::Antworter::starten(
      [kennung = kennung_, name = werte_.rechnername](std::string_view datagramm) -> std::optional<std::string> {
        const auto eigene = kennung->id();
        if (!Heimnetz::istSucheNach(datagramm, eigene) || !kennung->erlauben()) return std::nullopt;
        return Heimnetz::antwortText(eigene, name ? *name : Rechner::name());
      },
      werte_.suchPort);
}

std::uint16_t Dienst::lanPort() const { return lauscher_ ? lauscher_->port() : 0; }

std::uint16_t Dienst::suchPort() const { return antworter_ ? antworter_->port() : 0; }

void Dienst::stoppen() {
  lauscherEnde_ = true;
  if (lauscher_) lauscher_->schliessen();
  if (lauscherFaden_.joinable()) {
    if (lauscherFaden_.get_id() == std::this_thread::get_id()) {
      lauscherFaden_.detach();
    } else {
      lauscherFaden_.join();
    }
  }
  antworter_.reset();
  pruefTakt_.stoppen();
  if (fern_) fern_->beenden();
}

// --- What the running session reports, and the session's chat, transfers and microphone ---

void Dienst::helferSprechen(bool an) { helferSpricht.setzen(an); }

void Dienst::hilfefensterBefehl(Hilfefenster befehl) {
  if (hilfefenster) hilfefenster(befehl);
}

void Dienst::chatSenden(const std::string& text) {
  nurHauptthread();
  const auto zeile = leerraumBeschneiden(text);
  auto laufend = sitzung();
  if (zeile.empty() || !laufend) return;
  const auto bytes = alsBytes(zeile);
  laufend->verbindung().senden(NachrichtenArt::chatText, Bytes(bytes.begin(), bytes.end()));
  auto liste = chat();
  liste.push_back({Krypto::uuid(), false, zeile, std::chrono::system_clock::now()});
  chat.setzen(std::move(liste));
}

void Dienst::chatEmpfangen(std::string text) {
  ChatZeile zeile{Krypto::uuid(), true, std::move(text), std::chrono::system_clock::now()};
  aufHaupt([zeile = std::move(zeile)](Dienst& d) {
    auto liste = d.chat();
    liste.push_back(zeile);
    d.chat.setzen(std::move(liste));
  });
}

void Dienst::uebertragung(Uebertragung zeile) {
  aufHaupt([zeile = std::move(zeile)](Dienst& d) {
    auto liste = d.uebertragungen();
    // The help window shows only the last rows: finished ones make room once the list grows past six.
    if (liste.size() > 6) {
      std::erase_if(liste, [](const Uebertragung& u) { return u.zustand != "laeuft"; });
    }
    std::erase_if(liste, [&](const Uebertragung& u) { return u.id == zeile.id; });
    liste.push_back(zeile);
    d.uebertragungen.setzen(std::move(liste));
  });
}

void Dienst::fortschritt(std::string id, std::int64_t fertig, std::optional<std::string> zustand) {
  aufHaupt([id = std::move(id), fertig, zustand = std::move(zustand)](Dienst& d) {
    auto liste = d.uebertragungen();
    auto zeile = std::find_if(liste.begin(), liste.end(), [&](const Uebertragung& u) { return u.id == id; });
    if (zeile == liste.end()) return;
    if (fertig >= 0) zeile->fertig = fertig;
    if (zustand) zeile->zustand = *zustand;
    d.uebertragungen.setzen(std::move(liste));
  });
}

void Dienst::dateiWaehlen(void* eltern) {
  nurHauptthread();
  auto laufend = sitzung();
  if (!laufend) return;
  // The files go to the session that was running when the panel opened, and to no later one.
  std::weak_ptr<LaufendeSitzung> fuer = laufend;
  Rueckfrage::gemeinsam().dateienWaehlen(Sprache::text("Senden", "Send"), Sprache::text("Abbrechen", "Cancel"),
                                        [fuer](std::vector<std::string> pfade) {
                                          auto s = fuer.lock();
                                          if (!s) return;
                                          for (const auto& pfad : pfade) s->dateiSenden(pfad);
                                        },
                                        eltern);
}

void Dienst::uebertragungAbbrechen(int nr, bool eingehend) {
  nurHauptthread();
  if (auto laufend = sitzung()) laufend->uebertragungAbbrechen(nr, eingehend);
}

void Dienst::mikroUmschalten() {
  nurHauptthread();
  auto laufend = sitzung();
  if (!laufend) return;
  if (mikroAn()) {
    laufend->mikro(false);
    mikroAn.setzen(false);
    return;
  }
  // The sound server asks for no consent, so access counts as granted; the answer still arrives on a
  // worker thread, since starting the capture waits for the sound server.
  Pool::gemeinsam().einreihen([schwach = weak_from_this(), fuer = std::weak_ptr<LaufendeSitzung>(laufend)] {
    auto s = fuer.lock();
    const bool laeuft = s && s->mikro(true);
    auto dienst = schwach.lock();
    if (!dienst) return;
    dienst->aufHaupt([laeuft, fuer](Dienst& d) {
      // A session that ended meanwhile has already set the switch off; a late answer leaves it so.
      if (d.sitzung() != fuer.lock()) return;
      d.mikroAn.setzen(laeuft);
    });
  });
}

}  // namespace vyn
