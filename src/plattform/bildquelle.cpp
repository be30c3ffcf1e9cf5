#include "plattform/bildquelle.h"

#include <atomic>
#include <cstdlib>
#include <map>

namespace vyn {

namespace {

// Rows start on cache-line boundaries so the scaler's and the encoders' vector code runs at full speed.
constexpr int ausrichtung = 64;

int aufrunden(int wert) { return (wert + ausrichtung - 1) / ausrichtung * ausrichtung; }

struct SpeicherFreigeben {
  void operator()(std::uint8_t* p) const { std::free(p); }
};

}  // namespace

struct Bildvorrat::Platz {
  std::unique_ptr<std::uint8_t, SpeicherFreigeben> speicher;
  Bild bild;
  std::atomic<bool> belegt{false};
};

Bildvorrat::Bildvorrat(Bildformat format, int breite, int hoehe, int tiefe)
    : format_(format), breite_(breite), hoehe_(hoehe), tiefe_(static_cast<std::size_t>(std::max(tiefe, 1))) {}

Bildvorrat::~Bildvorrat() = default;

std::shared_ptr<Bild> Bildvorrat::nehmen() {
  auto vergeben = [](const std::shared_ptr<Platz>& platz) {
    // The deleter keeps the place alive, so a frame outlives the pool; releasing publishes the
    // holder's last reads before the producer writes again.
    return std::shared_ptr<Bild>(&platz->bild, [platz](Bild*) { platz->belegt.store(false, std::memory_order_release); });
  };
  for (auto& platz : plaetze_) {
    bool frei = false;
    if (platz->belegt.compare_exchange_strong(frei, true, std::memory_order_acq_rel)) return vergeben(platz);
  }
  if (plaetze_.size() >= tiefe_) return nullptr;

  // Frames are made on demand: most of the time two or three are enough.
  auto platz = std::make_shared<Platz>();
  Bild& b = platz->bild;
  b.format = format_;
  b.breite = breite_;
  b.hoehe = hoehe_;
  std::size_t groesse = 0;
  std::array<std::size_t, 2> versatz{};
  if (format_ == Bildformat::bgra) {
    b.zeilenlaenge = {aufrunden(breite_ * 4), 0};
    groesse = static_cast<std::size_t>(b.zeilenlaenge[0]) * static_cast<std::size_t>(hoehe_);
  } else {
    b.zeilenlaenge = {aufrunden(breite_), aufrunden((breite_ + 1) / 2 * 2)};
    versatz[1] = static_cast<std::size_t>(b.zeilenlaenge[0]) * static_cast<std::size_t>(hoehe_);
    groesse = versatz[1] + static_cast<std::size_t>(b.zeilenlaenge[1]) * static_cast<std::size_t>((hoehe_ + 1) / 2);
  }
  groesse = (std::max<std::size_t>(groesse, 1) + ausrichtung - 1) / ausrichtung * ausrichtung;
  platz->speicher.reset(static_cast<std::uint8_t*>(std::aligned_alloc(ausrichtung, groesse)));
  if (!platz->speicher) return nullptr;
  b.ebene[0] = platz->speicher.get();
  if (format_ == Bildformat::nv12) b.ebene[1] = platz->speicher.get() + versatz[1];
  platz->belegt = true;
  plaetze_.push_back(platz);
  return vergeben(platz);
}

Quellfehler quellfehler(Quellgrund grund) {
  static const std::map<Quellgrund, const char*> texte = {
      {Quellgrund::anzeigeFehlt, "Anzeige nicht erreichbar"},
      {Quellgrund::bildschirmFehlt, "Bildschirm nicht vorhanden"},
      {Quellgrund::bildschirmGeaendert, "Bildschirm geändert"},
      {Quellgrund::formatFremd, "Pixelformat der Anzeige nicht unterstützt"},
      {Quellgrund::wandlerFehlt, "Umrechnung der Bilder nicht möglich"},
      {Quellgrund::speicherFehlt, "Bildspeicher nicht verfügbar"},
      {Quellgrund::verbindungVerloren, "Verbindung zur Anzeige verloren"},
      {Quellgrund::abzugFehlt, "Bildschirminhalt nicht lesbar"},
  };
  return {texte.at(grund), static_cast<long>(grund)};
}

}  // namespace vyn
