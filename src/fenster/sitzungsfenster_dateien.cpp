// The viewer's files and folders: files sent to the host (picked by the user, or a screenshot) in
// pieces, files the host sends stored in the receive folder (or the screenshot folder) under a cleaned,
// free name, cancelling from either side, the clean-up when the connection ends, the page's report of
// every transfer ("datei"), and the host's folder listings for the page's browser.
//
// A transfer's end is reported by whoever takes its record out under `dateiSperre_`, so each incoming
// file ends exactly once; reports are sent after the lock is released.
#include <pthread.h>

#include <random>
#include <system_error>
#include <thread>

#include "basis/empfangsdatei.h"
#include "basis/json.h"
#include "basis/netz.h"
#include "basis/sprache.h"
#include "basis/verbindung.h"
#include "fenster/betrachter_nutzlast.h"
#include "fenster/sitzungsfenster.h"
#include "plattform/rueckfrage.h"
#include "plattform/hauptthread.h"

namespace vyn {

namespace {

using namespace std::chrono_literals;
using Art = NachrichtenArt;

constexpr auto ordnerGrenze = 15s;

Bytes nurNummer(std::int64_t nr) { return alsNutzlast(Json::text({{"nr", nr}})); }

void loeschen(const std::string& pfad) {
  std::error_code fehler;
  std::filesystem::remove(pfad, fehler);
}

// The folder, created with its parents when it is missing (a failure shows when the file is created).
std::filesystem::path ordnerAnlegen(const std::string& pfad) {
  std::error_code fehler;
  std::filesystem::create_directories(pfad, fehler);
  return pfad;
}

}  // namespace

// ---- Page commands ----

bool Sitzungsfenster::dateiBefehl(const std::string& name, const json& parameter, const Antworten& antwort) {
  if (name == "ordner") {
    ordnerAnfragen(BetrachterNutzlast::pfad(parameter), antwort);
    return true;
  }
  if (name == "holen") {
    v_->senden(Art::dateiAnforderung, alsNutzlast(BetrachterNutzlast::pfad(parameter)));
  } else if (name == "hochladen") {
    std::weak_ptr<Sitzungsfenster> schwach = teilen();
    Rueckfrage::gemeinsam().dateienWaehlen(
        Sprache::text("Senden", "Send"), Sprache::text("Abbrechen", "Cancel"),
        [schwach](std::vector<std::string> pfade) {
          const auto f = schwach.lock();
          if (f && !f->schliesst_) f->imHintergrundSenden(std::move(pfade), std::nullopt, false);
        },
        fenster().einheimisch());
  } else if (name == "abbrechen") {
    dateiAbbrechen(BetrachterNutzlast::nummer(parameter));
  } else if (name == "empfangOrdner") {
    Daten::zeigen(daten_.dateiOrdner(), true);
  } else if (name == "zeigeDatei") {
    // A file is revealed, never opened, and a path that is gone never becomes a folder.
    const auto pfad = BetrachterNutzlast::zeigePfad(parameter);
    Daten::zeigen(pfad ? *pfad : daten_.dateiOrdner(), !pfad);
  } else {
    return false;
  }
  antwort(nullptr);
  return true;
}

void Sitzungsfenster::ordnerAnfragen(std::string pfad, Antworten antwort) {
  nurHauptthread();
  // A request still pending is replaced; its reply is never called.
  const auto nummer = ++ordnerNummer_;
  v_->senden(Art::ordnerAnfrage, alsNutzlast(pfad));
  ordnerWarten_ = OrdnerWarten{std::move(pfad), nummer, std::move(antwort)};
  Hauptschleife::gemeinsam().spaeter(ordnerGrenze, [schwach = std::weak_ptr<Sitzungsfenster>(teilen()), nummer] {
    const auto f = schwach.lock();
    // Only the request that started this timer times out; a newer one has its own.
    if (!f || !f->ordnerWarten_ || f->ordnerWarten_->nummer != nummer) return;
    auto warten = *std::exchange(f->ordnerWarten_, std::nullopt);
    warten.antwort({{"pfad", warten.pfad},
                    {"fehler", Sprache::text("Keine Antwort", "No answer")},
                    {"eintraege", json::array()}});
  });
}

void Sitzungsfenster::ordnerAntwort(const json& liste) {
  nurHauptthread();
  if (!ordnerWarten_) return;
  // A listing for another path answers an earlier request that was replaced: it is dropped.
  const auto pfad = Json::zeichen(liste, "pfad").wert;
  if (pfad && *pfad != ordnerWarten_->pfad) return;
  auto warten = *std::exchange(ordnerWarten_, std::nullopt);
  warten.antwort(liste);
}

// ---- Reports ----

json Sitzungsfenster::meldung(std::int64_t nr, const std::string& name, std::int64_t groesse, std::int64_t fertig,
                              const char* richtung, const char* zustand, const std::optional<std::string>& pfad,
                              const std::optional<std::string>& art) {
  return {{"nr", nr},
          {"name", name},
          {"groesse", groesse},
          {"fertig", fertig},
          {"richtung", richtung},
          {"zustand", zustand},
          {"pfad", pfad ? json(*pfad) : json(nullptr)},
          {"art", art ? json(*art) : json(nullptr)}};
}

// ---- Sending ----

std::int64_t Sitzungsfenster::freieNummer() {
  thread_local std::mt19937 zufall{std::random_device{}()};
  std::uniform_int_distribution<std::int64_t> verteilung(1, hoechsteNr);
  for (;;) {
    // A number in use, or one marked cancelled, would mix two transfers up.
    const auto nr = verteilung(zufall);
    if (!ausgaenge_.contains(nr) && !eingaenge_.contains(nr) && !abbrechenListe_.contains(nr)) return nr;
  }
}

void Sitzungsfenster::imHintergrundSenden(std::vector<std::string> pfade, std::optional<std::string> art,
                                          bool danachLoeschen, std::function<void()> danach) {
  nurHauptthread();
  auto senden = [fenster = teilen(), pfade = std::move(pfade), art = std::move(art), danachLoeschen,
                 danach = std::move(danach)]() mutable {
    ::pthread_setname_np(::pthread_self(), "vyn.hochladen");
    for (const auto& pfad : pfade) fenster->dateiSenden(pfad, art, danachLoeschen);
    if (danach) danach();
    // The last hold may be this one: the window goes on the main thread, as every window does.
    Hauptschleife::gemeinsam().posten([fenster = std::move(fenster)]() mutable { fenster.reset(); });
  };
  try {
    std::thread(std::move(senden)).detach();
  } catch (const std::system_error&) {
    // No thread: nothing is sent, but what was to be deleted afterwards goes all the same.
    if (danachLoeschen) {
      for (const auto& pfad : pfade) loeschen(pfad);
    }
    if (danach) danach();
  }
}

void Sitzungsfenster::dateiSenden(const std::string& pfad, std::optional<std::string> art, bool danachLoeschen) {
  std::int64_t nr = 0;
  {
    std::scoped_lock lock(dateiSperre_);
    nr = freieNummer();
    ausgaenge_.insert(nr);
  }
  const auto name = std::filesystem::path(pfad).filename().string();
  auto ende = [&](const char* zustand, std::int64_t groesse, std::int64_t fertig, const char* fehler,
                  const std::optional<std::string>& endArt) {
    auto bericht = meldung(nr, name, groesse, fertig, "raus", zustand, pfad, endArt);
    if (fehler) bericht["fehler"] = fehler;
    senden("datei", bericht);
  };

  if (auto griff = Dateigriff::oeffnen(pfad); !griff) {
    ende("fehler", 0, 0, Sprache::text("Datei nicht lesbar", "File not readable").c_str(), std::nullopt);
  } else {
    const std::int64_t groesse = griff->groesse();
    senden("datei", meldung(nr, name, groesse, 0, "raus", "laeuft", pfad, art));
    v_->senden(Art::dateiKopf,
               alsNutzlast(Json::text({{"nr", nr}, {"name", name}, {"groesse", groesse}, {"art", art ? json(*art) : json(nullptr)}})));
    auto& uhr = Uhr::gemeinsam();
    auto gemeldet = uhr.jetzt();
    std::int64_t gesendet = 0;
    for (;;) {
      bool abgebrochen = false;
      {
        std::scoped_lock lock(dateiSperre_);
        abgebrochen = abbrechenListe_.erase(nr) > 0;
      }
      if (abgebrochen) {
        v_->senden(Art::dateiStopp, nurNummer(nr));
        ende("abgebrochen", groesse, gesendet, nullptr, std::nullopt);
        break;
      }
      eingabeVorlassen();
      // The number and the file's bytes are read into one buffer, which the connection takes as it is;
      // it is one the connection kept, so it is neither allocated nor cleared for each piece.
      auto stueck = v_->puffer();
      stueck.resize(4 + stueckGroesse);
      Netz::le32Schreiben(stueck, static_cast<std::uint32_t>(nr));
      const auto gelesen = griff->lesen(std::span(stueck).subspan(4));
      if (!gelesen) {
        // The file went bad under way (a removed medium, say): the host drops what it has.
        v_->senden(Art::dateiStopp, nurNummer(nr));
        ende("fehler", groesse, gesendet, Sprache::text("Datei nicht lesbar", "File not readable").c_str(),
             std::nullopt);
        break;
      }
      if (*gelesen == 0) {
        v_->senden(Art::dateiSchluss, nurNummer(nr));
        ende("fertig", groesse, gesendet, nullptr, art);
        break;
      }
      stueck.resize(4 + *gelesen);
      // May wait while the connection's bulk queue is full; false once it is closed.
      if (!v_->senden(Art::dateiStueck, std::move(stueck))) {
        ende("fehler", groesse, gesendet, Sprache::text("Verbindung getrennt", "Connection closed").c_str(),
             std::nullopt);
        break;
      }
      gesendet += static_cast<std::int64_t>(*gelesen);
      if (const auto jetzt = uhr.jetzt(); jetzt - gemeldet > meldeAbstand) {
        gemeldet = jetzt;
        senden("datei", meldung(nr, name, groesse, gesendet, "raus", "laeuft", pfad, std::nullopt));
      }
    }
  }
  {
    std::scoped_lock lock(dateiSperre_);
    ausgaenge_.erase(nr);
  }
  if (danachLoeschen) loeschen(pfad);
}

void Sitzungsfenster::eingabeVorlassen() {
  for (int i = 0; i < vorlassenVersuche && !eingabeLeer(); ++i) Uhr::gemeinsam().schlafen(vorlassenPause);
}

bool Sitzungsfenster::eingabeLeer() const { return eingabe_->leer(); }

// ---- Receiving ----

void Sitzungsfenster::dateiVerarbeiten(NachrichtenArt art, const Bytes& nutzlast) {
  // A message that does not read is ignored.
  switch (art) {
    case Art::dateiKopf:
      if (auto kopf = BetrachterNutzlast::dateiKopf(nutzlast)) dateiBeginnt(std::move(*kopf));
      break;
    case Art::dateiStueck:
      if (const auto stueck = BetrachterNutzlast::dateiStueck(nutzlast)) dateiStueck(stueck->nr, stueck->inhalt);
      break;
    case Art::dateiSchluss:
      if (const auto nr = BetrachterNutzlast::dateiNummer(nutzlast)) dateiEndet(*nr);
      break;
    case Art::dateiStopp:
      if (const auto nr = BetrachterNutzlast::dateiNummer(nutzlast)) dateiGestoppt(*nr);
      break;
    default:
      break;
  }
}

void Sitzungsfenster::dateiBeginnt(BetrachterNutzlast::DateiKopf kopf) {
  const auto nr = kopf.nr;
  const std::int64_t groesse = kopf.groesse;
  const auto& art = kopf.art;
  const auto ordner = ordnerAnlegen(art == "screenshot" ? Daten::screenshotOrdner() : daten_.dateiOrdner());
  auto datei = Empfangsdatei::anlegen(ordner, kopf.name, Empfangsdatei::betrachterRegeln());
  if (!datei) {
    v_->senden(Art::dateiStopp, nurNummer(nr));
    return;
  }
  Eingang neu{std::make_shared<Dateischreiber>(std::move(datei->griff)),
              datei->pfad.string(),
              datei->pfad.filename().string(),
              groesse,
              0,
              Uhr::gemeinsam().jetzt(),
              art};
  const auto bericht = meldung(nr, neu.name, groesse, 0, "rein", "laeuft", neu.pfad, art);
  std::optional<Eingang> ersetzt;
  {
    std::scoped_lock lock(dateiSperre_);
    auto [eintrag, frisch] = eingaenge_.try_emplace(nr, std::move(neu));
    if (!frisch) {
      ersetzt = std::move(eintrag->second);
      eintrag->second = std::move(neu);
    }
  }
  // A second start under a running number replaces the first file, which would stay half written.
  if (ersetzt) {
    ersetzt->schreiber->verwerfen();  // the file goes anyway
    loeschen(ersetzt->pfad);
  }
  senden("datei", bericht);
}

void Sitzungsfenster::dateiStueck(std::int64_t nr, BytesSicht inhalt) {
  std::shared_ptr<Dateischreiber> schreiber;
  {
    std::scoped_lock lock(dateiSperre_);
    const auto eintrag = eingaenge_.find(nr);
    if (eintrag == eingaenge_.end()) return;
    schreiber = eintrag->second.schreiber;
  }
  // Handed over outside the lock: while it waits for the disk, a cancel still gets through, and the
  // file it drops ends the wait.
  const bool gut = schreiber->schreiben(inhalt);
  const auto jetzt = Uhr::gemeinsam().jetzt();
  std::optional<json> bericht;
  std::optional<Eingang> kaputt;
  {
    std::scoped_lock lock(dateiSperre_);
    const auto eintrag = eingaenge_.find(nr);
    // Cancelled or replaced meanwhile: whoever did that reports the transfer's end.
    if (eintrag == eingaenge_.end() || eintrag->second.schreiber != schreiber) return;
    auto& e = eintrag->second;
    if (!gut) {
      kaputt = std::move(e);
      eingaenge_.erase(eintrag);
    } else {
      e.fertig += static_cast<std::int64_t>(inhalt.size());
      if (jetzt - e.gemeldet > meldeAbstand) {
        e.gemeldet = jetzt;
        bericht = meldung(nr, e.name, e.groesse, e.fertig, "rein", "laeuft", e.pfad, std::nullopt);
      }
    }
  }
  if (kaputt) {
    eingangBeenden(nr, std::move(*kaputt), "fehler", true);
  } else if (bericht) {
    senden("datei", *bericht);
  }
}

void Sitzungsfenster::dateiEndet(std::int64_t nr) {
  std::optional<Eingang> e;
  {
    std::scoped_lock lock(dateiSperre_);
    const auto eintrag = eingaenge_.find(nr);
    if (eintrag == eingaenge_.end()) return;
    e = std::move(eintrag->second);
    eingaenge_.erase(eintrag);
  }
  eingangBeenden(nr, std::move(*e), "fertig", false);
}

std::optional<Sitzungsfenster::Eingang> Sitzungsfenster::abbrechenVormerken(std::int64_t nr) {
  std::scoped_lock lock(dateiSperre_);
  // An outgoing transfer of that number stops at its next piece.
  abbrechenListe_.insert(nr);
  const auto eintrag = eingaenge_.find(nr);
  if (eintrag == eingaenge_.end()) return std::nullopt;
  auto e = std::move(eintrag->second);
  eingaenge_.erase(eintrag);
  return e;
}

void Sitzungsfenster::dateiGestoppt(std::int64_t nr) {
  if (auto e = abbrechenVormerken(nr)) eingangBeenden(nr, std::move(*e), "abgebrochen", false);
}

void Sitzungsfenster::dateiAbbrechen(std::int64_t nr) {
  nurHauptthread();
  auto e = abbrechenVormerken(nr);
  // An outgoing transfer tells the host itself, at its next piece.
  if (!e) return;
  v_->senden(Art::dateiStopp, nurNummer(nr));
  eingangBeenden(nr, std::move(*e), "abgebrochen", false);
}

void Sitzungsfenster::eingangBeenden(std::int64_t nr, Eingang eingang, const char* zustand, bool schreibFehler) {
  bool fertig = std::string_view(zustand) == "fertig";
  // A finished file is complete only once every piece is written and the file closed: a failed
  // piece shows only then, and some file systems report a failed write only when the file is closed
  // (a full disk, a network share gone). Such a file is not reported as received.
  if (!fertig) {
    eingang.schreiber->verwerfen();
  } else if (!eingang.schreiber->abschliessen()) {
    fertig = false;
    schreibFehler = true;
  }
  if (schreibFehler) {
    v_->senden(Art::dateiStopp, nurNummer(nr));
    zustand = "fehler";
    // The row counts what reached the file, not what was handed over.
    eingang.fertig = eingang.schreiber->geschrieben();
  }
  if (!fertig) loeschen(eingang.pfad);
  auto bericht = meldung(nr, eingang.name, eingang.groesse, eingang.fertig, "rein", zustand,
                         fertig ? std::optional(eingang.pfad) : std::nullopt, fertig ? eingang.art : std::nullopt);
  if (schreibFehler) bericht["fehler"] = Sprache::text("Datei nicht schreibbar", "File not writable");
  senden("datei", bericht);
}

void Sitzungsfenster::dateienAufraeumen() {
  std::map<std::int64_t, Eingang> offen;
  {
    std::scoped_lock lock(dateiSperre_);
    offen.swap(eingaenge_);
  }
  for (auto& [nr, e] : offen) {
    e.schreiber->verwerfen();  // the file goes anyway
    loeschen(e.pfad);
  }
}

}  // namespace vyn
