#include "basis/kennung.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <tuple>

#include "basis/krypto.h"
#include "basis/protokoll.h"
#include "plattform/datei.h"
#include "vyn/bau.h"

namespace vyn {

namespace {

constexpr const char* passwortKonto = "passwort";

// Keys an older edition kept in its own user defaults, copied once in this order.
constexpr std::array alteSchluessel = {"passwort", "idVersuch", "erlauben",      "design",
                                       "sprache",  "server",    "ersatzKennung", "tourGesehen"};

bool istMaschinenKennung(std::string_view text) {
  if (text.size() != 32) return false;
  bool nurNullen = true;
  for (char c : text) {
    const bool ziffer = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!ziffer) return false;
    nurNullen = nurNullen && c == '0';
  }
  return !nurNullen;
}

}  // namespace

Kennung::Kennung(std::shared_ptr<Vorgaben> speicher, std::string typ, std::optional<std::string> geraet,
                 std::string dienst)
    : speicher_(std::move(speicher)), typ_(std::move(typ)), dienst_(std::move(dienst)) {
  if (geraet && !geraet->empty()) {
    geraet_ = std::move(*geraet);
    return;
  }
  // An empty stored seed would give every such machine the same ID; it counts as missing.
  if (auto ersatz = speicher_->text("ersatzKennung"); ersatz && !ersatz->empty()) {
    geraet_ = std::move(*ersatz);
    return;
  }
  geraet_ = Krypto::hex(Krypto::zufall(16));
  speicher_->setzen("ersatzKennung", geraet_);
}

std::string Kennung::id() const {
  const auto versuch = speicher_->ganzzahl("idVersuch").value_or(0);
  std::string text = std::string(bau::idPraefix) + typ_ + "|" + geraet_;
  if (versuch >= 1) {
    // Two appends, not `"|" + ...`: g++ 12 at -O3 takes that for an overlapping copy (-Wrestrict).
    text += '|';
    text += std::to_string(versuch);
  }
  const auto digest = Krypto::sha256(alsBytes(text));
  std::uint64_t wert = 0;
  for (int i = 7; i >= 0; --i) wert = (wert << 8) | digest[static_cast<std::size_t>(i)];
  return std::to_string(wert % 900'000'000 + 100'000'000);
}

std::string Kennung::geheimnis() const {
  return Krypto::hex(Krypto::sha256(alsBytes(std::string(bau::geheimnisPraefix) + typ_ + "|" + geraet_)));
}

bool Kennung::erlauben() const { return speicher_->schalter("erlauben").value_or(true); }

std::string Kennung::passwort() const {
  std::scoped_lock lock(passwortSperre_);
  std::string passwort;
  bool imSchluesselbund = false;
  auto abfrage = Schluesselbund::abfragen(passwortKonto, dienst_);
  if (abfrage.stand == Schluesselbund::Stand::fehler) {
    // Not "no password": a new one stored now would replace the one the windows show, and every
    // helper who was told it would be refused.
    if (zuletzt_) {
      Protokoll::schreiben("Schlüsselbund: Gerätepasswort nicht lesbar, das bisherige gilt weiter");
      return *zuletzt_;
    }
    Protokoll::schreiben("Schlüsselbund: Gerätepasswort nicht lesbar, vorläufiges Passwort nur für diesen Lauf");
    zuletzt_ = Schluesselbund::nurImSpeicher(passwortKonto, passwortZiehen(Krypto::zufall), dienst_);
    return *zuletzt_;
  }
  if (abfrage.stand == Schluesselbund::Stand::vorhanden && !leer(abfrage.wert)) {
    passwort = std::move(abfrage.wert);
    imSchluesselbund = abfrage.dauerhaft;
  } else if (auto alt = speicher_->text("passwort"); alt && !leer(*alt)) {
    // The form in which an earlier program kept the password; it moves into the keychain.
    passwort = std::move(*alt);
    imSchluesselbund = Schluesselbund::schreiben(passwortKonto, passwort, dienst_);
  } else {
    std::tie(passwort, imSchluesselbund) = passwortNeuGesperrt();
  }
  // The old copy goes only once the keychain really holds the password: one kept only in memory
  // would be lost with the process.
  if (imSchluesselbund && speicher_->wert("passwort")) speicher_->entfernen("passwort");
  zuletzt_ = passwort;
  return passwort;
}

