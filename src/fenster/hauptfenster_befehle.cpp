// The main page's commands: one branch of `behandeln` per name, each answering exactly once, at once or
// later from the main thread.
#include <cassert>
#include <filesystem>
#include <set>

#include "basis/protokoll.h"
#include "basis/schlange.h"
#include "basis/schluesselbund.h"
#include "basis/sprache.h"
#include "basis/text.h"
#include "dienst/dienst.h"
#include "fenster/hauptfenster.h"
#include "plattform/rueckfrage.h"

namespace vyn {

namespace {

// A page text as a log line may carry it: valid UTF-8, and short.
std::string fuerProtokoll(std::string_view text) {
  constexpr std::size_t hoechstens = 64;
  return utf8Ersetzen(text.substr(0, hoechstens)) + (text.size() > hoechstens ? "…" : "");
}

// Runs `arbeit` on the global queue and hands its result to `fertig` on the main loop while the window
// still exists.
template <class T>
void nebenbei(std::function<void(std::function<void(Hauptfenster&)>)> weiter, std::function<T()> arbeit,
              std::function<void(Hauptfenster&, T)> fertig) {
  Pool::gemeinsam().einreihen([weiter = std::move(weiter), arbeit = std::move(arbeit), fertig = std::move(fertig)] {
    auto ergebnis = arbeit();
    weiter([ergebnis = std::move(ergebnis), fertig](Hauptfenster& f) { fertig(f, ergebnis); });
  });
}

const json schluesselbundFehler = {{"fehler", "schluesselbund"}};

}  // namespace

const std::vector<Hauptfenster::Eintrag>& Hauptfenster::befehle() {
  static const std::vector<Eintrag> tabelle = {
      {"bereit", &Hauptfenster::bereitBefehl},
      {"zu", &Hauptfenster::zu},
      {"setzen", &Hauptfenster::setzen},
      {"erlauben", &Hauptfenster::erlauben},
      {"passwortNeu", &Hauptfenster::passwortNeu},
      {"anfrageAntwort", &Hauptfenster::anfrageAntwort},
      {"trennen", &Hauptfenster::trennen},
      {"infofenster", &Hauptfenster::infofenster},
      {"favPasswort", &Hauptfenster::favPasswort},
      {"ordnerWaehlen", &Hauptfenster::ordnerWaehlen},
      {"ordnerStandard", &Hauptfenster::ordnerStandard},
      {"ordnerOeffnen", &Hauptfenster::ordnerOeffnen},
      {"sicherungExport", &Hauptfenster::sicherungExportBefehl},
      {"sicherungImport", &Hauptfenster::sicherungImportBefehl},
      {"tonGeraete", &Hauptfenster::tonGeraete},
      {"favUmbenennen", &Hauptfenster::favUmbenennen},
      {"favEntfernen", &Hauptfenster::favEntfernen},
      {"unbeaufsichtigt", &Hauptfenster::unbeaufsichtigt},
      {"dienst", &Hauptfenster::dienstBefehl},
      {"updateInfo", &Hauptfenster::updateInfoBefehl},
      {"updateSuchen", &Hauptfenster::updateSuchen},
      {"updateHolen", &Hauptfenster::updateHolen},
      {"updateStarten", &Hauptfenster::updateStarten},
      {"updateSpaeter", &Hauptfenster::updateSpaeter},
      {"updateTakt", &Hauptfenster::updateTakt},
      {"updateSeite", &Hauptfenster::updateSeite},
      {"cloudVerknuepfen", &Hauptfenster::cloudVerknuepfen},
      {"cloudTrennen", &Hauptfenster::cloudTrennen},
      {"verbinden", &Hauptfenster::verbindenBefehl},
      {"macFreigabe", &Hauptfenster::macFreigabe},
      {"hilfeOeffnen", &Hauptfenster::infofenster},
  };
  return tabelle;
}

void Hauptfenster::behandeln(const std::string& name, const json& parameter, Antworten antwort) {
  assert(Hauptschleife::gemeinsam().istHauptthread());
  const auto& tabelle = befehle();
  const auto eintrag = std::find_if(tabelle.begin(), tabelle.end(), [&](const Eintrag& e) { return name == e.name; });
  if (eintrag == tabelle.end()) {
    Protokoll::schreiben("Hauptseite: unbekannter Befehl \"" + fuerProtokoll(name) + "\"");
    antwort(nullptr);
    return;
  }
  if (!eingabeTauglich(name, parameter)) {
    antwort(nullptr);
    return;
  }
  (this->*(eintrag->befehl))(parameter, std::move(antwort));
}

bool Hauptfenster::eingabeTauglich(const std::string& name, const json& parameter) const {
  const auto schluessel = HauptseitenEingabe::untauglich(name, parameter);
  if (!schluessel) return true;
  // The value may be a secret: the log names only where it came.
  Protokoll::schreiben("Hauptseite: " + name + " mit zu langem oder ungültigem Wert in \"" + fuerProtokoll(*schluessel) +
                       "\" nicht ausgeführt");
  return false;
}

void Hauptfenster::bereitBefehl(const json&, Antworten antwort) { antwort(zustand()); }

void Hauptfenster::zu(const json&, Antworten antwort) {
  fenster().verbergen();
  antwort(nullptr);
}

void Hauptfenster::setzen(const json& p, Antworten antwort) {
  static const std::set<std::string> einfach = {"design",       "sprache",      "qualitaet", "sitzungVollbild",
                                                "mikrofon",     "lautsprecher", "cmdAlsStrg"};
  static const std::set<std::string> inSitzung = {"fps", "chatOffen", "zwischenablage"};
  const auto k = Json::zeichen(p, "k").oder("");
  const auto w = p.contains("w") ? std::optional<json>(p.at("w")) : std::nullopt;
  if (einfach.count(k)) {
    daten_.setzen(k, w);
  } else if (inSitzung.count(k)) {
    auto sitzung = daten_.sitzung();
    if (w) {
      sitzung[k] = *w;
    } else {
      sitzung.erase(k);
    }
    daten_.setzen("sitzung", std::move(sitzung));
  } else if (k == "anzeigename") {
    daten_.setzen("anzeigename", leerzeichenBeschneiden(w && w->is_string() ? w->get<std::string>() : ""));
  }
  // The service holds the one choice; every window, menu and the stored copies follow it from there
  // (`verdrahten`), whichever window made it.
  if (k == "design") {
    const auto schluessel = daten_.text("design", Design::standard);
    if (schluessel != dienst_.design()) dienst_.design.setzen(schluessel);
  } else if (k == "sprache") {
    const auto sprache = daten_.text("sprache", "de");
    if (sprache != dienst_.sprache()) dienst_.sprache.setzen(sprache);
  }
  antwort(zustand());
}

void Hauptfenster::erlauben(const json& p, Antworten antwort) {
  const auto an = Json::schalter(p, "an");
  if (an.falscheArt()) {
    // Switching remote access on by mistake is worse than not switching: only a Boolean counts.
    Protokoll::schreiben("Hauptseite: erlauben ohne Wahrheitswert in \"an\" nicht ausgeführt");
  } else {
    dienst_.erlauben.setzen(an.oder(true));
  }
  antwort(zustand());
}

void Hauptfenster::passwortNeu(const json&, Antworten antwort) {
  dienst_.passwortErneuern([selbst = schwach(), antwort] {
    if (auto f = selbst.lock()) antwort(f->zustand());
  });
}

void Hauptfenster::anfrageAntwort(const json& p, Antworten antwort) {
  dienst_.anfrageBeantworten(Json::schalter(p, "ok").oder(false));
  antwort(nullptr);
}

void Hauptfenster::trennen(const json&, Antworten antwort) {
  dienst_.trennen();
  antwort(nullptr);
}

void Hauptfenster::infofenster(const json&, Antworten antwort) {
  if (infofensterZeigen) infofensterZeigen();
  antwort(nullptr);
}

void Hauptfenster::favPasswort(const json& p, Antworten antwort) {
  const auto id = Json::zeichen(p, "id").oder("");
  const auto passwort = leerzeichenBeschneiden(Json::zeichen(p, "passwort").oder(""));
  if (!daten_.favorit(id)) {
    antwort(zustand());
    return;
  }
  Schluesselbund::wiederFragen();
  nebenbei<bool>(
      aufHaupt(),
      [id, passwort] {
        return Schluesselbund::schreiben("geraet-" + id, passwort.empty() ? std::nullopt : std::optional(passwort));
      },
      [id, gespeichert = !passwort.empty(), antwort](Hauptfenster& f, bool geschafft) {
        if (!geschafft) {
          Protokoll::schreiben("Schlüsselbund: Passwort des Favoriten " + id + " nicht geändert");
          antwort(schluesselbundFehler);
          return;
        }
        f.pwGespeichert_[id] = gespeichert;
        ++f.pwSchreibRunde_;
        antwort(f.zustand());
      });
}

void Hauptfenster::ordnerWaehlen(const json&, Antworten antwort) {
  Panel panel;
  panel.art = PanelArt::ordner;
  panel.titel = Sprache::text("Ordner für empfangene Dateien", "Folder for received files");
  panel.knopf = Sprache::text("Wählen", "Choose");
  panel.abbrechen = Sprache::text("Abbrechen", "Cancel");
  panel.eltern = fenster().einheimisch();
  panel.startordner = daten_.dateiOrdner();
  Rueckfrage::gemeinsam().panelZeigen(std::move(panel), [selbst = schwach(), antwort](std::vector<std::string> pfade) {
    auto fenster = selbst.lock();
    if (!fenster) return;
    if (!pfade.empty()) fenster->daten_.setzen("dateiOrdner", pfade.front());
    antwort(fenster->zustand());
  });
}

void Hauptfenster::ordnerStandard(const json&, Antworten antwort) {
  daten_.setzen("dateiOrdner", json(""));
  antwort(zustand());
}

void Hauptfenster::ordnerOeffnen(const json& p, Antworten antwort) {
  // The page only chooses between the two folders; nothing it sends becomes a path.
  const bool screenshots = Json::zeichen(p, "w").oder("") == "screenshots";
  Daten::zeigen(screenshots ? Daten::screenshotOrdner() : daten_.dateiOrdner(), true);
  antwort(nullptr);
}

namespace {

void sicherungFehlt(const WebFenster::Antworten& antwort) {
  antwort({{"ok", false},
           {"text", Sprache::text("Sicherung gibt es in dieser Version noch nicht.",
                                  "Backup is not available in this version yet.")}});
}

}  // namespace

void Hauptfenster::sicherungExportBefehl(const json&, Antworten antwort) {
  if (sicherungExport) {
    sicherungExport(std::move(antwort));
  } else {
    sicherungFehlt(antwort);
  }
}

void Hauptfenster::sicherungImportBefehl(const json&, Antworten antwort) {
  if (sicherungImport) {
    sicherungImport(std::move(antwort));
  } else {
    sicherungFehlt(antwort);
  }
}

void Hauptfenster::tonGeraete(const json&, Antworten antwort) {
  const json standard = json::array({{{"nr", -1}, {"name", Sprache::text("Systemstandard", "System default")}}});
  antwort({{"mikrofone", standard}, {"lautsprecher", standard}});
}

void Hauptfenster::favUmbenennen(const json& p, Antworten antwort) {
  const auto id = Json::zeichen(p, "id").oder("");
  daten_.favoritAendern(id, Daten::umbenennen(leerzeichenBeschneiden(Json::zeichen(p, "name").oder(""))));
  antwort(zustand());
}

void Hauptfenster::favEntfernen(const json& p, Antworten antwort) {
  const auto id = Json::zeichen(p, "id").oder("");
  json bleiben = json::array();
  for (auto& favorit : daten_.favoriten()) {
    if (Json::zeichen(favorit, "id").wert != id) bleiben.push_back(std::move(favorit));
  }
  daten_.setzen("favoriten", std::move(bleiben));
  pwGespeichert_.erase(id);
  ++pwSchreibRunde_;
  Pool::gemeinsam().einreihen([id] {
    if (!Schluesselbund::schreiben("geraet-" + id, std::nullopt)) {
      Protokoll::schreiben("Schlüsselbund: Passwort des entfernten Favoriten " + id + " nicht gelöscht");
    }
  });
  std::error_code egal;
  std::filesystem::remove(daten_.vorschauDatei(id), egal);
  antwort(zustand());
}

void Hauptfenster::unbeaufsichtigt(const json& p, Antworten antwort) {
  Schluesselbund::wiederFragen();
  const auto passwort = leerzeichenBeschneiden(Json::zeichen(p, "passwort").oder(""));
  if (Json::schalter(p, "loeschen").oder(false)) {
    // Access with the old password stops now, whether or not the keychain lets go of it.
    dienst_.festesPasswortSetzen("");
    nebenbei<bool>(
        aufHaupt(), [] { return Schluesselbund::schreiben("festesPasswort", std::nullopt); },
        [p, antwort](Hauptfenster& f, bool geschafft) { f.unbeaufsichtigtFertig(geschafft, p, antwort); });
    return;
  }
  if (!passwort.empty() && graphemZahl(passwort) < 8) {
    antwort({{"fehler", "kurz"}});
    return;
  }
  if (passwort.empty()) {
    unbeaufsichtigtFertig(true, p, antwort);
    return;
  }
  nebenbei<bool>(
      aufHaupt(), [passwort] { return Schluesselbund::schreiben("festesPasswort", passwort); },
      [p, passwort, antwort](Hauptfenster& f, bool geschafft) {
        // A password the keychain did not keep would be lost at the next start: it does not count.
        if (geschafft) f.dienst_.festesPasswortSetzen(passwort);
        f.unbeaufsichtigtFertig(geschafft, p, antwort);
      });
}

void Hauptfenster::unbeaufsichtigtFertig(bool geschafft, const json& p, const Antworten& antwort) {
  if (!geschafft) {
    Protokoll::schreiben("Schlüsselbund: festes Passwort nicht geändert");
    antwort(schluesselbundFehler);
    return;
  }
  if (const auto autostart = Json::schalter(p, "autostart").wert) autostartSetzen(*autostart);
  antwort(zustand());
}

void Hauptfenster::dienstBefehl(const json&, Antworten antwort) { antwort({{"fehler", nullptr}, {"zustand", zustand()}}); }

void Hauptfenster::verbindenBefehl(const json& p, Antworten antwort) {
  // A connect may remember the password: the user's action may ask a declined keychain again.
  Schluesselbund::wiederFragen();
  if (!verbinden) {
    antwort({{"ok", false}, {"fehler", "nichtVerfuegbar"}, {"ausFavorit", false}});
    return;
  }
  const bool merken = Json::schalter(p, "merken").oder(true);
  verbinden(Json::zeichen(p, "ziel").oder(""), Json::zeichen(p, "passwort").oder(""), merken,
            [antwort = std::move(antwort), merken, weiter = aufHaupt()](const json& wert) {
              antwort(wert);
              // The connect remembered the password: the favourites say what the keychain holds now.
              if (merken && Json::schalter(wert, "ok").oder(false)) {
                weiter([](Hauptfenster& f) { f.pwGespeichertLaden(); });
              }
            });
}

void Hauptfenster::macFreigabe(const json& p, Antworten antwort) {
  const auto art = Json::zeichen(p, "art").oder("");
  if (art == "bildschirm") {
    dienst_.bildschirmFreigeben();
  } else if (art == "steuerung") {
    dienst_.steuerungFreigeben();
  } else if (art == "zuruecksetzen") {
    dienst_.steuerungZuruecksetzen();
  } else if (art == "neustart") {
    Dienst::neuStarten();
  }
  antwort(zustand());
}

}  // namespace vyn
