#include "fenster/sitzungsfenster.h"

#include <pthread.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cassert>
#include <chrono>
#include <thread>

#include "basis/protokoll.h"
#include "basis/rechner.h"
#include "basis/schlange.h"
#include "basis/verbindung.h"
#include "fenster/betrachterpfade.h"
#include "plattform/zwischenablage.h"
#include "vyn/bau.h"
#include "plattform/hauptthread.h"

namespace vyn {

namespace {

// The way the host was reached, as the log names it.
std::string weg(const HelferErgebnis& info, const char* ueberServer) {
  return info.v && info.v->ueberServer() ? std::string(ueberServer) : "Heimnetz " + info.adresse;
}

bool gleichOhneGross(const std::string& a, const std::string& b) {
  return icu::UnicodeString::fromUTF8(a).caseCompare(icu::UnicodeString::fromUTF8(b), U_FOLD_CASE_DEFAULT) == 0;
}

}  // namespace

std::shared_ptr<Sitzungsfenster> Sitzungsfenster::erstellen(std::shared_ptr<WebAnsichten> ansichten,
                                                            HelferErgebnis info, Daten& daten, DesignQuelle design,
                                                            std::string macSkript) {
  nurHauptthread();
  assert(info.v && "a viewer window needs the logged-in connection");
  auto fenster = WebFenster::oeffnen<Sitzungsfenster>(std::move(ansichten), std::move(info), daten, std::move(design),
                                                      std::move(macSkript));
  std::weak_ptr<Sitzungsfenster> schwach = fenster;
  fenster->web().kuerzelAnSeite([schwach] {
    const auto f = schwach.lock();
    // Key combinations only reach a focused window, so focus needs no question here.
    return f && f->einst_.steuern() && !f->selbst();
  });
  return fenster;
}

Sitzungsfenster::Sitzungsfenster(std::shared_ptr<WebAnsichten> ansichten, HelferErgebnis info, Daten& daten,
                                 DesignQuelle design, std::string macSkript)
    : WebFenster(std::move(ansichten),
                 Seite{seite, titelAnfang + info.name, WebFenster::hintergrund(design()), breite, hoehe,
                       {std::move(macSkript)}, true}),
      v_(info.v),
      info_(std::move(info)),
      daten_(daten),
      design_(std::move(design)),
      einst_(daten.sitzung(), daten.text("qualitaet", "mittel")),
      seit_(Uhr::gemeinsam().jetzt()),
      bildflaeche_(web().bildflaeche()),
      kern_(Betrachterkern::erstellen(v_, {info_.id, info_.typ}, anschluss(),
                                      static_cast<float>(daten.zahl("lautstaerke", 100)) / 100.0f,
                                      [&daten](const std::string& id) { return daten.vorschauDatei(id); })),
      eingabe_(Eingabeschlange::erstellen(v_, [kern = std::weak_ptr<Betrachterkern>(kern_)] {
        const auto k = kern.lock();
        return k ? Eingabeschlange::Ping{k->pingGesendet(), k->pingZeit()} : Eingabeschlange::Ping{};
      })) {
  if (!bildflaeche_) return;
  // The statistics count what the user saw.
  kern_->fach().gezeigteZaehlen();
  bildflaeche_->gezeichnet = [fach = std::weak_ptr<Bildfach>(kern_->fach().shared_from_this())](std::int64_t) {
    if (auto f = fach.lock()) f->gezeigt();
  };
}

Sitzungsfenster::~Sitzungsfenster() = default;

void Sitzungsfenster::zeigen() {
  nurHauptthread();
  maximiertZeigen();
  Protokoll::schreiben("Sitzung beginnt mit " + info_.name + " (" + info_.id + ", " + info_.typ + ") über " +
                       weg(info_, "Internet"));

  std::thread([schwach = std::weak_ptr<Sitzungsfenster>(teilen())] {
    ::pthread_setname_np(::pthread_self(), "vyn.empfang");
    auto fenster = schwach.lock();
    if (!fenster) return;
    fenster->kern_->empfangen();
    // The last hold may be this one: the window goes on the main thread, as every window does.
    Hauptschleife::gemeinsam().posten([fenster = std::move(fenster)]() mutable { fenster.reset(); });
  }).detach();

  std::weak_ptr<Sitzungsfenster> schwach = teilen();
  takt_ = Hauptschleife::gemeinsam().takt(taktDauer, [schwach] {
    if (auto f = schwach.lock()) f->kern_->sekunde();
  });
  ablageTakt_ = Hauptschleife::gemeinsam().takt(ablageTaktDauer, [schwach] {
    if (auto f = schwach.lock()) f->kern_->ablagePruefen();
  });
  einstellungSchicken();
  if (daten_.schalter("sitzungVollbild")) {
    Hauptschleife::gemeinsam().spaeter(vollbildVerzug, [f = teilen()] {
      if (!f->schliesst_) f->fenster().vollbildSetzen(!f->fenster().vollbild());
    });
  }
}

bool Sitzungsfenster::selbst() const {
  return selbst(info_, Rechner::name(), Rechner::anmeldename(), Rechner::vollerName());
}

bool Sitzungsfenster::selbst(const HelferErgebnis& info, const std::string& rechnername,
                             const std::string& anmeldename, const std::string& vollerName) {
  // A host of this program names its user by the full name; others by the login name.
  return gleichOhneGross(rechnername, info.name) && (info.benutzer == anmeldename || info.benutzer == vollerName);
}

void Sitzungsfenster::behandeln(const std::string& name, const json& parameter, Antworten antwort) {
  nurHauptthread();
  if (name == "bereit") {
    // A page that starts again has forgotten what it held down.
    allesLoslassen();
    antwort(startObjekt());
    bildGroesseMelden();
    // An end that came before the page listened (or before a reload) is told again.
    if (kern_->empfangBeendet() && !schliesst_) senden("ende");
  } else if (name == "zu") {
    antwort(nullptr);
    beenden();
  } else if (name == "vollbild") {
    fenster().vollbildSetzen(!fenster().vollbild());
    antwort(nullptr);
  } else if (name == "einstellungen") {
    einst_.uebernehmen(parameter);
    merken();
    einstellungSchicken();
    antwort(einst_.werte());
  } else if (!eingabeBefehl(name, parameter, antwort) && !tonBefehl(name, parameter, antwort) &&
             !dateiBefehl(name, parameter, antwort)) {
    // Unknown commands are answered, so a page that waits for every reply never waits for ever.
    antwort(nullptr);
  }
}

json Sitzungsfenster::startObjekt() const {
  const auto cmdAlsStrg = daten_.roh("cmdAlsStrg");
  return {{"design", design_()},
          {"sprache", daten_.text("sprache", "de")},
          {"version", std::string(bau::version)},
          {"name", info_.name},
          {"id", info_.id},
          {"rechner", info_.name},
          {"benutzer", info_.benutzer},
          {"typ", info_.typ},
          {"monitore", info_.monitore},
          {"einst", einst_.werte()},
          {"vollbild", vollbild_},
          {"selbst", selbst()},
          {"mac", true},
          {"eigenesBild", bildflaeche_ != nullptr},
          {"cmdAlsStrg", cmdAlsStrg && cmdAlsStrg->is_boolean() ? cmdAlsStrg->get<bool>() : true}};
}

void Sitzungsfenster::merken() { daten_.setzen("sitzung", einst_.gemerkt()); }

void Sitzungsfenster::einstellungSchicken() {
  nurHauptthread();
  // Only queues, so settings sent one after another reach the host in that order.
  v_->senden(NachrichtenArt::helferEinstellungen, einst_.nachricht(design_(), kern_->h264()));
}

void Sitzungsfenster::designGeaendert(const std::string&) {
  // Only these hosts draw their own screen in the helper's theme.
  if (info_.typ == "android" || info_.typ == "tv") einstellungSchicken();
}

void Sitzungsfenster::schliessenAngefragt() {
  nurHauptthread();
  if (v_->kanal().offen() && !schliesst_) {
    web().skriptAusfuehren(trennSkript);
    return;
  }
  beenden();
}

void Sitzungsfenster::beenden() {
  nurHauptthread();
  if (schliesst_) return;
  schliesst_ = true;
  // Taking the window out of the list below may drop the last hold on it.
  const auto halten = teilen();
  takt_.stoppen();
  ablageTakt_.stoppen();
  const auto sekunden = std::chrono::duration_cast<std::chrono::seconds>(Uhr::gemeinsam().jetzt() - seit_).count();
  Protokoll::schreiben("Sitzung mit " + info_.id + " beendet nach " + std::to_string(sekunden) + " s");
  v_->senden(NachrichtenArt::sitzungEnde);
  Pool::gemeinsam().spaeter(abschiedVerzug, [v = v_] { v->schliessen(); });
  kern_->beenden();
  ton_.ende();
  mikroAn_ = false;
  if (fenster().vollbild()) fenster().vollbildSetzen(false);
  entfernen();
  if (geschlossen) geschlossen();
}

void Sitzungsfenster::bildZeigen() {
  nurHauptthread();
  bildUnterwegs_ = false;
  // A picture that arrives once the end began is not shown: the last one before it stays.
  if (schliesst_ || !bildflaeche_) return;
  const auto [bild, nr] = kern_->fach().neuestes();
  if (!bild || !bild->raster()) return;
  const auto& raster = *bild->raster();
  bildflaeche_->zeigen(bild->raster(), nr);
  if (std::pair(raster.breite, raster.hoehe) == bildGroesse_) return;
  bildGroesse_ = {raster.breite, raster.hoehe};
  bildGroesseMelden();
}

void Sitzungsfenster::bildGroesseMelden() {
  if (bildGroesse_.first > 0) senden("bildGroesse", json{{"b", bildGroesse_.first}, {"h", bildGroesse_.second}});
}

bool Sitzungsfenster::eigeneDatei(const std::string& pfad, const std::string& abfrage, Beantworten antwort) {
  nurHauptthread();
  return Betrachterpfade::beantworten(kern_->fach(), daten_, pfad, abfrage, antwort);
}

Betrachterkern::Anschluss Sitzungsfenster::anschluss() {
  // `this`: the core is the window's and goes with it; the receive thread holds the window while it
  // reads, and posted work runs on the main thread, where the window is freed.
  Betrachterkern::Anschluss a;
  a.seite = [this](const std::string& ereignis, const json& daten) { senden(ereignis, daten); };
  a.ordnerAntwort = [this](const json& liste) { ordnerAntwort(liste); };
  a.datei = [this](NachrichtenArt art, const Bytes& nutzlast) { dateiVerarbeiten(art, nutzlast); };
  a.dateienAufraeumen = [this] { dateienAufraeumen(); };
  a.abspielen = [this](BytesSicht pcm) { ton_.abspielen(pcm); };
  a.tonEnde = [this] { ton_.ende(); };
  a.einstellungSchicken = [this] { einstellungSchicken(); };
  a.ablageAn = [this] { return einst_.zwischenablage(); };
  if (bildflaeche_) {
    // One drawing waits at a time and takes the newest picture when it runs: pictures that come
    // faster than the window paints are skipped, never queued.
    a.bildDa = [this] {
      if (bildUnterwegs_.exchange(true)) return;
      Hauptschleife::gemeinsam().posten([f = std::weak_ptr<Sitzungsfenster>(teilen())] {
        if (auto fenster = f.lock()) fenster->bildZeigen();
      });
    };
  }
  return a;
}

}  // namespace vyn