std::string Kennung::passwortNeu() const {
  std::scoped_lock lock(passwortSperre_);
  zuletzt_ = passwortNeuGesperrt().first;
  return *zuletzt_;
}

std::pair<std::string, bool> Kennung::passwortNeuGesperrt() const {
  auto passwort = passwortZiehen(Krypto::zufall);
  // A failed write leaves the password in the keychain layer's memory, so it still holds for this run.
  const bool gespeichert = Schluesselbund::schreiben(passwortKonto, passwort, dienst_);
  return {std::move(passwort), gespeichert};
}

std::string Kennung::passwortZiehen(const Zufall& zufall) {
  // The largest multiple of the alphabet's size that fits a byte: bytes at or above it would favour
  // the first characters, so they are drawn again.
  constexpr unsigned grenze = 256 / alphabet.size() * alphabet.size();
  std::string passwort;
  while (passwort.size() < passwortLaenge) {
    for (auto byte : zufall(passwortLaenge - passwort.size())) {
      if (byte < grenze && passwort.size() < passwortLaenge) passwort += alphabet[byte % alphabet.size()];
    }
  }
  return passwort;
}

bool Kennung::leer(std::string_view passwort) {
  const auto laenge = static_cast<std::int32_t>(passwort.size());
  std::int32_t i = 0;
  while (i < laenge) {
    UChar32 zeichen = 0;
    U8_NEXT(passwort.data(), i, laenge, zeichen);
    if (zeichen < 0 || !u_isUWhiteSpace(zeichen)) return false;
  }
  return true;
}

std::string Kennung::formatiert(std::string_view text) {
  // Counted in code points, so a nine-character text of any script is grouped as a whole.
  std::vector<std::int32_t> grenzen;
  const auto laenge = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < laenge;) {
    grenzen.push_back(i);
    U8_FWD_1(text.data(), i, laenge);
  }
  if (grenzen.size() != 9) return std::string(text);
  const auto teil = [&](std::size_t von, std::size_t bis) {
    const auto ende = bis < grenzen.size() ? grenzen[bis] : laenge;
    return std::string(text.substr(static_cast<std::size_t>(grenzen[von]), static_cast<std::size_t>(ende - grenzen[von])));
  };
  return teil(0, 3) + " " + teil(3, 6) + " " + teil(6, 9);
}

std::optional<std::string> Kennung::plattformKennung() {
  return plattformKennung({"/etc/machine-id", "/var/lib/dbus/machine-id"});
}

std::optional<std::string> Kennung::plattformKennung(const std::vector<std::filesystem::path>& dateien) {
  for (const auto& datei : dateien) {
    auto inhalt = ganzLesen(datei);
    if (!inhalt) continue;
    while (!inhalt->empty() && (inhalt->back() == '\n' || inhalt->back() == ' ')) inhalt->pop_back();
    if (istMaschinenKennung(*inhalt)) return inhalt;
  }
  return std::nullopt;
}

std::optional<std::string> Kennung::geraetSamen() {
  auto kennung = plattformKennung();
  if (!kennung) return std::nullopt;
  return *kennung + std::string(bau::editionSuffix);
}

void Kennung::alteEinstellungenUebernehmen() {
  alteEinstellungenUebernehmen(Vorgaben::gemeinsam(), "de.vynwerk.remote.mac", Schluesselbund::standardDienst);
}

void Kennung::alteEinstellungenUebernehmen(Vorgaben& standard, const std::string& alteSuite,
                                           const std::string& dienst) {
  if (standard.schalter("alteUebernommen") == true) return;
  // Marked first, so that the copy is tried once whatever happens next.
  standard.setzen("alteUebernommen", true);
  // The keychain only when there is something to take over: the check runs at every first start, on
  // the main thread, and a locked keyring would ask its user before any window shows.
  auto alt = suiteVorgaben(alteSuite);
  if (!alt) return;
  if (Schluesselbund::lesen(passwortKonto, dienst) || standard.wert("passwort")) return;
  for (const char* schluessel : alteSchluessel) {
    if (auto wert = alt->wert(schluessel)) standard.setzen(schluessel, std::move(*wert));
  }
}

}  // namespace vyn
