#include "basis/verbindung.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

#include "basis/netz.h"

namespace vyn {

using namespace std::chrono_literals;

namespace {

constexpr std::size_t klarKopf = 5;
constexpr std::size_t siegelKopf = 4;
// Sealed frames carry the type byte inside the ciphertext, then the tag.
constexpr std::size_t minSiegelLaenge = 1 + Siegel::tagLaenge;
// After a frame this large the sender gives its buffer back instead of keeping it for the next one.
constexpr std::size_t rahmenBehalten = std::size_t{4} << 20;

void le32Schreiben(std::uint8_t* ziel, std::size_t wert) {
  for (int i = 0; i < 4; ++i) ziel[i] = static_cast<std::uint8_t>(wert >> (8 * i));
}

}  // namespace

std::shared_ptr<Verbindung> Verbindung::erstellen(std::unique_ptr<Kanal> kanal, bool ueberServer) {
  return std::make_shared<Verbindung>(Bau{}, std::move(kanal), ueberServer);
}

Verbindung::Verbindung(Bau, std::unique_ptr<Kanal> kanal, bool ueberServer)
    : kanal_(std::move(kanal)), ueberServer_(ueberServer) {}

// The sender thread holds the connection while it runs, so this runs when no sender is left, or on the
// sender thread itself as it ends: nothing here waits for a thread.
Verbindung::~Verbindung() { kanal_->schliessen(); }

bool Verbindung::senden(NachrichtenArt art, Bytes inhalt) {
  // A larger payload would not fit the length field; the peer would refuse the frame anyway.
  if (!kanal_->offen() || inhalt.size() > maxInhalt) return false;
  std::unique_lock lock(sperre_);
  const bool masse = istMassenArt(art);
  if (art == NachrichtenArt::dateiStueck && normalBytes_ > massenGrenze) {
    const auto anfang = std::chrono::steady_clock::now();
    ++platzWartende_;
    while (normalBytes_ > massenGrenze && kanal_->offen() && !schliesst_) bedingung_.wait_for(lock, 500ms);
    --platzWartende_;
    gewartet(Stelle::platz, anfang);
  }
  // Once a close has dropped the bulk queue, nothing may slip in behind it during the drain.
  if (masse && (schliesst_ || !kanal_->offen())) return false;
  const auto groesse = inhalt.size();
  Eintrag eintrag{art, std::move(inhalt), kAus_, Uhr::gemeinsam().jetzt()};
  if (masse) {
    normal_.push_back(std::move(eintrag));
    normalBytes_ += groesse;
  } else {
    vorrang_.push_back(std::move(eintrag));
  }
  schlangeMax_ = std::max(schlangeMax_, vorrang_.size() + normal_.size());
  schlangeBytesMax_ = std::max(schlangeBytesMax_, normalBytes_);
  if (!senderLaeuft_ && !senderStarten()) {
    vorrang_.clear();
    normal_.clear();
    normalBytes_ = 0;
    lock.unlock();
    kanal_->schliessen();
    return false;
  }
  bedingung_.notify_all();
  return true;
}

// Called under the lock. The thread holds the connection only weakly until it runs: a connection that
// is already gone by then needs no sender.
bool Verbindung::senderStarten() {
  try {
    std::thread faden([schwach = weak_from_this()] {
      pthread_setname_np(pthread_self(), "vyn.senden");
      if (auto selbst = schwach.lock()) selbst->senderSchleife();
    });
    sender_ = faden.get_id();
    // It may end up holding the last reference, and a thread cannot join itself.
    faden.detach();
  } catch (const std::system_error&) {
    return false;
  }
  senderLaeuft_ = true;
  return true;
}

std::optional<Verbindung::Eintrag> Verbindung::naechsterEintrag() {
  std::optional<Eintrag> eintrag;
  if (!vorrang_.empty()) {
    eintrag = std::move(vorrang_.front());
    vorrang_.pop_front();
  } else if (!normal_.empty()) {
    eintrag = std::move(normal_.front());
    normal_.pop_front();
    normalBytes_ -= eintrag->inhalt.size();
  }
  return eintrag;
}

void Verbindung::senderSchleife() {
  // Frames are taken in queue order and written in that order; up to `tiefe` are sealed at a time,
  // while up to as many more are written. A message queued later, even a priority one, waits behind
  // those already taken, so several are taken only while large frames leave fast: on a slow link (a
  // 256 KiB frame taking longer than `schnell`, below some 13 MB/s) input would wait for them, and
  // there one at a time is fast enough anyway.
  constexpr std::size_t tiefeSchnell = 4;
  constexpr auto schnell = std::chrono::milliseconds(20);
  // The rate is judged per frame of this size: a write of several frames at once, or one that waited
  // for a moment on a peer busy elsewhere, says nothing about the link by its length alone.
  constexpr std::int64_t schnellJe = std::int64_t{256} << 10;
  std::size_t tiefe = 1;
  std::deque<std::unique_ptr<Ausgang>> unterwegs;
  // Frame buffers kept for the next frames, so a transfer does not allocate per frame.
  std::vector<Bytes> frei;
  std::unique_lock lock(sperre_);
  // Under the lock: takes queued messages until `tiefe` are on their way; with `warten`, waits for one
  // while none is.
  const auto nachfuellen = [&](bool warten) {
    while (kanal_->offen() && unterwegs.size() < tiefe) {
      auto eintrag = naechsterEintrag();
      if (!eintrag) {
        if (!warten || !unterwegs.empty()) break;
        // A channel closed by a failed read elsewhere does not signal here; the timed wait notices it.
        const auto anfang = std::chrono::steady_clock::now();
        bedingung_.wait_for(lock, 1s);
        gewartet(Stelle::leerlauf, anfang);
        continue;
      }
      // The counter is taken here, under the lock and in queue order; sealing itself runs outside
      // the lock so that queueing never waits for it.
      auto ausgang = std::make_unique<Ausgang>();
      ausgang->zaehler = eintrag->siegel ? zAus_++ : 0;
      if (eintrag->art == NachrichtenArt::laufzeitPong) {
        const auto inSchlange = Uhr::gemeinsam().jetzt() - eintrag->zeit;
        ++pongZahl_;
        pongWarteSumme_ += inSchlange;
        pongWarteMax_ = std::max(pongWarteMax_, inSchlange);
      }
      if (istBildArt(eintrag->art)) ++bilderUnterwegs_;
      schreibtGerade_ = true;
      // A waiting file chunk may go in as soon as there is room: had it waited until the queue ran
      // low, the frames behind the ones on their way would not be there when the workers could seal
      // them, and the sender would wait for the producer.
      if (istMassenArt(eintrag->art) && platzWartende_ > 0 && normalBytes_ <= massenGrenze) bedingung_.notify_all();
      ausgang->eintrag = std::move(*eintrag);
      if (!frei.empty()) {
        ausgang->rahmen = std::move(frei.back());
        frei.pop_back();
      }
      if (ausgang->eintrag.siegel && ausgang->eintrag.inhalt.size() >= parallelAb) {
        lock.unlock();
        // A worker seals with a cipher state of its own; the sender's belongs to the small frames.
        ausgang->ticket = werkbank_.einreihen([this, a = ausgang.get()] {
          auto zwilling = zwillingeAus_.nehmen(a->eintrag.siegel);
          a->gut = rahmenBauen(a->eintrag, zwilling.get(), a->zaehler, a->rahmen);
          zwillingeAus_.zurueckgeben(*a->eintrag.siegel, std::move(zwilling));
        });
        lock.lock();
      }
      unterwegs.push_back(std::move(ausgang));
    }
  };
  for (;;) {
    nachfuellen(true);
    if (unterwegs.empty()) break;

    // The frame at the head, and behind it those already sealed: they leave in one write, so a few
    // frames cost one system call (and one wake-up of a reader on this machine) instead of one each.
    std::vector<std::unique_ptr<Ausgang>> fertig;
    fertig.push_back(std::move(unterwegs.front()));
    unterwegs.pop_front();
    while (!unterwegs.empty() && (!unterwegs.front()->ticket || werkbank_.erledigt(*unterwegs.front()->ticket))) {
      fertig.push_back(std::move(unterwegs.front()));
      unterwegs.pop_front();
    }
    // On a fast link the workers go on sealing the next frames while these are written; on a slow one
    // nothing more is taken than the frame being written, so input waits behind that one only.
    if (tiefe > 1) nachfuellen(false);
    lock.unlock();
    bool gut = true;
    bool gross = false;
    std::size_t bytes = 0;
    std::vector<BytesSicht> teile;
    for (auto& ausgang : fertig) {
      if (ausgang->ticket) {
        const auto anfang = std::chrono::steady_clock::now();
        werkbank_.abwarten(*ausgang->ticket);
        gewartet(Stelle::versiegeln, anfang);
      } else {
        ausgang->gut = rahmenBauen(ausgang->eintrag, ausgang->eintrag.siegel.get(), ausgang->zaehler, ausgang->rahmen);
      }
      // Nothing after a frame that could not be built may leave: the peer would take a later one for it.
      if (!ausgang->gut) gut = false;
      if (gut) {
        teile.push_back(ausgang->rahmen);
        bytes += ausgang->rahmen.size();
      }
      gross = gross || ausgang->rahmen.size() >= parallelAb;
    }
    if (!teile.empty() && kanal_->offen()) {
      const auto anfang = std::chrono::steady_clock::now();
      // A failed write has closed the channel, which ends this loop at its next turn.
      static_cast<void>(kanal_->schreiben(teile));
      const auto ende = gewartet(Stelle::schreiben, anfang);
      if (gross) {
        const auto dauer = std::chrono::duration_cast<std::chrono::nanoseconds>(ende - anfang);
        tiefe = dauer.count() * schnellJe < std::chrono::nanoseconds(schnell).count() * static_cast<std::int64_t>(bytes)
                    ? tiefeSchnell
                    : 1;
      }
    }
    if (!gut) kanal_->schliessen();
    int bilder = 0;
    for (auto& ausgang : fertig) {
      if (istBildArt(ausgang->eintrag.art)) ++bilder;
      if (ausgang->rahmen.capacity() <= rahmenBehalten && frei.size() < 2 * tiefeSchnell) {
        frei.push_back(std::move(ausgang->rahmen));
      }
      pufferZurueck(std::move(ausgang->eintrag.inhalt));
    }
    fertig.clear();

    lock.lock();
    bilderUnterwegs_ -= bilder;
    if (bilder > 0 && bildAbgang_) bildAbgang_->wecken();
    schreibtGerade_ = !unterwegs.empty();
    // Only a draining close waits for the end of a write; waking chunk producers here for nothing
    // would cost a round of system calls per frame.
    if (schliesst_) bedingung_.notify_all();
  }
  vorrang_.clear();
  normal_.clear();
  normalBytes_ = 0;
  senderLaeuft_ = false;
  bedingung_.notify_all();
  if (bildAbgang_) bildAbgang_->wecken();
}

bool Verbindung::rahmenBauen(const Eintrag& eintrag, Siegel* siegel, std::uint64_t zaehler, Bytes& rahmen) {
  const auto art = static_cast<std::uint8_t>(eintrag.art);
  const auto n = eintrag.inhalt.size();
  if (!siegel) {
    rahmen.resize(klarKopf + n);
    rahmen[0] = art;
    le32Schreiben(rahmen.data() + 1, n);
    if (n > 0) std::memcpy(rahmen.data() + klarKopf, eintrag.inhalt.data(), n);
    return true;
  }
  const auto laenge = 1 + n + Siegel::tagLaenge;
  rahmen.resize(siegelKopf + laenge);
  le32Schreiben(rahmen.data(), laenge);
  return siegel->versiegeln(Siegel::nonce(zaehler), {BytesSicht(&art, 1), eintrag.inhalt},
                            std::span(rahmen).subspan(siegelKopf));
}

std::optional<Verbindung::Nachricht> Verbindung::lesen(std::optional<Uhr::Dauer> zeit) {
  std::optional<Nachricht> nachricht;
  if (!kEin_) {
    nachricht = lesenKlar(zeit);
  } else if (leserGestartet_ || leserStarten()) {
    nachricht = lesenVoraus(zeit);
  } else {
    nachricht = lesenVersiegelt(zeit);
  }
  if (!nachricht) {
    geschlossen_ = true;
    kanal_->schliessen();
    // A draining `schliessen` and a chunk waiting for room learn at once that the channel is gone.
    wecken();
  }
  return nachricht;
}

std::optional<Verbindung::Nachricht> Verbindung::lesenKlar(std::optional<Uhr::Dauer> zeit) {
  const auto kopf = kanal_->lesen(klarKopf, zeit);
  if (!kopf) return std::nullopt;
  const auto laenge = Netz::le32(*kopf, 1);
  if (laenge < 0 || static_cast<std::size_t>(laenge) > grenze_.load()) return std::nullopt;
  auto inhalt = kanal_->lesen(static_cast<std::size_t>(laenge), zeit);
  if (!inhalt) return std::nullopt;
  return Nachricht{static_cast<NachrichtenArt>((*kopf)[0]), std::move(*inhalt)};
}

bool Verbindung::rahmenLesen(Eingang& eingang, std::optional<Uhr::Dauer> zeit) {
  // A frame's head (its length and the type byte's ciphertext) comes from the store, which one read
  // fills with whatever the connection has: frames that came together are taken apart without three
  // reads each, the reads that would otherwise bound the rate of a file transfer.
  constexpr std::size_t kopf = siegelKopf + 1;
  if (vorratEnde_ - vorratAnfang_ < kopf) {
    // The store starts small and doubles whenever one read has filled it: like a frame's buffer, it
    // grows only with bytes that came.
    if (vorrat_.empty()) {
      vorrat_.resize(vorratAnfangsGroesse);
    } else if (!grossZuletzt_ && vorratEnde_ == vorrat_.size() && vorrat_.size() < vorratGroesse) {
      vorrat_.resize(std::min(vorratGroesse, 2 * vorrat_.size()));
    }
    std::memmove(vorrat_.data(), vorrat_.data() + vorratAnfang_, vorratEnde_ - vorratAnfang_);
    vorratEnde_ -= vorratAnfang_;
    vorratAnfang_ = 0;
    // Behind a large frame another one mostly follows: only its head goes into the store, its body
    // straight where it stays, instead of most of it through the store and a copy. An extra read per
    // large frame costs far less than that copy.
    const auto platz = grossZuletzt_ ? kopf - vorratEnde_ : vorrat_.size() - vorratEnde_;
    const auto n = kanal_->lesenMindestens(std::span(vorrat_).subspan(vorratEnde_, platz), kopf - vorratEnde_, zeit);
    if (n == 0) return false;
    vorratEnde_ += n;
  }
  const BytesSicht k(vorrat_.data() + vorratAnfang_, kopf);
  const auto laenge = Netz::le32(k, 0);
  if (laenge < 0 || static_cast<std::size_t>(laenge) < minSiegelLaenge ||
      static_cast<std::size_t>(laenge) > grenze_.load() + minSiegelLaenge) {
    return false;
  }
  eingang.typ = k[siegelKopf];
  vorratAnfang_ += kopf;
  // The rest lands where the payload stays, so the payload is never moved again: what the store
  // holds of it is copied over, the remainder read straight behind it.
  const auto n = static_cast<std::size_t>(laenge) - 1;
  grossZuletzt_ = n >= parallelAb;
  const auto da = std::min(n, vorratEnde_ - vorratAnfang_);
  auto rumpf = puffer();
  // A kept buffer keeps its size, so what follows the copied bytes is not cleared for nothing.
  rumpf.resize(std::max(da, std::min(n, rumpf.size())));
  if (da > 0) std::memcpy(rumpf.data(), vorrat_.data() + vorratAnfang_, da);
  vorratAnfang_ += da;
  if (!kanal_->lesenIn(rumpf, n, zeit, da)) return false;
  eingang.rumpf = std::move(rumpf);
  return true;
}

bool Verbindung::oeffnen(Siegel& siegel, std::uint64_t zaehler, Eingang& eingang) {
  const auto inhaltLaenge = eingang.rumpf.size() - Siegel::tagLaenge;
  return siegel.oeffnen(Siegel::nonce(zaehler), {std::span(&eingang.typ, 1), std::span(eingang.rumpf).first(inhaltLaenge)},
                        BytesSicht(eingang.rumpf).subspan(inhaltLaenge));
}

std::optional<Verbindung::Nachricht> Verbindung::alsNachricht(Eingang& eingang) {
  if (eingang.ende || !eingang.gut) return std::nullopt;
  eingang.rumpf.resize(eingang.rumpf.size() - Siegel::tagLaenge);
  return Nachricht{static_cast<NachrichtenArt>(eingang.typ), std::move(eingang.rumpf)};
}

// Without a reader thread: each read bounded by `zeit`, opened here.
std::optional<Verbindung::Nachricht> Verbindung::lesenVersiegelt(std::optional<Uhr::Dauer> zeit) {
  Eingang eingang;
  eingang.ende = !rahmenLesen(eingang, zeit);
  eingang.gut = !eingang.ende && oeffnen(*kEin_, zEin_, eingang);
  auto nachricht = alsNachricht(eingang);
  if (nachricht) ++zEin_;
  return nachricht;
}

// Called on the reading thread. As the sender, the thread holds the connection only weakly until it
// runs, then while the channel is open: a read that fails because the channel closed ends it.
bool Verbindung::leserStarten() {
  // Set before the thread runs: it counts on from here at once.
  zVoraus_ = zEin_;
  try {
    std::thread([schwach = weak_from_this()] {
      pthread_setname_np(pthread_self(), "vyn.lesen");
      if (auto selbst = schwach.lock()) selbst->leserSchleife();
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  leserGestartet_ = true;
  return true;
}

void Verbindung::leserSchleife() {
  for (;;) {
    auto anfang = std::chrono::steady_clock::now();
    {
      std::unique_lock lock(leseSperre_);
      while (vorausBytes_ > vorausGrenze && kanal_->offen()) leseBedingung_.wait_for(lock, 1s);
    }
    anfang = gewartet(Stelle::vorausVoll, anfang);
    auto eingang = std::make_unique<Eingang>();
    // No time limit here: `lesen` bounds its own wait and closes the channel, which ends this read.
    const bool gelesen = rahmenLesen(*eingang, std::nullopt);
    gewartet(Stelle::kanal, anfang);
    if (!gelesen) {
      eingang->ende = true;
    } else if (const auto zaehler = zVoraus_++; eingang->rumpf.size() >= parallelAb) {
      eingang->ticket = werkbank_.einreihen([this, e = eingang.get(), zaehler] {
        auto zwilling = zwillingeEin_.nehmen(kEin_);
        e->gut = oeffnen(*zwilling, zaehler, *e);
        zwillingeEin_.zurueckgeben(*kEin_, std::move(zwilling));
      });
    } else {
      eingang->gut = oeffnen(*kEin_, zaehler, *eingang);
    }
    const bool ende = eingang->ende;
    {
      std::scoped_lock lock(leseSperre_);
      vorausBytes_ += eingang->rumpf.size();
      voraus_.push_back(std::move(eingang));
    }
    leseBedingung_.notify_all();
    // What follows a frame that did not open is never handed out; reading on costs nothing more.
    if (ende) return;
  }
}

std::optional<Verbindung::Nachricht> Verbindung::lesenVoraus(std::optional<Uhr::Dauer> zeit) {
  std::unique_ptr<Eingang> eingang;
  bool platz = false;
  {
    std::unique_lock lock(leseSperre_);
    // Messages read before the channel ended still come (the peer's last words, such as its
    // goodbye); after a close here none do.
    const auto bereit = [&] { return !voraus_.empty() || geschlossen_; };
    const auto anfang = std::chrono::steady_clock::now();
    if (!bereit() && zeit) {
      auto& uhr = Uhr::gemeinsam();
      const auto frist = uhr.jetzt() + *zeit;
      const auto wecker = uhr.nach(*zeit, [schwach = weak_from_this()] {
        if (auto selbst = schwach.lock()) selbst->wecken();
      });
      while (!bereit() && uhr.jetzt() < frist) leseBedingung_.wait(lock);
      // The alarm takes this lock when it fires; cancelling under it could wait for itself.
      lock.unlock();
      uhr.absagen(wecker);
      lock.lock();
    } else {
      leseBedingung_.wait(lock, bereit);
    }
    gewartet(Stelle::rahmen, anfang);
    if (voraus_.empty() || geschlossen_) return std::nullopt;
    eingang = std::move(voraus_.front());
    voraus_.pop_front();
    vorausBytes_ -= eingang->rumpf.size();
    // The reader may wait for room; woken once half of it is free, it reads several frames per
    // wake-up instead of one per message taken.
    platz = vorausBytes_ <= vorausGrenze / 2;
  }
  if (platz) leseBedingung_.notify_all();
  if (eingang->ticket) {
    const auto anfang = std::chrono::steady_clock::now();
    werkbank_.abwarten(*eingang->ticket);
    gewartet(Stelle::oeffnen, anfang);
  }
  auto nachricht = alsNachricht(*eingang);
  if (nachricht) ++zEin_;
  return nachricht;
}

void Verbindung::grenzeSetzen(std::size_t inhalt) { grenze_ = std::min(inhalt, maxInhalt); }

void Verbindung::verschluesseln(const Schluessel& aus, const Schluessel& ein) {
  {
    std::scoped_lock lock(sperre_);
    kAus_ = std::make_shared<Siegel>(aus);
  }
  kEin_ = std::make_shared<Siegel>(ein);
}

void Verbindung::schliessen() {
  // The sender thread could never drain while it waits for itself.
  if (kanal_->offen() && !aufSenderFaden()) {
    auto& uhr = Uhr::gemeinsam();
    const auto frist = uhr.jetzt() + abschiedsFrist;
    std::optional<std::uint64_t> wecker;
    std::unique_lock lock(sperre_);
    schliesst_ = true;
    normal_.clear();
    normalBytes_ = 0;
    bedingung_.notify_all();
    while ((!vorrang_.empty() || schreibtGerade_) && kanal_->offen() && uhr.jetzt() < frist) {
      if (!wecker) {
        wecker = uhr.nach(frist - uhr.jetzt(), [schwach = weak_from_this()] {
          if (auto selbst = schwach.lock()) selbst->wecken();
        });
      }
      bedingung_.wait(lock);
    }
    lock.unlock();
    if (wecker) uhr.absagen(*wecker);
  }
  geschlossen_ = true;
  kanal_->schliessen();
  wecken();
}

std::unique_ptr<Siegel> Verbindung::Zwillinge::nehmen(const std::shared_ptr<Siegel>& siegel) {
  {
    std::scoped_lock lock(sperre_);
    if (von_ != siegel) {
      von_ = siegel;
      frei_.clear();
    }
    if (!frei_.empty()) {
      auto zwilling = std::move(frei_.back());
      frei_.pop_back();
      return zwilling;
    }
  }
  return siegel->zwilling();
}

void Verbindung::Zwillinge::zurueckgeben(const Siegel& von, std::unique_ptr<Siegel> zwilling) {
  // As many as there are workers are ever in use at once; a few more cost nothing but memory.
  constexpr std::size_t behalten = 4;
  std::scoped_lock lock(sperre_);
  if (von_.get() == &von && frei_.size() < behalten) frei_.push_back(std::move(zwilling));
}

Bytes Verbindung::puffer() {
  std::scoped_lock lock(pufferSperre_);
  if (puffer_.empty()) return {};
  auto puffer = std::move(puffer_.back());
  puffer_.pop_back();
  pufferBytes_ -= puffer.capacity();
  return puffer;
}

void Verbindung::pufferZurueck(Bytes puffer) {
  // Small buffers cost little to make; very large ones would hold memory for a rare frame. More are
  // kept than the read-ahead holds: it runs past its limit by a frame, and one frame is being read
  // and one handled besides. Kept to its limit alone, the pool dropped buffers each time the read-ahead
  // had filled, and the reader allocated and cleared fresh ones behind it.
  if (puffer.capacity() < parallelAb || puffer.capacity() > rahmenBehalten) return;
  std::scoped_lock lock(pufferSperre_);
  if (pufferBytes_ + puffer.capacity() > 2 * vorausGrenze) return;
  pufferBytes_ += puffer.capacity();
  puffer_.push_back(std::move(puffer));
}

void Verbindung::wecken() {
  {
    std::scoped_lock lock(sperre_);
    bedingung_.notify_all();
  }
  std::scoped_lock lock(leseSperre_);
  leseBedingung_.notify_all();
}

int Verbindung::wartendeBilder() const {
  std::scoped_lock lock(sperre_);
  const auto inSchlange = std::count_if(normal_.begin(), normal_.end(), [](const Eintrag& e) { return istBildArt(e.art); });
  return static_cast<int>(inSchlange) + bilderUnterwegs_;
}

void Verbindung::beiBildAbgang(Weckruf weckruf) {
  std::scoped_lock lock(sperre_);
  bildAbgang_ = std::move(weckruf);
}

Verbindung::Messwerte Verbindung::messwerte() {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  std::scoped_lock lock(sperre_);
  Messwerte werte;
  werte.pongs = pongZahl_;
  werte.pongMittelMs = pongZahl_ > 0 ? static_cast<int>(duration_cast<milliseconds>(pongWarteSumme_ / pongZahl_).count()) : 0;
  werte.pongMaxMs = static_cast<int>(duration_cast<milliseconds>(pongWarteMax_).count());
  werte.schlange = static_cast<int>(schlangeMax_);
  werte.schlangeKB = static_cast<int>(schlangeBytesMax_ / 1024);
  werte.jetzt = static_cast<int>(vorrang_.size() + normal_.size());
  pongZahl_ = 0;
  pongWarteSumme_ = {};
  pongWarteMax_ = {};
  schlangeMax_ = vorrang_.size() + normal_.size();
  schlangeBytesMax_ = normalBytes_;
  return werte;
}

std::chrono::steady_clock::time_point Verbindung::gewartet(Stelle stelle, std::chrono::steady_clock::time_point seit) {
  const auto jetzt = std::chrono::steady_clock::now();
  wartezeit_[static_cast<int>(stelle)].fetch_add(std::chrono::nanoseconds(jetzt - seit).count(), std::memory_order_relaxed);
  return jetzt;
}

Verbindung::Wartezeiten Verbindung::wartezeiten() const {
  const auto von = [this](Stelle stelle) {
    return std::chrono::nanoseconds(wartezeit_[static_cast<int>(stelle)].load(std::memory_order_relaxed));
  };
  return {von(Stelle::platz),      von(Stelle::leerlauf), von(Stelle::versiegeln), von(Stelle::schreiben),
          von(Stelle::vorausVoll), von(Stelle::kanal),    von(Stelle::rahmen),     von(Stelle::oeffnen)};
}

Verbindung::Zaehler Verbindung::zaehler() const {
  std::scoped_lock lock(sperre_);
  return {zAus_, zEin_};
}

}  // namespace vyn
