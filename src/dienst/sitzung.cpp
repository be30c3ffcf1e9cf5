#include "dienst/sitzung.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

#include "basis/netz.h"
#include "basis/programm.h"
#include "basis/protokoll.h"
#include "basis/rechner.h"
#include "basis/sprache.h"
#include "basis/text.h"
#include "dienst/ordnerliste.h"
#include "plattform/hauptschleife.h"

namespace vyn {

namespace {

using namespace std::chrono_literals;
using Art = NachrichtenArt;

constexpr std::array<Sitzung::Vorgabe, 3> qualitaetsVorgaben{{
    {"hoch", 2560, 0.85, 8'000'000},
    {"schnell", 1280, 0.55, 2'000'000},
    {"mittel", 1920, 0.70, 4'000'000},
}};

// How long a round that found the line full sleeps at most; the line's own ring ends it sooner. The
// limit only bounds a ring that never comes (a channel closed by the other side).
constexpr auto leitungsFrist = 50ms;
constexpr auto wiederholung = 2s;
constexpr auto quittungsFrist = 3s;
constexpr auto schluesselAbstand = 1s;
constexpr auto statistikFenster = 10s;
constexpr auto neuerVersuch = 1s;

std::string text(BytesSicht inhalt) { return utf8Ersetzen(alsText(inhalt)); }

// One decimal, with a point whatever the locale says.
std::string eineStelle(double wert) {
  std::array<char, 32> puffer{};
  const auto [ende, fehler] = std::to_chars(puffer.data(), puffer.data() + puffer.size(), wert,
                                            std::chars_format::fixed, 1);
  if (fehler != std::errc{}) return "0.0";
  return std::string(puffer.data(), ende);
}

std::string zahl(std::int64_t wert) { return std::to_string(wert); }

int le16(BytesSicht d, std::size_t stelle) {
  return static_cast<int>(static_cast<std::uint16_t>(d[stelle] | (d[stelle + 1] << 8)));
}

}  // namespace

const Sitzung::Vorgabe& Sitzung::vorgabe(std::string_view qualitaet) {
  const auto treffer = std::find_if(qualitaetsVorgaben.begin(), qualitaetsVorgaben.end() - 1,
                                    [&](const Vorgabe& v) { return v.name == qualitaet; });
  return *treffer;
}

const std::vector<Sitzung::Eintrag>& Sitzung::tabelle() {
  static const std::vector<Eintrag> eintraege{
      {Art::bildQuittung, &Sitzung::quittung},
      {Art::schluesselbildAnfrage, &Sitzung::schluesselAnfrage},
      {Art::mausEreignis, &Sitzung::maus},
      {Art::tastenEreignis, &Sitzung::taste},
      {Art::helferEinstellungen, &Sitzung::einstellungenSetzen},
      {Art::gastFensterBefehl, &Sitzung::fensterBefehl},
      {Art::chatText, &Sitzung::chat},
      {Art::sitzungEnde, &Sitzung::ende},
      {Art::ordnerAnfrage, &Sitzung::ordnerAnfrage},
      {Art::dateiKopf, &Sitzung::dateiKopf},
      {Art::dateiStueck, &Sitzung::dateiStueck},
      {Art::dateiSchluss, &Sitzung::dateiSchluss},
      {Art::dateiAnforderung, &Sitzung::dateiAnforderung},
      {Art::dateiStopp, &Sitzung::dateiStopp},
      {Art::mikrofonTon, &Sitzung::ton},
      {Art::mikrofonZustand, &Sitzung::tonZustand},
      {Art::ablageText, &Sitzung::ablageText},
      {Art::laufzeitPing, &Sitzung::ping},
  };
  return eintraege;
}

std::shared_ptr<Sitzung> Sitzung::erstellen(std::shared_ptr<Verbindung> v, std::string anzeige,
                                            std::weak_ptr<SitzungsBesitzer> besitzer, Teile teile) {
  return std::make_shared<Sitzung>(Bau{}, std::move(v), std::move(anzeige), std::move(besitzer), std::move(teile));
}

Sitzung::Sitzung(Bau, std::shared_ptr<Verbindung> v, std::string anzeige, std::weak_ptr<SitzungsBesitzer> besitzer,
                 Teile teile)
    : v_(std::move(v)),
      anzeige_(std::move(anzeige)),
      besitzer_(std::move(besitzer)),
      ablage_(Zwischenablage::teilen()),
      kodiererMachen_(teile.kodiererMachen ? std::move(teile.kodiererMachen) : KodiererMachen(&VideoKodierer::erstellen)),
      eingabe_(teile.eingabe ? std::move(teile.eingabe) : std::make_unique<Eingabe>()),
      offenSeit_(Uhr::gemeinsam().jetzt()) {
  // What was copied before the session began is not the helper's business.
  ablageZahl_ = ablage_ ? ablage_->zahl() : 0;
}

Sitzung::~Sitzung() {
  // `laufen` always joins; a session torn down without it never started the thread.
  if (empfaenger_.joinable()) empfaenger_.detach();
}

json Sitzung::hallo(const std::vector<Bildschirm>& bildschirme, const std::string& rechner,
                    const std::string& benutzer) {
  json monitore = json::array();
  for (std::size_t i = 0; i < bildschirme.size(); ++i) {
    const auto& b = bildschirme[i];
    monitore.push_back({{"nr", i}, {"breite", b.breite}, {"hoehe", b.hoehe}, {"haupt", b.haupt}});
  }
  return {{"ok", true},
          {"breite", bildschirme.empty() ? 0 : bildschirme.front().breite},
          {"hoehe", bildschirme.empty() ? 0 : bildschirme.front().hoehe},
          {"rechner", rechner},
          {"benutzer", benutzer},
          {"monitore", std::move(monitore)}};
}

bool Sitzung::beginnen() {
  bildschirme_ = Bildschirme::hauptZuerst(Aufnahme::bildschirme());
  if (bildschirme_.empty()) {
    Protokoll::schreiben("Fehler: kein Bildschirm verfügbar (Bildschirmaufnahme-Freigabe?)");
    // The queued refusal still goes out: closing lets priority messages leave first.
    v_->senden(Art::anmeldeAntwort, alsNutzlast(Json::text({{"ok", false}, {"grund", "nein"}})));
    v_->schliessen();
    return false;
  }
  // Until the first capture starts, the helper's coordinates refer to the main display.
  eingabe_->display(bildschirme_.front().id);
  v_->senden(Art::anmeldeAntwort, alsNutzlast(Json::text(hallo(bildschirme_, Rechner::name(), Rechner::vollerName()))));
  Protokoll::schreiben("Verbunden mit " + anzeige_ + " über " +
                       (v_->ueberServer() ? "VYN-Server (Internet)" : "Heimnetz (LAN)") + ", " +
                       zahl(static_cast<std::int64_t>(bildschirme_.size())) + " Bildschirm(e)");
  return true;
}

void Sitzung::laufen() {
  if (!beginnen()) return;
  // The watch for the local pointer runs before the first helper input can be read, so even the
  // session's first moves yield to the person at this desktop.
  eingabe_->beobachten(true);
  v_->beiBildAbgang(leitung_);
  empfaenger_ = std::thread([schwach = weak_from_this()] {
    ::pthread_setname_np(::pthread_self(), "vyn.empfang");
    if (auto sitzung = schwach.lock()) sitzung->empfangen();
  });
  senden();
  abbauen();
}

void Sitzung::abbauen() {
  aufnahme_.stoppen();
  eingabe_->beobachten(false);
  // Closing wakes the receive thread's read; once it has ended no helper input can press anything
  // after the release below.
  v_->schliessen();
  if (empfaenger_.joinable()) empfaenger_.join();
  eingabe_->loslassen();
  {
    std::scoped_lock lock(mikroSperre_);
    endet_ = true;
    ton_.ende();
  }
  dateienAufraeumen();
  Protokoll::schreiben("Getrennt von " + anzeige_);
}

bool Sitzung::mikro(bool an) {
  if (an) {
    bool laeuft = false;
    {
      std::scoped_lock lock(mikroSperre_);
      if (endet_) return false;
      laeuft = ton_.mikroStarten([v = v_](Bytes pcm) { v->senden(Art::mikrofonTon, std::move(pcm)); });
    }
    if (!laeuft) {
      Protokoll::schreiben("Fehler: Mikrofon startet nicht");
      return false;
    }
    v_->senden(Art::mikrofonZustand, alsNutzlast(Json::text({{"mikro", true}})));
    Protokoll::schreiben("Mikrofon an");
    return true;
  }
  {
    std::scoped_lock lock(mikroSperre_);
    ton_.mikroStoppen();
  }
  v_->senden(Art::mikrofonZustand, alsNutzlast(Json::text({{"mikro", false}})));
  Protokoll::schreiben("Mikrofon aus");
  return true;
}

Sitzung::Einstellungen Sitzung::einstellungen() const {
  std::scoped_lock lock(einstellSperre_);
  return einstellungen_;
}

// ---- Receiving ----

void Sitzung::empfangen() {
  while (auto nachricht = v_->lesen(stilleGrenze)) {
    verarbeiten(*nachricht);
    // A file piece's buffer takes the next piece without being cleared and allocated anew.
    v_->pufferZurueck(std::move(nachricht->inhalt));
  }
  v_->schliessen();
}

void Sitzung::verarbeiten(const Verbindung::Nachricht& nachricht) {
  const auto& t = tabelle();
  const auto treffer = std::find_if(t.begin(), t.end(), [&](const Eintrag& e) { return e.art == nachricht.art; });
  if (treffer != t.end()) (this->*(treffer->behandler))(nachricht.inhalt);
}

void Sitzung::quittung(BytesSicht) {
  {
    std::scoped_lock lock(flussSperre_);
    offenBilder_ = std::max(offenBilder_ - 1, 0);
    offenSeit_ = Uhr::gemeinsam().jetzt();
  }
  leitung_.wecken();
}

void Sitzung::schluesselAnfrage(BytesSicht) {
  {
    std::scoped_lock lock(statSperre_);
    ++statKeyAnfragen_;
  }
  std::scoped_lock lock(einstellSperre_);
  einstellungen_.keyGewuenscht = true;
}

void Sitzung::maus(BytesSicht d) {
  if (d.size() < 7) return;
  const auto rad = static_cast<std::int16_t>(static_cast<std::uint16_t>(le16(d, 5)));
  eingabe_->maus(le16(d, 0), le16(d, 2), d[4], rad);
}

void Sitzung::taste(BytesSicht d) {
  if (d.size() < 3) return;
  eingabe_->taste(le16(d, 0), d[2] == 1);
}

void Sitzung::einstellungenSetzen(BytesSicht inhalt) {
  const auto o = Json::objekt(alsText(inhalt));
  const auto qualitaet = Json::zeichen(o, "qualitaet").wert;
  const auto fps = Json::ganzzahl(o, "fps").wert;
  const auto monitor = Json::ganzzahl(o, "monitor").wert;
  const auto ablage = Json::schalter(o, "zwischenablage").wert;
  const auto bildOk = Json::schalter(o, "bildOk").wert;
  const auto h264 = Json::schalter(o, "h264").wert;
  std::optional<bool> h264Geaendert;
  {
    std::scoped_lock lock(einstellSperre_);
    auto& e = einstellungen_;
    if (qualitaet && *qualitaet != e.qualitaet) {
      e.qualitaet = *qualitaet;
      e.neuStarten = true;
    }
    if (fps) {
      const int begrenzt = static_cast<int>(std::clamp<std::int64_t>(*fps, 2, 30));
      if (begrenzt != e.fps) {
        e.fps = begrenzt;
        e.neuStarten = true;
      }
    }
    if (monitor && *monitor >= 0 && *monitor < static_cast<std::int64_t>(bildschirme_.size()) &&
        *monitor != e.monitor) {
      e.monitor = static_cast<int>(*monitor);
      e.neuStarten = true;
    }
    if (ablage) e.zwischenablage = *ablage;
    if (h264 && *h264 != e.h264) {
      e.h264 = *h264;
      h264Geaendert = *h264;
      if (e.videoGeht) e.neuStarten = true;
    }
  }
  if (bildOk) {
    std::scoped_lock lock(flussSperre_);
    bildOkAn_ = *bildOk;
  }
  if (h264Geaendert) Protokoll::schreiben(std::string("Helfer: H.264 ") + (*h264Geaendert ? "an" : "aus"));
}

void Sitzung::fensterBefehl(BytesSicht inhalt) {
  const auto befehl = text(inhalt) == "min" ? SitzungsBesitzer::Hilfefenster::minimieren
                                            : SitzungsBesitzer::Hilfefenster::zeigen;
  Hauptschleife::gemeinsam().posten([besitzer = besitzer_, befehl] {
    if (auto b = besitzer.lock()) b->hilfefensterBefehl(befehl);
  });
}

void Sitzung::chat(BytesSicht inhalt) {
  if (auto b = besitzer_.lock()) b->chatEmpfangen(text(inhalt));
}

void Sitzung::ende(BytesSicht) { v_->schliessen(); }

void Sitzung::ordnerAnfrage(BytesSicht inhalt) { ordnerListe(text(inhalt)); }

void Sitzung::dateiKopf(BytesSicht inhalt) { dateiAnfang(Json::objekt(alsText(inhalt))); }

void Sitzung::dateiStueck(BytesSicht inhalt) {
  if (inhalt.size() < 4) return;
  dateiTeil(Netz::le32(inhalt, 0), inhalt.subspan(4));
}

void Sitzung::dateiSchluss(BytesSicht inhalt) {
  if (const auto nr = Json::ganzzahl(Json::objekt(alsText(inhalt)), "nr").wert) dateiEnde(*nr);
}

void Sitzung::dateiAnforderung(BytesSicht inhalt) { dateiSenden(text(inhalt)); }

void Sitzung::dateiStopp(BytesSicht inhalt) {
  if (const auto nr = Json::ganzzahl(Json::objekt(alsText(inhalt)), "nr").wert) dateiAbbruch(*nr, true);
}

void Sitzung::ton(BytesSicht inhalt) { ton_.abspielen(inhalt); }

void Sitzung::tonZustand(BytesSicht inhalt) {
  const auto an = Json::schalter(Json::objekt(alsText(inhalt)), "an").wert;
  if (!an) return;
  Hauptschleife::gemeinsam().posten([besitzer = besitzer_, an = *an] {
    if (auto b = besitzer.lock()) b->helferSprechen(an);
  });
}

void Sitzung::ablageText(BytesSicht inhalt) {
  auto neu = text(inhalt);
  // The text is recorded before it reaches the clipboard, so the send loop, seeing the clipboard
  // move, finds it already known and does not send it back.
  {
    std::scoped_lock lock(einstellSperre_);
    letzteAblage_ = neu;
  }
  if (!ablage_) return;
  const auto stand = ablage_->setzen(neu);
  std::scoped_lock lock(einstellSperre_);
  ablageZahl_ = stand;
}

void Sitzung::ping(BytesSicht inhalt) { v_->senden(Art::laufzeitPong, Bytes(inhalt.begin(), inhalt.end())); }

void Sitzung::ordnerListe(const std::string& pfad) { Ordnerliste::beantworten(v_, pfad); }

// ---- Sending ----

bool Sitzung::fluss(int grenze) {
  std::scoped_lock lock(flussSperre_);
  if (!bildOkAn_ || offenBilder_ < grenze) return true;
  if (Uhr::gemeinsam().jetzt() - offenSeit_ > quittungsFrist) {
    offenBilder_ = 0;
    return true;
  }
  return false;
}

void Sitzung::gesendet() {
  std::scoped_lock lock(flussSperre_);
  if (offenBilder_ == 0) offenSeit_ = Uhr::gemeinsam().jetzt();
  ++offenBilder_;
}

void Sitzung::senden() {
  auto& uhr = Uhr::gemeinsam();
  while (v_->kanal().offen()) {
    const auto r = runde();
    if (!r.weiter) return;
    if (r.schlaf <= Uhr::Dauer::zero()) continue;
    if (r.aufBild) {
      aufnahme_.warten(r.schlaf);
    } else if (r.aufLeitung) {
      leitung_.warten(r.leitungStand, r.schlaf);
    } else {
      uhr.schlafen(r.schlaf);
    }
  }
}

void Sitzung::statistikBeginnen(Uhr::Zeitpunkt jetzt) {
  statStart_ = jetzt;
  bilder_ = keys_ = deltas_ = 0;
  keyBytes_ = deltaBytes_ = 0;
}

// False when the capture did not start.
bool Sitzung::neuStarten(Uhr::Zeitpunkt jetzt) {
  Einstellungen e;
  {
    std::scoped_lock lock(einstellSperre_);
    einstellungen_.neuStarten = false;
    e = einstellungen_;
  }
  const auto& bildschirm = bildschirme_[static_cast<std::size_t>(e.monitor)];
  eingabe_->display(bildschirm.id);
  aktiveVorgabe_ = &vorgabe(e.qualitaet);
  aufnahme_.guete = aktiveVorgabe_->guete;
  const bool video = e.h264 && e.videoGeht;
  kodierer_.reset();
  if (!aufnahme_.starten(bildschirm, aktiveVorgabe_->laengsteSeite, e.fps, video)) {
    aufnahmeGestartet_ = false;
    Protokoll::schreiben("Fehler: Bildschirmaufnahme startet nicht, neuer Versuch");
    std::scoped_lock lock(einstellSperre_);
    einstellungen_.neuStarten = true;
    return false;
  }
  aufnahmeGestartet_ = true;
  schluesselNoetig_ = true;
  {
    std::scoped_lock lock(flussSperre_);
    offenBilder_ = 0;
  }
  Protokoll::schreiben(std::string("Aufnahme: Weg ") + (video ? "H.264 (Videostrom)" : "JPEG") + ", Bildschirm " +
                       zahl(e.monitor + 1) + " (" + zahl(bildschirm.breite) + "×" + zahl(bildschirm.hoehe) +
                       "), gesendet " + zahl(aufnahme_.groesse.breite) + "×" + zahl(aufnahme_.groesse.hoehe) +
                       ", Qualität " + e.qualitaet + ", " + zahl(e.fps) + " fps");
  statistikBeginnen(jetzt);
  return true;
}

Sitzung::Runde Sitzung::runde() {
  auto& uhr = Uhr::gemeinsam();
  const auto beginn = uhr.jetzt();
  const auto offen = [&] { return v_->kanal().offen(); };
  // Read before the line is looked at, so a ring between the look and the sleep is not slept through.
  const auto leitungStand = leitung_.stand();

  bool restart = false;
  bool beendet = false;
  {
    std::scoped_lock lock(einstellSperre_);
    // A capture that ended by itself is started again like one that failed, so the helper does not
    // keep seeing a dead picture as if it were current, and one that dies at once is retried calmly.
    beendet = aufnahmeGestartet_ && !aufnahme_.laeuft && !einstellungen_.neuStarten;
    if (beendet) einstellungen_.neuStarten = true;
    restart = einstellungen_.neuStarten;
  }
  if (beendet) {
    aufnahmeGestartet_ = false;
    Protokoll::schreiben("Fehler: Bildschirmaufnahme beendet, neuer Versuch");
    return {offen(), neuerVersuch};
  }
  if (restart && !neuStarten(beginn)) return {offen(), neuerVersuch};

  if (v_->wartendeBilder() >= 1) return {offen(), leitungsFrist, false, true, leitungStand};
  const bool video = aufnahme_.video;
  if (!fluss(video ? 3 : 2)) return {offen(), leitungsFrist, false, true, leitungStand};

  if (video) {
    const bool erzwingen = schluesselNoetig_ && kodierer_;
    std::shared_ptr<const Bild> puffer;
    {
      std::scoped_lock lock(aufnahme_.sperre);
      if (aufnahme_.neu || erzwingen) {
        aufnahme_.neu = false;
        puffer = aufnahme_.puffer;
      }
    }
    if (puffer && !kodierer_) {
      const int fps = einstellungen().fps;
      kodierer_ = kodiererMachen_(puffer->breite / 2 * 2, puffer->hoehe / 2 * 2, aktiveVorgabe_->bitrate, fps);
      if (!kodierer_) {
        Protokoll::schreiben("Video: H.264 nicht möglich, weiter mit JPEG");
        {
          std::scoped_lock lock(einstellSperre_);
          einstellungen_.videoGeht = false;
          einstellungen_.neuStarten = true;
        }
        v_->senden(Art::gegenstelleStatus, alsNutzlast(Json::text({{"video", false}})));
        return {offen(), {}};
      }
      Protokoll::schreiben(std::string("Video: H.264 ") + (kodierer_->hardware() ? "Hardware" : "Software") + ", " +
                           zahl(aktiveVorgabe_->bitrate / 1'000'000) + " Mbit/s");
    }
    if (puffer) {
      if (auto paket = kodierer_->kodieren(*puffer, schluesselNoetig_)) {
        schluesselNoetig_ = false;
        const auto groesse = static_cast<std::int64_t>(paket->size());
        if (!paket->empty() && (*paket)[0] == 1) {
          ++keys_;
          keyBytes_ += groesse;
          letzterSchluessel_ = uhr.jetzt();
        } else {
          ++deltas_;
          deltaBytes_ += groesse;
        }
        if (!v_->senden(Art::videoPaket, std::move(*paket))) return {false, {}};
        gesendet();
        letztesBild_ = uhr.jetzt();
        ++bilder_;
      }
    }
  } else {
    const auto jetzt = uhr.jetzt();
    const bool wiederholen = !letztesBild_ || jetzt - *letztesBild_ > wiederholung;
    std::shared_ptr<const Bytes> jpeg;
    {
      std::scoped_lock lock(aufnahme_.sperre);
      if (aufnahme_.neu || wiederholen) {
        aufnahme_.neu = false;
        jpeg = aufnahme_.jpeg;
      }
    }
    if (jpeg) {
      if (!v_->senden(Art::bildJpeg, Bytes(*jpeg))) return {false, {}};
      gesendet();
      letztesBild_ = uhr.jetzt();
      ++bilder_;
    }
  }

  {
    const auto jetzt = uhr.jetzt();
    std::scoped_lock lock(einstellSperre_);
    if (einstellungen_.keyGewuenscht && (!letzterSchluessel_ || jetzt - *letzterSchluessel_ >= schluesselAbstand)) {
      schluesselNoetig_ = true;
      einstellungen_.keyGewuenscht = false;
    }
  }
  statistik(uhr.jetzt());
  if (!schwarzGewarnt_) schwarzPruefen();
  ablageSenden();

  const int fps = einstellungen().fps;
  const Uhr::Dauer rundenzeit = std::chrono::duration_cast<Uhr::Dauer>(std::chrono::duration<double>(1.0 / VideoKodierer::bildrate(fps)));
  const auto vergangen = uhr.jetzt() - beginn;
  return {offen(), rundenzeit > vergangen ? rundenzeit - vergangen : Uhr::Dauer::zero(), true};
}

void Sitzung::statistik(Uhr::Zeitpunkt jetzt) {
  if (jetzt - statStart_ < statistikFenster) return;
  const double sekunden = std::chrono::duration<double>(jetzt - statStart_).count();
  const bool video = aufnahme_.video;
  Protokoll::schreiben("Bilder in 10 s: " + zahl(bilder_) + " (" + eineStelle(bilder_ / sekunden) + "/s, " +
                       (video ? "H.264" : "JPEG") + ")");
  int anfragen = 0;
  {
    std::scoped_lock lock(statSperre_);
    anfragen = std::exchange(statKeyAnfragen_, 0);
  }
  const auto m = v_->messwerte();
  int ueberholt = 0;
  {
    std::scoped_lock lock(aufnahme_.sperre);
    ueberholt = std::exchange(aufnahme_.ueberholt, 0);
  }
  std::string videoTeil;
  if (video) {
    videoTeil = "Key " + zahl(keys_) + " (Ø " + zahl(keys_ ? keyBytes_ / keys_ / 1024 : 0) + " KB), Delta " +
                zahl(deltas_) + " (Ø " + zahl(deltas_ ? deltaBytes_ / deltas_ / 1024 : 0) +
                " KB), VideoKey-Anfragen " + zahl(anfragen) + ", ";
  }
  Protokoll::schreiben("Leitung 10 s: " + videoTeil + "ausgelassen " + zahl(ueberholt) + ", Sende-Schlange max " +
                       zahl(m.schlange) + " (" + zahl(m.schlangeKB) + " KB), jetzt " + zahl(m.jetzt) +
                       ", Ping→Pong Ø " + zahl(m.pongMittelMs) + " ms / max " + zahl(m.pongMaxMs) + " ms (" +
                       zahl(m.pongs) + " Pongs)");
  statistikBeginnen(jetzt);
}

void Sitzung::schwarzPruefen() {
  std::optional<bool> schwarz;
  {
    std::scoped_lock lock(aufnahme_.sperre);
    if (!aufnahme_.schwarz) return;
    schwarz = std::exchange(aufnahme_.schwarz, std::nullopt);
    // Far above the check's limit: this capture checks no further frames.
    aufnahme_.geprueft = (std::int64_t{1} << 62) - 1;
  }
  if (!*schwarz) return;
  Protokoll::schreiben(
      "Warnung: die ersten Aufnahmen sind komplett schwarz (Freigabe Bildschirmaufnahme veraltet oder Bildschirm "
      "gesperrt/aus). Neu starten angeboten.");
  const std::string programm = Programm::name;
  const std::string hinweis =
      Sprache::aktuell() == "de"
          ? "Hinweis vom Rechner: Die Bildschirmaufnahme liefert nur ein schwarzes Bild. Bitte am Rechner " + programm +
                " neu starten lassen (Hinweis dort) oder prüfen, ob der Bildschirm gesperrt ist."
          : "Note from the computer: screen recording only delivers a black picture. Please have " + programm +
                " restarted on the computer (notice there) or check that the screen is not locked.";
  v_->senden(Art::chatText, alsNutzlast(hinweis));
  if (auto b = besitzer_.lock()) b->schwarzbildErkannt();
  schwarzGewarnt_ = true;
}

void Sitzung::ablageSenden() {
  if (!ablage_) return;
  {
    std::scoped_lock lock(einstellSperre_);
    if (!einstellungen_.zwischenablage) return;
    // The cheap counter first: the text is read only when the clipboard moved.
    if (ablage_->zahl() == ablageZahl_) return;
  }
  const auto stand = ablage_->stand(ablageGrenze - 1);
  std::optional<std::string> senden;
  {
    std::scoped_lock lock(einstellSperre_);
    ablageZahl_ = stand.zahl;
    if (stand.text && *stand.text != letzteAblage_) {
      letzteAblage_ = *stand.text;
      senden = stand.text;
    }
  }
  if (senden) v_->senden(Art::ablageText, alsNutzlast(*senden));
}

}  // namespace vyn
