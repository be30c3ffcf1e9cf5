#include "dienst/aufnahme.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <string>

#include "basis/protokoll.h"

namespace vyn {

namespace {

// Frames in flight at most, as the platform's capture queue depth: queued here, in the slot, and
// one held by the encoder.
constexpr int warteTiefe = 4;
// How many frames after each start the black check looks at.
constexpr std::int64_t pruefZahl = 6;

std::string mitCode(const Quellfehler& fehler) {
  return fehler.text + " [" + std::to_string(fehler.code) + "]";
}

}  // namespace

Aufnahme::Aufnahme() = default;

Aufnahme::~Aufnahme() { stoppen(); }

std::vector<Bildschirm> Aufnahme::bildschirme() { return Bildschirme::gemeinsam().liste(); }

Aufnahme::Groesse Aufnahme::streamGroesse(int breite, int hoehe, int maxSeite) {
  // Computed in doubles and cut, as the frames of the platform stream are sized: 2139 pixels at 1280
  // give 1279.99… and so 1278, not 1280.
  const double massstab = std::min(static_cast<double>(maxSeite) / static_cast<double>(std::max(breite, hoehe)), 1.0);
  auto seite = [massstab](int laenge) {
    const int geschnitten = static_cast<int>(static_cast<double>(laenge) * massstab);
    return std::max(geschnitten / 2 * 2, 2);
  };
  return {seite(breite), seite(hoehe)};
}

int Aufnahme::bildrate(int fps) { return std::clamp(fps, 2, 30); }

std::optional<bool> Aufnahme::schwarzPruefen(const Bild& bild) {
  const std::uint8_t* basis = bild.ebene[0];
  if (!basis || bild.breite <= 0 || bild.hoehe <= 0) return std::nullopt;
  const bool planar = bild.format == Bildformat::nv12;
  const std::int64_t zeile = bild.zeilenlaenge[0];
  // 8 rows by 12 columns, each in the middle of its band; the first bright sample decides.
  for (std::int64_t i = 0; i < 8; ++i) {
    const std::int64_t y = (static_cast<std::int64_t>(bild.hoehe) - 1) * (2 * i + 1) / 16;
    for (std::int64_t j = 1; j <= 23; j += 2) {
      const std::int64_t x = (static_cast<std::int64_t>(bild.breite) - 1) * j / 24;
      if (planar) {
        if (basis[y * zeile + x] > 24) return false;
      } else {
        const std::uint8_t* p = basis + y * zeile + 4 * x;
        if (std::max({p[0], p[1], p[2]}) > 10) return false;
      }
    }
  }
  return true;
}

bool Aufnahme::starten(const Bildschirm& bildschirm, int maxSeite, int fps, bool video) {
  stoppen();
  this->video = video;
  std::uint64_t lauf = 0;
  {
    std::scoped_lock lock(sperre);
    jpeg.reset();
    puffer.reset();
    neu = false;
    lauf = ++lauf_;
  }
  const auto aktuell = Bildschirme::gemeinsam().finden(bildschirm.id);
  if (!aktuell) {
    Protokoll::schreiben("Fehler ScreenCaptureKit: Aufnahme startet nicht (" +
                         mitCode(quellfehler(Quellgrund::bildschirmFehlt)) + ")");
    return false;
  }
  groesse = streamGroesse(aktuell->breite, aktuell->hoehe, maxSeite);
  {
    std::scoped_lock lock(sperre);
    schwarz.reset();
    geprueft = 0;
    schwarzZahl = 0;
  }
  const Bildquelle::Auftrag auftrag{*aktuell,        groesse.breite, groesse.hoehe, bildrate(fps),
                                    video ? Bildformat::nv12 : Bildformat::bgra, warteTiefe};
  const int qualitaet = static_cast<int>(std::lround(std::clamp(guete, 0.0, 1.0) * 100));
  // Set before the stream runs, so that a stream ending by itself right after its start leaves it
  // cleared rather than being overwritten here.
  laeuft = true;
  auto start = Bildquelle::gemeinsam().starten(
      auftrag,
      [this, lauf, video, qualitaet](std::shared_ptr<const Bild> bild) {
        schlange_.einreihen([this, lauf, video, qualitaet, bild = std::move(bild)] { behandeln(lauf, video, qualitaet, bild); });
      },
      [this, lauf](const Quellfehler& fehler) { beendet(lauf, fehler); });
  if (!start.strom) {
    laeuft = false;
    if (start.stufe == Bildquelle::Stufe::ausgabe) {
      Protokoll::schreiben("Fehler ScreenCaptureKit: Ausgabe nicht möglich (" + start.fehler.text + ")");
    } else {
      Protokoll::schreiben("Fehler ScreenCaptureKit: Aufnahme startet nicht (" + mitCode(start.fehler) + ")");
    }
    return false;
  }
  strom_ = std::move(start.strom);
  return true;
}

void Aufnahme::stoppen() {
  laeuft = false;
  // Waits for the capture thread; frames it queued before are dropped by the new count.
  auto alt = std::move(strom_);
  alt.reset();
  std::scoped_lock lock(sperre);
  ++lauf_;
}

void Aufnahme::leeren() { schlange_.leeren(); }

void Aufnahme::warten(Uhr::Dauer dauer) {
  // Always in this order: the bell's lock, then the slot's; the queue never holds both.
  wecker_.warten(wecker_.stand(), dauer, [this] {
    std::scoped_lock slot(sperre);
    return neu;
  });
}

void Aufnahme::behandeln(std::uint64_t lauf, bool video, int qualitaet, const std::shared_ptr<const Bild>& bild) {
  bool pruefen = false;
  {
    std::scoped_lock lock(sperre);
    if (lauf != lauf_) return;
    pruefen = geprueft < pruefZahl;
  }
  if (pruefen) {
    // Pixels are read without the lock; only the counters are updated under it, and only while the
    // check is still open (the send loop may have closed it meanwhile).
    if (const auto istSchwarz = schwarzPruefen(*bild)) {
      std::scoped_lock lock(sperre);
      if (lauf == lauf_ && geprueft < pruefZahl) {
        ++geprueft;
        if (*istSchwarz) ++schwarzZahl;
        if (geprueft >= pruefZahl) schwarz = schwarzZahl == geprueft;
      }
    }
  }
  if (video) {
    {
      std::scoped_lock lock(sperre);
      if (lauf != lauf_) return;
      if (neu) ++ueberholt;
      puffer = bild;
      neu = true;
    }
    wecker_.wecken();
    return;
  }
  auto daten = kodierer_.kodieren(*bild, qualitaet);
  if (!daten) return;
  auto bildDaten = std::make_shared<const Bytes>(std::move(*daten));
  {
    std::scoped_lock lock(sperre);
    if (lauf != lauf_) return;
    if (neu) ++ueberholt;
    jpeg = std::move(bildDaten);
    neu = true;
  }
  wecker_.wecken();
}

void Aufnahme::beendet(std::uint64_t lauf, const Quellfehler& fehler) {
  {
    std::scoped_lock lock(sperre);
    if (lauf != lauf_) return;
  }
  // Logged first, so whoever sees the flag cleared finds the reason in the log.
  Protokoll::schreiben("Fehler ScreenCaptureKit: Aufnahme beendet (" + mitCode(fehler) + ")");
  laeuft = false;
}

}  // namespace vyn
