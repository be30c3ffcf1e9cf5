#include "basis/schluesselbund.h"

#include <map>
#include <mutex>
#include <utility>

#include "basis/protokoll.h"
#include "plattform/geheimnisse.h"

namespace vyn {

namespace {

using Antwort = Geheimnisse::Antwort;

// What this process knows better than the keychain: values whose write failed and items whose delete
// failed (held as nothing). They take precedence over the keychain, so the password shown to the user
// and the one compared at login stay the same; a later successful write or delete drops the entry.
class Speicher final {
 public:
  static Speicher& gemeinsam() {
    static Speicher s;
    return s;
  }

  std::optional<std::optional<std::string>> finden(const std::string& dienst, const std::string& konto) {
    std::scoped_lock lock(sperre_);
    auto it = werte_.find({dienst, konto});
    if (it == werte_.end()) return std::nullopt;
    return it->second;
  }

  void merken(const std::string& dienst, const std::string& konto, std::optional<std::string> wert) {
    std::scoped_lock lock(sperre_);
    werte_[{dienst, konto}] = std::move(wert);
  }

  void vergessen(const std::string& dienst, const std::string& konto) {
    std::scoped_lock lock(sperre_);
    werte_.erase({dienst, konto});
  }

  // Notes whether the store answered; the log hears of each change to "no store".
  void erreichbar(bool ja) {
    bool melden = false;
    {
      std::scoped_lock lock(sperre_);
      melden = !ja && erreichbar_;
      erreichbar_ = ja;
    }
    if (melden) {
      Protokoll::schreiben("Schlüsselbund nicht erreichbar: Passwörter gelten nur im Speicher, bis das Programm endet");
    }
  }

 private:
  std::mutex sperre_;
  std::map<std::pair<std::string, std::string>, std::optional<std::string>> werte_;
  bool erreichbar_ = true;
};

void antwortMerken(Antwort antwort) { Speicher::gemeinsam().erreichbar(antwort != Antwort::unerreichbar); }

bool loeschen(const std::string& konto, const std::string& dienst) {
  auto& speicher = Speicher::gemeinsam();
  const auto antwort = Geheimnisse::gemeinsam().loeschen(dienst, konto);
  antwortMerken(antwort);
  if (antwort == Antwort::ok || antwort == Antwort::fehlt) {
    speicher.vergessen(dienst, konto);
    return true;
  }
  speicher.merken(dienst, konto, std::nullopt);
  Protokoll::schreiben("Schlüsselbund: \"" + konto + "\" konnte nicht gelöscht werden" +
                       (antwort == Antwort::unerreichbar ? " (nur im Speicher entfernt)" : ""));
  return false;
}

}  // namespace

Schluesselbund::Abfrage Schluesselbund::abfragen(const std::string& konto, const std::string& dienst) {
  if (auto gemerkt = Speicher::gemeinsam().finden(dienst, konto)) {
    if (*gemerkt) return {Stand::vorhanden, **gemerkt, false};
    return {Stand::fehlt, {}, false};
  }
  auto gelesen = Geheimnisse::gemeinsam().lesen(dienst, konto);
  antwortMerken(gelesen.antwort);
  switch (gelesen.antwort) {
    case Antwort::ok:
      return {Stand::vorhanden, std::move(gelesen.wert), true};
    case Antwort::fehlt:
      return {Stand::fehlt, {}, true};
    case Antwort::unerreichbar:
      // Without a store, memory is the keychain of this process, and it holds nothing under the name.
      return {Stand::fehlt, {}, false};
    case Antwort::fehler:
      break;
  }
  return {Stand::fehler, {}, false};
}

std::optional<std::string> Schluesselbund::lesen(const std::string& konto, const std::string& dienst) {
  auto abfrage = abfragen(konto, dienst);
  if (abfrage.stand != Stand::vorhanden) return std::nullopt;
  return std::move(abfrage.wert);
}

bool Schluesselbund::schreiben(const std::string& konto, const std::optional<std::string>& wert,
                               const std::string& dienst) {
  if (!wert || wert->empty()) return loeschen(konto, dienst);
  auto& speicher = Speicher::gemeinsam();
  const auto antwort = Geheimnisse::gemeinsam().schreiben(dienst, konto, *wert, etikett(konto));
  antwortMerken(antwort);
  if (antwort == Antwort::ok) {
    speicher.vergessen(dienst, konto);
    return true;
  }
  speicher.merken(dienst, konto, *wert);
  if (antwort != Antwort::unerreichbar) {
    Protokoll::schreiben("Schlüsselbund: \"" + konto + "\" konnte nicht gespeichert werden, gilt nur im Speicher");
  }
  return false;
}

std::string Schluesselbund::nurImSpeicher(const std::string& konto, std::string wert, const std::string& dienst) {
  Speicher::gemeinsam().merken(dienst, konto, wert);
  return wert;
}

void Schluesselbund::wiederFragen() { Geheimnisse::gemeinsam().wiederFragen(); }

std::string Schluesselbund::etikett(std::string_view konto) {
  return "VYN Remote macOS (" + std::string(konto) + ")";
}

bool Schluesselbund::nurDauerhaftSchreiben(const std::string& konto, const std::string& wert,
                                            const std::string& dienst) {
  if (wert.empty()) return false;
  const auto antwort = Geheimnisse::gemeinsam().schreiben(dienst, konto, wert, etikett(konto));
  antwortMerken(antwort);
  if (antwort != Antwort::ok) return false;
  Speicher::gemeinsam().vergessen(dienst, konto);
  return true;
}

}  // namespace vyn
