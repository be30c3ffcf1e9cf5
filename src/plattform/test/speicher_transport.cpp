#include "plattform/test/speicher_transport.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace vyn {

struct Speicherleitung : std::enable_shared_from_this<Speicherleitung> {
  struct Seite {
    // What the other side wrote and this side has not read yet.
    std::vector<std::uint8_t> eingang;
    std::size_t gelesen = 0;
    bool geschlossen = false;
    bool angehalten = false;
    int gehalten = 0;
    std::function<void()> beimSchreiben;
  };

  std::mutex sperre;
  std::condition_variable geaendert;
  Seite seiten[2];

  // Waits under `lock` until `fertig` holds or `frist` passes on the installed clock; the clock wakes
  // the wait at its time, so a test clock decides.
  template <class Bedingung>
  bool warten(std::unique_lock<std::mutex>& lock, std::optional<Uhr::Zeitpunkt> frist, Bedingung fertig) {
    std::optional<std::uint64_t> wecker;
    while (!fertig()) {
      if (frist) {
        const auto jetzt = Uhr::gemeinsam().jetzt();
        if (jetzt >= *frist) break;
        if (!wecker) {
          wecker = Uhr::gemeinsam().nach(*frist - jetzt, [schwach = weak_from_this()] {
            if (auto leitung = schwach.lock()) {
              std::scoped_lock l(leitung->sperre);
              leitung->geaendert.notify_all();
            }
          });
        }
      }
      geaendert.wait(lock);
    }
    if (wecker) Uhr::gemeinsam().absagen(*wecker);
    return fertig();
  }
};

namespace {

class Speichertransport final : public Transport {
 public:
  Speichertransport(std::shared_ptr<Speicherleitung> leitung, int seite) : leitung_(std::move(leitung)), seite_(seite) {}
  ~Speichertransport() override { schliessen(); }

  bool starten(Zeitpunkt) override {
    std::scoped_lock lock(leitung_->sperre);
    return !ich().geschlossen;
  }

  std::size_t lesen(std::span<std::uint8_t> ziel, std::optional<Zeitpunkt> frist) override {
    if (ziel.empty()) return 0;
    std::unique_lock lock(leitung_->sperre);
    auto& e = ich();
    leitung_->warten(lock, frist, [&] { return e.geschlossen || e.gelesen < e.eingang.size() || gegenueber().geschlossen; });
    if (e.geschlossen || e.gelesen == e.eingang.size()) return 0;
    const auto n = std::min(ziel.size(), e.eingang.size() - e.gelesen);
    std::memcpy(ziel.data(), e.eingang.data() + e.gelesen, n);
    e.gelesen += n;
    if (e.gelesen == e.eingang.size()) {
      e.eingang.clear();
      e.gelesen = 0;
    }
    return n;
  }

  bool schreiben(std::span<const std::uint8_t> daten, Zeitpunkt frist) override {
    std::function<void()> aufruf;
    {
      std::scoped_lock lock(leitung_->sperre);
      aufruf = ich().beimSchreiben;
    }
    if (aufruf) aufruf();
    std::unique_lock lock(leitung_->sperre);
    auto& e = ich();
    const bool gehalten = e.angehalten;
    if (gehalten) {
      ++e.gehalten;
      leitung_->geaendert.notify_all();
    }
    const bool frei =
        leitung_->warten(lock, frist, [&] { return !e.angehalten || e.geschlossen || gegenueber().geschlossen; });
    if (gehalten) --e.gehalten;
    if (!frei || e.geschlossen || gegenueber().geschlossen) return false;
    auto& ziel = gegenueber().eingang;
    ziel.insert(ziel.end(), daten.begin(), daten.end());
    leitung_->geaendert.notify_all();
    return true;
  }

  void schliessen() override {
    std::scoped_lock lock(leitung_->sperre);
    ich().geschlossen = true;
    leitung_->geaendert.notify_all();
  }

  bool beendet() override {
    std::scoped_lock lock(leitung_->sperre);
    return ich().geschlossen || gegenueber().geschlossen;
  }

 private:
  Speicherleitung::Seite& ich() { return leitung_->seiten[seite_]; }
  Speicherleitung::Seite& gegenueber() { return leitung_->seiten[1 - seite_]; }

  std::shared_ptr<Speicherleitung> leitung_;
  int seite_;
};

}  // namespace

Schreibventil::Schreibventil(std::shared_ptr<Speicherleitung> leitung, int seite)
    : leitung_(std::move(leitung)), seite_(seite) {}

void Schreibventil::anhalten() {
  std::scoped_lock lock(leitung_->sperre);
  leitung_->seiten[seite_].angehalten = true;
}

void Schreibventil::freigeben() {
  std::scoped_lock lock(leitung_->sperre);
  leitung_->seiten[seite_].angehalten = false;
  leitung_->geaendert.notify_all();
}

bool Schreibventil::warteAufGehaltene(int anzahl) const {
  std::unique_lock lock(leitung_->sperre);
  return leitung_->geaendert.wait_for(lock, std::chrono::seconds(10),
                                      [&] { return leitung_->seiten[seite_].gehalten >= anzahl; });
}

void Schreibventil::beimSchreiben(std::function<void()> aufruf) {
  std::scoped_lock lock(leitung_->sperre);
  leitung_->seiten[seite_].beimSchreiben = std::move(aufruf);
}

Speicherpaar speicherpaar() {
  auto leitung = std::make_shared<Speicherleitung>();
  return {std::make_unique<Speichertransport>(leitung, 0), std::make_unique<Speichertransport>(leitung, 1),
          std::make_shared<Schreibventil>(leitung, 0), std::make_shared<Schreibventil>(leitung, 1)};
}

}  // namespace vyn
