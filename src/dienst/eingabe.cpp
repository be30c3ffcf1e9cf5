#include "dienst/eingabe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dienst/tasten.h"
#include "plattform/eingabesystem.h"

namespace vyn {

namespace {

struct Knopfaktion {
  int art;
  Eingeber::Maus ereignis;
  int knopf;  // index into the held buttons
  bool runter;
};
constexpr Knopfaktion knopfaktionen[] = {
    {1, Eingeber::Maus::linksRunter, 0, true},  {2, Eingeber::Maus::linksHoch, 0, false},
    {3, Eingeber::Maus::rechtsRunter, 1, true}, {4, Eingeber::Maus::rechtsHoch, 1, false},
    {5, Eingeber::Maus::mitteRunter, 2, true},  {6, Eingeber::Maus::mitteHoch, 2, false},
};

// Dragging checks the left button first, then the right, then the middle.
constexpr Eingeber::Maus gezogen[] = {Eingeber::Maus::linksGezogen, Eingeber::Maus::rechtsGezogen,
                                      Eingeber::Maus::mitteGezogen};
constexpr Eingeber::Maus losgelassen[] = {Eingeber::Maus::linksHoch, Eingeber::Maus::rechtsHoch,
                                          Eingeber::Maus::mitteHoch};

std::uint32_t hauptdisplay(Bildschirme* bildschirme) {
  if (!bildschirme) return 0;
  auto liste = bildschirme->liste();
  return liste.empty() ? 0 : liste.front().id;
}

}  // namespace

Eingabe::Eingabe()
    : Eingabe(Eingabesystem::gemeinsam().eingeber(), Eingabesystem::gemeinsam().zeigerWache(),
              Ablage<Bildschirme>::teilen()) {}

Eingabe::Eingabe(std::shared_ptr<Eingeber> eingeber, std::shared_ptr<ZeigerWache> wache,
                 std::shared_ptr<Bildschirme> bildschirme)
    : eingeber_(std::move(eingeber)),
      bildschirme_(std::move(bildschirme)),
      wache_(std::move(wache)),
      display_(hauptdisplay(bildschirme_.get())) {}

Eingeber::Punkt Eingabe::abbilden(const Bildschirm& bildschirm, int x, int y) {
  const auto achse = [](int anfang, int groesse, int wert) {
    const double ort = std::floor(anfang + static_cast<double>(groesse) * wert / 65535.0);
    // 65535 would be the first pixel of the neighbour to the right or below.
    return static_cast<int>(std::clamp(ort, static_cast<double>(anfang),
                                       static_cast<double>(anfang + std::max(groesse, 1) - 1)));
  };
  return {achse(bildschirm.x, bildschirm.breite, x), achse(bildschirm.y, bildschirm.hoehe, y)};
}

int Eingabe::radBetrag(int delta) { return std::clamp(delta / 3, -2000, 2000); }

void Eingabe::maus(int x, int y, int art, int delta) {
  if (art < 0 || art > 7) return;
  std::scoped_lock lock(sperre_);
  if (!eingeber_) return;
  if (art == 7) {
    rad(delta);
    return;
  }
  const auto b = bereich();
  if (!b) return;
  const auto ort = abbilden(*b, x, y);
  if (art != 0) {
    knopf(art, ort);
    return;
  }
  for (int k : {links, rechts, mitte}) {
    if (knoepfe_[k]) {
      eingeber_->maus(gezogen[k], ort, k == links ? klickZahl_ : 1);
      return;
    }
  }
  // A plain move yields to the person at this desktop.
  if (wache_.haeltZurueck()) return;
  eingeber_->maus(Eingeber::Maus::bewegt, ort, 1);
}

void Eingabe::knopf(int art, Eingeber::Punkt ort) {
  for (const auto& a : knopfaktionen) {
    if (a.art != art) continue;
    if (a.knopf == links && a.runter) {
      const auto jetzt = Uhr::gemeinsam().jetzt();
      const bool nah = std::abs(ort.x - letzterOrt_.x) < klickNaehe && std::abs(ort.y - letzterOrt_.y) < klickNaehe;
      const bool schnell = letzterKlick_ && jetzt - *letzterKlick_ < klickAbstand;
      klickZahl_ = nah && schnell ? std::min(klickZahl_ + 1, 3) : 1;
      letzterKlick_ = jetzt;
      letzterOrt_ = ort;
    }
    knoepfe_[a.knopf] = a.runter;
    eingeber_->maus(a.ereignis, ort, a.knopf == links ? klickZahl_ : 1);
    return;
  }
}

void Eingabe::rad(int delta) {
  radRest_ += radBetrag(delta);
  const int rasten = radRest_ / radProRaste;
  if (rasten == 0) return;
  radRest_ -= rasten * radProRaste;
  eingeber_->rad(rasten);
}

void Eingabe::taste(int vk, bool runter) {
  std::scoped_lock lock(sperre_);
  if (auto flagge = Tasten::flagge(vk)) {
    if (runter) {
      gedrueckt_[vk] = *flagge;
    } else {
      gedrueckt_.erase(vk);
    }
    flaggenAbgleichen();
    return;
  }
  if (!eingeber_) return;
  if (!runter) {
    // The release goes where the press went, also when the layout changed in between.
    const auto gehalten = tasten_.find(vk);
    if (gehalten == tasten_.end()) return;
    eingeber_->taste(gehalten->second, false);
    tasten_.erase(gehalten);
    return;
  }
  // The display server repeats a held key by itself: a repeated press from the helper would make every
  // repeat twice.
  if (tasten_.count(vk)) return;
  const auto& tabelle = tastentabelle();
  const auto eintrag = tabelle.find(vk);
  if (eintrag == tabelle.end()) return;
  tasten_.emplace(vk, eintrag->second);
  eingeber_->taste(eintrag->second, true);
}

const std::unordered_map<int, std::string>& Eingabe::tastentabelle() {
  auto belegung = eingeber_->belegung();
  if (belegung != belegung_) {
    belegung_ = std::move(belegung);
    tabelle_ = belegung_ ? Tasten::mac(*belegung_) : std::unordered_map<int, std::string>{};
  }
  return tabelle_;
}

void Eingabe::flaggenAbgleichen() {
  Eingeber::Flaggen neu = 0;
  for (const auto& [vk, flagge] : gedrueckt_) neu |= flagge;
  if (neu == flaggen_) return;
  flaggen_ = neu;
  if (eingeber_) eingeber_->flaggen(neu);
}

void Eingabe::beobachten(bool an) {
  if (an) {
    wache_.starten();
  } else {
    wache_.stoppen();
  }
}

void Eingabe::loslassen() {
  std::scoped_lock lock(sperre_);
  if (eingeber_) {
    if (std::any_of(knoepfe_.begin(), knoepfe_.end(), [](bool k) { return k; })) {
      const auto ort = eingeber_->zeiger().value_or(Eingeber::Punkt{});
      for (int k : {links, rechts, mitte}) {
        if (knoepfe_[k]) eingeber_->maus(losgelassen[k], ort, 1);
      }
    }
    for (const auto& [vk, name] : tasten_) eingeber_->taste(name, false);
    if (flaggen_ != 0) eingeber_->flaggen(0);
  }
  knoepfe_ = {};
  tasten_.clear();
  gedrueckt_.clear();
  flaggen_ = 0;
  radRest_ = 0;
}

void Eingabe::display(std::uint32_t id) {
  std::scoped_lock lock(sperre_);
  display_ = id;
  // The send loop points here when it (re)starts capture, which follows layout changes the injector
  // may not have seen.
  bereich_.reset();
}

std::uint32_t Eingabe::display() const {
  std::scoped_lock lock(sperre_);
  return display_;
}

std::optional<Bildschirm> Eingabe::bereich() {
  const auto stand = eingeber_->anordnungsStand();
  if (bereich_ && stand == bereichStand_) return bereich_;
  bereichStand_ = stand;
  bereich_.reset();
  if (!bildschirme_) return bereich_;
  if (display_ == 0) {
    auto liste = bildschirme_->liste();
    if (!liste.empty()) bereich_ = liste.front();
  } else {
    bereich_ = bildschirme_->finden(display_);
  }
  return bereich_;
}

}  // namespace vyn
