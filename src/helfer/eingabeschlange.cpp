#include "helfer/eingabeschlange.h"

#include <algorithm>

#include "basis/verbindung.h"

namespace vyn {

namespace {

// The mouse actions that press a button; each one's release is the next number.
constexpr std::uint8_t knopfRunter[] = {1, 3, 5};

bool drueckt(std::uint8_t aktion) { return std::find(std::begin(knopfRunter), std::end(knopfRunter), aktion) != std::end(knopfRunter); }
bool laesst(std::uint8_t aktion) { return aktion != 0 && drueckt(static_cast<std::uint8_t>(aktion - 1)); }

void le16(Bytes& b, std::size_t an, std::uint16_t wert) {
  b[an] = static_cast<std::uint8_t>(wert & 0xff);
  b[an + 1] = static_cast<std::uint8_t>(wert >> 8);
}

std::uint16_t le16Lesen(const Bytes& b, std::size_t an) {
  return static_cast<std::uint16_t>(b[an] | b[an + 1] << 8);
}

}  // namespace

std::shared_ptr<Eingabeschlange> Eingabeschlange::erstellen(std::shared_ptr<Verbindung> v, PingQuelle ping) {
  return std::make_shared<Eingabeschlange>(Bau{}, std::move(v), std::move(ping));
}

Eingabeschlange::Eingabeschlange(Bau, std::shared_ptr<Verbindung> v, PingQuelle ping)
    : v_(std::move(v)), ping_(std::move(ping)) {}

Bytes Eingabeschlange::maus(std::int64_t x, std::int64_t y, std::int64_t aktion, std::int64_t rad) {
  Bytes b(7);
  le16(b, 0, static_cast<std::uint16_t>(std::clamp<std::int64_t>(x, 0, 65535)));
  le16(b, 2, static_cast<std::uint16_t>(std::clamp<std::int64_t>(y, 0, 65535)));
  b[4] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(aktion, 0, 255));
  le16(b, 5, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp<std::int64_t>(rad, -32768, 32767))));
  return b;
}

Bytes Eingabeschlange::taste(int vk, bool runter) {
  if (vk < 1 || vk > 255) return {};
  return {static_cast<std::uint8_t>(vk), 0, static_cast<std::uint8_t>(runter ? 1 : 0)};
}

bool Eingabeschlange::istBewegung(const Eintrag& e) {
  return e.art == NachrichtenArt::mausEreignis && e.inhalt.size() >= 7 && e.inhalt[4] == bewegen;
}

void Eingabeschlange::schicken(NachrichtenArt art, Bytes inhalt) {
  bool starten = false;
  {
    std::scoped_lock lock(sperre_);
    starten = einreihen(art, std::move(inhalt));
  }
  if (starten) pumpen();
}

void Eingabeschlange::loslassen() {
  bool starten = false;
  {
    std::scoped_lock lock(sperre_);
    // Copies: `einreihen` takes each release out of the held state.
    const auto knoepfe = knoepfe_;
    const auto tasten = tasten_;
    for (const auto aktion : knoepfe) {
      starten = einreihen(NachrichtenArt::mausEreignis, maus(x_, y_, aktion + 1, 0)) || starten;
    }
    for (const int vk : tasten) starten = einreihen(NachrichtenArt::tastenEreignis, taste(vk, false)) || starten;
  }
  if (starten) pumpen();
}

bool Eingabeschlange::einreihen(NachrichtenArt art, Bytes inhalt) {
  Eintrag neu{art, std::move(inhalt)};
  merken(neu);
  if (istBewegung(neu) && !warte_.empty() && istBewegung(warte_.back())) {
    warte_.back().inhalt = std::move(neu.inhalt);
  } else {
    warte_.push_back(std::move(neu));
  }
  return !std::exchange(pumpe_, true);
}

void Eingabeschlange::merken(const Eintrag& e) {
  if (e.art == NachrichtenArt::mausEreignis && e.inhalt.size() >= 7) {
    const auto aktion = e.inhalt[4];
    if (aktion != rad) {
      x_ = le16Lesen(e.inhalt, 0);
      y_ = le16Lesen(e.inhalt, 2);
    }
    if (drueckt(aktion)) knoepfe_.insert(aktion);
    if (laesst(aktion)) knoepfe_.erase(static_cast<std::uint8_t>(aktion - 1));
  } else if (e.art == NachrichtenArt::tastenEreignis && e.inhalt.size() >= 3) {
    const int vk = le16Lesen(e.inhalt, 0);
    if (e.inhalt[2] == 1) {
      tasten_.insert(vk);
    } else {
      tasten_.erase(vk);
    }
  }
}

bool Eingabeschlange::leer() const {
  std::scoped_lock lock(sperre_);
  return warte_.empty();
}

void Eingabeschlange::abwarten() { q_.leeren(); }

void Eingabeschlange::pumpen() {
  q_.einreihen([schwach = weak_from_this()] {
    for (;;) {
      const auto selbst = schwach.lock();
      if (!selbst) return;
      Eintrag eintrag;
      switch (selbst->schritt(eintrag)) {
        case Schritt::fertig:
          return;
        case Schritt::halten:
          // The drain stays scheduled (the pump flag stays set): newer moves merge into the held one,
          // and anything else queued ends the hold at the next look.
          selbst->q_.spaeter(haltePause, [schwach] {
            if (auto s = schwach.lock()) s->pumpen();
          });
          return;
        case Schritt::senden:
          // Input travels on the connection's priority queue; a closed connection drops it.
          selbst->v_->senden(eintrag.art, std::move(eintrag.inhalt));
          break;
      }
    }
  });
}

Eingabeschlange::Schritt Eingabeschlange::schritt(Eintrag& aus) {
  const bool offen = v_->kanal().offen();
  std::scoped_lock lock(sperre_);
  if (warte_.empty() || !offen) {
    warte_.clear();
    pumpe_ = false;
    return Schritt::fertig;
  }
  if (warte_.size() == 1 && istBewegung(warte_.front())) {
    const auto ping = ping_();
    if (ping.gesendet != 0) {
      const auto alter = Uhr::gemeinsam().jetzt() - ping.zeit;
      if (alter > halteAb && alter < halteBis) return Schritt::halten;
    }
  }
  aus = std::move(warte_.front());
  warte_.pop_front();
  return Schritt::senden;
}

}  // namespace vyn
