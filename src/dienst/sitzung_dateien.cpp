// The session's file transfers in both directions: files the helper sends are written into "VYN Remote"
// in Downloads, files of this computer go to the helper in chunks, either side may cancel, and the
// session's end removes what was half received. Every transfer is one row of the owner's list.
//
// Rows are reported without holding `dateiSperre_`: a row is added before its transfer can be found by
// a cancel, and the end of a transfer is reported only by the one who took it out of the session's
// records, so the owner sees each row start once and end once.
#include <pthread.h>

#include <chrono>
#include <limits>
#include <system_error>
#include <thread>

#include "basis/daten.h"
#include "basis/netz.h"
#include "basis/protokoll.h"
#include "basis/sprache.h"
#include "dienst/sitzung.h"
#include "plattform/pfade.h"

namespace vyn {

namespace {

using namespace std::chrono_literals;
using Art = NachrichtenArt;

constexpr std::size_t stueckGroesse = 262'144;
constexpr auto meldeAbstand = 250ms;

std::string ein(std::int64_t nr) { return "ein-" + std::to_string(nr); }
std::string aus(std::int64_t nr) { return "aus-" + std::to_string(nr); }

Bytes nurNummer(std::int64_t nr) { return alsNutzlast(Json::text({{"nr", nr}})); }

// What the system calls the last path component: trailing slashes do not count, and "/" is its own.
std::string letzteKomponente(std::string pfad) {
  while (pfad.size() > 1 && pfad.back() == '/') pfad.pop_back();
  const auto stelle = pfad.rfind('/');
  return stelle == std::string::npos || pfad == "/" ? pfad : pfad.substr(stelle + 1);
}

}  // namespace

std::optional<Empfangsdatei> Sitzung::freierName(const std::filesystem::path& ordner, std::string_view name) {
  return Empfangsdatei::anlegen(ordner, name, Empfangsdatei::hostRegeln());
}

void Sitzung::melden(std::string id, std::int64_t fertig, std::optional<std::string> zustand) {
  if (auto b = besitzer_.lock()) b->fortschritt(std::move(id), fertig, std::move(zustand));
}

// ---- Receiving ----

void Sitzung::dateiAnfang(const json& kopf) {
  const auto nr = Json::ganzzahl(kopf, "nr").wert;
  // A number that does not fit the chunk's 4-byte field could never receive a byte.
  if (!nr || *nr < std::numeric_limits<std::int32_t>::min() || *nr > std::numeric_limits<std::int32_t>::max()) return;
  const auto name = Json::zeichen(kopf, "name").oder("Datei");
  // A size written with a fraction counts with its whole part; one that is negative, no number or
  // beyond 64 bits is unknown.
  const std::int64_t groesse = std::max<std::int64_t>(Json::ganzerTeil(kopf, "groesse").oder(0), 0);

  auto datei = freierName(Daten::ordnerIn(Pfade::gemeinsam().downloads(), "VYN Remote"), name);
  if (!datei) {
    v_->senden(Art::dateiStopp, nurNummer(*nr));
    Protokoll::schreiben("Fehler: Datei " + name + " kann nicht angelegt werden");
    return;
  }
  Protokoll::schreiben("Empfange Datei " + name + " (" + std::to_string(groesse) + " Bytes)");
  if (auto b = besitzer_.lock()) {
    b->uebertragung({ein(*nr), static_cast<int>(*nr), datei->pfad.filename().string(), true, groesse, 0, "laeuft",
                     datei->pfad});
  }
  Empfang neu{std::make_shared<Dateischreiber>(std::move(datei->griff)), datei->pfad, groesse, 0, Uhr::gemeinsam().jetzt()};
  std::optional<Empfang> ersetzt;
  {
    std::scoped_lock lock(dateiSperre_);
    auto [eintrag, frisch] = empfang_.try_emplace(*nr, std::move(neu));
    if (!frisch) {
      ersetzt = std::move(eintrag->second);
      eintrag->second = std::move(neu);
    }
  }
  // A second start under the same number leaves the first file as far as it came, closed.
  if (ersetzt) static_cast<void>(ersetzt->schreiber->abschliessen());
}

void Sitzung::dateiTeil(std::int32_t nr, BytesSicht daten) {
  std::shared_ptr<Dateischreiber> schreiber;
  {
    std::scoped_lock lock(dateiSperre_);
    const auto eintrag = empfang_.find(nr);
    if (eintrag == empfang_.end()) return;
    schreiber = eintrag->second.schreiber;
  }
  // Handed over outside the lock: while it waits for the disk, a cancel still gets through, and the
  // file it drops ends the wait.
  const bool gut = schreiber->schreiben(daten);
  const auto jetzt = Uhr::gemeinsam().jetzt();
  std::optional<std::int64_t> meldung;
  std::optional<Empfang> kaputt;
  {
    std::scoped_lock lock(dateiSperre_);
    const auto eintrag = empfang_.find(nr);
    // Cancelled or replaced meanwhile: whoever did that reports the transfer's end.
    if (eintrag == empfang_.end() || eintrag->second.schreiber != schreiber) return;
    auto& e = eintrag->second;
    if (!gut) {
      kaputt = std::move(e);
      empfang_.erase(eintrag);
    } else {
      e.fertig += static_cast<std::int64_t>(daten.size());
      if (jetzt - e.gemeldet > meldeAbstand) {
        e.gemeldet = jetzt;
        meldung = e.fertig;
      }
    }
  }
  if (kaputt) {
    schreibFehler(nr, std::move(*kaputt));
  } else if (meldung) {
    melden(ein(nr), *meldung, std::nullopt);
  }
}

// A chunk that cannot be written (a full disk, say): the helper stops sending, and no partial file
// stays behind. The writer sees the failure after the chunk was handed over, at the next chunk or the
// end; the row counts what reached the file.
void Sitzung::schreibFehler(std::int64_t nr, Empfang empfang) {
  v_->senden(Art::dateiStopp, nurNummer(nr));
  empfang.schreiber->verwerfen();  // the file goes anyway
  std::error_code fehler;
  std::filesystem::remove(empfang.url, fehler);
  melden(ein(nr), empfang.schreiber->geschrieben(), "fehler");
  Protokoll::schreiben("Fehler: Datei " + empfang.url.string() + " kann nicht geschrieben werden");
}

void Sitzung::dateiEnde(std::int64_t nr) {
  std::optional<Empfang> e;
  {
    std::scoped_lock lock(dateiSperre_);
    const auto eintrag = empfang_.find(nr);
    if (eintrag == empfang_.end()) return;
    e = std::move(eintrag->second);
    empfang_.erase(eintrag);
  }
  // Some file systems report a failed write only when the file is closed (a full disk, a network
  // share gone): such a file is incomplete and is not reported as received.
  if (!e->schreiber->abschliessen()) {
    schreibFehler(nr, std::move(*e));
    return;
  }
  melden(ein(nr), e->fertig, "fertig");
  Protokoll::schreiben("Datei empfangen: " + e->url.string());
}

void Sitzung::dateiAbbruch(std::int64_t nr, bool vonHelfer) { abbrechen(nr, true, true, vonHelfer); }

void Sitzung::uebertragungAbbrechen(int nr, bool eingehend) {
  v_->senden(Art::dateiStopp, nurNummer(nr));
  abbrechen(nr, eingehend, !eingehend, false);
}

void Sitzung::abbrechen(std::int64_t nr, bool eingehend, bool ausgehend, bool vonHelfer) {
  std::optional<Empfang> e;
  bool sendung = false;
  {
    std::scoped_lock lock(dateiSperre_);
    if (const auto eintrag = eingehend ? empfang_.find(nr) : empfang_.end(); eintrag != empfang_.end()) {
      e = std::move(eintrag->second);
      empfang_.erase(eintrag);
    }
    if (ausgehend) {
      abgebrochen_.insert(nr);
      sendung = nr >= 0 && nr <= std::numeric_limits<int>::max() && sendungen_.erase(static_cast<int>(nr)) > 0;
    }
  }
  if (e) {
    e->schreiber->verwerfen();  // the file goes anyway
    std::error_code fehler;
    std::filesystem::remove(e->url, fehler);
    melden(ein(nr), e->fertig, "abgebrochen");
  }
  // The sender stops at its next look and leaves the row to this report.
  if (sendung) melden(aus(nr), -1, "abgebrochen");
  Protokoll::schreiben("Dateiübertragung " + std::to_string(nr) + " abgebrochen" + (vonHelfer ? " (vom Helfer)" : ""));
}

void Sitzung::dateienAufraeumen() {
  std::map<std::int64_t, Empfang> offen;
  {
    std::scoped_lock lock(dateiSperre_);
    offen.swap(empfang_);
  }
  for (auto& [nr, e] : offen) {
    e.schreiber->verwerfen();  // the file goes anyway
    std::error_code fehler;
    std::filesystem::remove(e.url, fehler);
    melden(ein(nr), e.fertig, "abgebrochen");
  }
}

// ---- Sending ----

void Sitzung::dateiSenden(const std::string& pfad) {
  int nr = 0;
  {
    std::scoped_lock lock(dateiSperre_);
    nr = naechsteNr_++;
    // A cancel of the helper's own transfer with this number happened before; it is not this send's.
    abgebrochen_.erase(nr);
  }
  try {
    std::thread([schwach = weak_from_this(), nr, pfad] {
      ::pthread_setname_np(::pthread_self(), "vyn.datei");
      if (auto sitzung = schwach.lock()) sitzung->versand(nr, pfad);
    }).detach();
  } catch (const std::system_error&) {
    // No thread, no send: nothing was announced and no row was made.
  }
}

bool Sitzung::sendungLaeuft(int nr, bool beenden) {
  std::scoped_lock lock(dateiSperre_);
  return beenden ? sendungen_.erase(nr) > 0 : sendungen_.contains(nr);
}

void Sitzung::versand(int nr, const std::string& pfad) {
  const auto name = letzteKomponente(pfad);
  auto griff = Dateigriff::oeffnen(pfad);
  if (!griff) {
    const auto hinweis =
        Sprache::text("Datei kann auf dem Rechner nicht gelesen werden: ", "File cannot be read on the computer: ") + name;
    v_->senden(Art::chatText, Bytes(hinweis.begin(), hinweis.end()));
    Protokoll::schreiben("Fehler: Datei nicht lesbar " + pfad);
    return;
  }
  const std::int64_t groesse = griff->groesse();
  const auto id = aus(nr);
  // The row comes first, so a cancel that finds this send also finds its row.
  if (auto b = besitzer_.lock()) b->uebertragung({id, nr, name, false, groesse, 0, "laeuft", std::filesystem::path(pfad)});
  bool vorherAbgebrochen = false;
  {
    std::scoped_lock lock(dateiSperre_);
    vorherAbgebrochen = abgebrochen_.contains(nr);
    if (!vorherAbgebrochen) sendungen_.insert(nr);
  }
  if (vorherAbgebrochen) {
    // Cancelled before anything was announced: the helper needs to hear nothing.
    melden(id, -1, "abgebrochen");
    return;
  }
  Protokoll::schreiben("Sende Datei " + pfad + " (" + std::to_string(groesse) + " Bytes)");
  v_->senden(Art::dateiKopf, alsNutzlast(Json::text({{"nr", nr}, {"name", name}, {"groesse", groesse}, {"art", nullptr}})));
  auto& uhr = Uhr::gemeinsam();
  auto gemeldet = uhr.jetzt();
  std::int64_t gesendet = 0;
  if (!sendungLaeuft(nr, false)) return;
  for (;;) {
    if (!v_->kanal().offen()) {
      if (sendungLaeuft(nr, true)) melden(id, gesendet, "fehler");
      return;
    }
    // The number and the file bytes are read into one buffer, which the connection takes as it is;
    // it is one the connection kept, so it is neither allocated nor cleared for each chunk.
    auto stueck = v_->puffer();
    stueck.resize(4 + stueckGroesse);
    Netz::le32Schreiben(stueck, static_cast<std::uint32_t>(nr));
    const auto gelesen = griff->lesen(std::span(stueck).subspan(4));
    if (!gelesen) {
      // The helper drops what it has; the row says the send failed. The log line comes first, so
      // whoever sees the row fail finds its reason already in the log.
      Protokoll::schreiben("Fehler: Datei nicht lesbar " + pfad);
      v_->senden(Art::dateiStopp, nurNummer(nr));
      if (sendungLaeuft(nr, true)) melden(id, gesendet, "fehler");
      return;
    }
    if (*gelesen == 0) {
      if (!sendungLaeuft(nr, true)) return;
      v_->senden(Art::dateiSchluss, nurNummer(nr));
      melden(id, gesendet, "fertig");
      Protokoll::schreiben("Datei gesendet: " + name);
      return;
    }
    stueck.resize(4 + *gelesen);
    if (!v_->senden(Art::dateiStueck, std::move(stueck))) {
      if (sendungLaeuft(nr, true)) melden(id, gesendet, "fehler");
      return;
    }
    gesendet += static_cast<std::int64_t>(*gelesen);
    const auto jetzt = uhr.jetzt();
    const bool laeuft = sendungLaeuft(nr, false);
    if (!laeuft) return;
    if (jetzt - gemeldet > meldeAbstand) {
      gemeldet = jetzt;
      melden(id, gesendet, std::nullopt);
    }
  }
}

}  // namespace vyn
