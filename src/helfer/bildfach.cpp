#include "helfer/bildfach.h"

#include <algorithm>
#include <utility>

#include "helfer/abfrage.h"
#include "plattform/hauptschleife.h"

namespace vyn {

std::shared_ptr<Bildfach> Bildfach::erstellen(std::function<bool()> offen) {
  return std::make_shared<Bildfach>(Bau{}, std::move(offen));
}

Bildfach::Bildfach(Bau, std::function<bool()> offen)
    : offen_(std::move(offen)), letzteDaten_(Uhr::gemeinsam().jetzt()) {}

Bildfach::~Bildfach() {
  for (auto& w : wartende_) w.beantworter({410, nullptr, 0});
}

void Bildfach::datenGekommen() {
  const auto jetzt = Uhr::gemeinsam().jetzt();
  std::scoped_lock lock(sperre_);
  letzteDaten_ = jetzt;
}

void Bildfach::videoPaket(std::size_t bytes) {
  const auto jetzt = Uhr::gemeinsam().jetzt();
  std::scoped_lock lock(sperre_);
  if (!video_.erstesPaket) video_.erstesPaket = jetzt;
  video_.letztesPaket = jetzt;
  bytesZaehler_ += static_cast<std::int64_t>(bytes);
}

void Bildfach::dateiStueck(std::size_t bytes) {
  std::scoped_lock lock(sperre_);
  bytesZaehler_ += static_cast<std::int64_t>(bytes);
}

std::int64_t Bildfach::veroeffentlichen(Jpeg jpeg, Herkunft herkunft) {
  return veroeffentlichen(Fernbild::ausJpeg(std::move(jpeg), nullptr), herkunft);
}

std::int64_t Bildfach::veroeffentlichen(Bild bild, Herkunft herkunft) {
  const auto jetzt = Uhr::gemeinsam().jetzt();
  std::vector<Wartend> beantworten;
  std::int64_t nr = 0;
  {
    std::scoped_lock lock(sperre_);
    if (herkunft == Herkunft::jpegNachricht) {
      const auto jpeg = bild->kamAlsJpeg() ? bild->jpeg() : nullptr;
      bytesZaehler_ += jpeg ? static_cast<std::int64_t>(jpeg->size()) : 0;
    } else {
      video_.letztesBild = jetzt;
    }
    bild_ = bild;
    nr = ++bildNr_;
    if (!gezeigteZaehlen_) ++bilderZaehler_;
    letztesBild_ = jetzt;
    beantworten.swap(wartende_);
  }
  if (beantworten.empty()) return nr;
  // Made once for all of them, and only now that someone asked.
  const auto antwort = mitBild(bild, nr);
  for (auto& w : beantworten) w.beantworter(antwort);
  return nr;
}

Bildfach::Antwort Bildfach::mitBild(const Bild& bild, std::int64_t nr) const {
  auto jpeg = bild->jpeg();
  if (!jpeg) return schluss();
  return {200, std::move(jpeg), nr};
}

std::pair<Bildfach::Bild, std::int64_t> Bildfach::neuestes() const {
  std::scoped_lock lock(sperre_);
  return {bild_, bildNr_};
}

void Bildfach::gezeigteZaehlen() {
  std::scoped_lock lock(sperre_);
  gezeigteZaehlen_ = true;
}

void Bildfach::gezeigt() {
  std::scoped_lock lock(sperre_);
  if (gezeigteZaehlen_) ++bilderZaehler_;
}

void Bildfach::abfragen(std::int64_t n, Beantworter beantworter) {
  std::unique_lock lock(sperre_);
  if (bild_ && n < bildNr_) {
    const auto bild = bild_;
    const auto nr = bildNr_;
    lock.unlock();
    beantworter(mitBild(bild, nr));
    return;
  }
  // Asked with the lock held: a close that lands after this check still reaches the request through
  // `alleEntlassen`, which the end of the connection calls.
  if (!offen_()) {
    lock.unlock();
    beantworter({410, nullptr, 0});
    return;
  }
  const auto kennung = ++naechsteKennung_;
  wartende_.push_back({kennung, n, std::move(beantworter)});
  lock.unlock();
  Hauptschleife::gemeinsam().spaeter(wartezeit, [fach = weak_from_this(), kennung] {
    if (auto f = fach.lock()) f->zeitUm(kennung);
  });
}

void Bildfach::zeitUm(std::uint64_t kennung) {
  Beantworter beantworter;
  {
    std::scoped_lock lock(sperre_);
    auto eintrag = std::find_if(wartende_.begin(), wartende_.end(), [&](const Wartend& w) { return w.kennung == kennung; });
    // Answered already by a picture or by the end.
    if (eintrag == wartende_.end()) return;
    beantworter = std::move(eintrag->beantworter);
    wartende_.erase(eintrag);
  }
  beantworter(schluss());
}

void Bildfach::alleEntlassen() {
  std::vector<Wartend> beantworten;
  {
    std::scoped_lock lock(sperre_);
    beantworten.swap(wartende_);
  }
  if (beantworten.empty()) return;
  const auto antwort = schluss();
  for (auto& w : beantworten) w.beantworter(antwort);
}

Bildfach::Antwort Bildfach::schluss() const { return {offen_() ? 204 : 410, nullptr, 0}; }

Bildfach::Stand Bildfach::zaehlerNehmen() {
  const auto jetzt = Uhr::gemeinsam().jetzt();
  std::scoped_lock lock(sperre_);
  return {std::exchange(bilderZaehler_, 0), std::exchange(bytesZaehler_, 0), jetzt - letzteDaten_};
}

Bildfach::Video Bildfach::video() const {
  std::scoped_lock lock(sperre_);
  return video_;
}

Uhr::Zeitpunkt Bildfach::letztesBild() const {
  std::scoped_lock lock(sperre_);
  return letztesBild_;
}

std::int64_t Bildfach::bildNr() const {
  std::scoped_lock lock(sperre_);
  return bildNr_;
}

std::size_t Bildfach::wartende() const {
  std::scoped_lock lock(sperre_);
  return wartende_.size();
}

std::int64_t Bildfach::nummer(std::string_view abfrage) {
  const auto wert = Abfrage::wert(abfrage, "n");
  return wert ? Abfrage::ganzzahl(*wert).value_or(0) : 0;
}

}  // namespace vyn
