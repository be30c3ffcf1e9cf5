#include "fenster/sicherung.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "basis/daten.h"
#include "basis/entpacker.h"
#include "basis/packer.h"
#include "basis/protokoll.h"
#include "basis/rechner.h"
#include "basis/sprache.h"
#include "basis/programm.h"
#include "dienst/dienst.h"
#include "plattform/datei.h"
#include "plattform/hauptschleife.h"
#include "plattform/json_lesen.h"
#include "plattform/pfade.h"
#include "plattform/rueckfrage.h"
#include "vyn/bau.h"

namespace vyn {

namespace {

namespace fs = std::filesystem;

std::string ortszeit(const char* format) {
  const std::time_t jetzt = std::time(nullptr);
  std::tm zeit{};
  localtime_r(&jetzt, &zeit);
  char text[40];
  std::strftime(text, sizeof text, format, &zeit);
  return text;
}

json antwort(bool ok, std::string text) { return {{"ok", ok}, {"text", std::move(text)}}; }

json fehlgeschlagen(std::string_view deutsch, std::string_view englisch) {
  return antwort(false, Sprache::text(deutsch, englisch));
}

json keineSicherung() {
  return fehlgeschlagen("Diese ZIP enthält keine Einstellungen von VYN Remote.",
                        "This ZIP does not contain VYN Remote settings.");
}

bool ausgelassen(const std::string& oben) {
  return oben == Sicherung::marke || (oben.size() >= 4 && oben.compare(oben.size() - 4, 4, ".log") == 0);
}

// The settings as they go into a backup: no favourite keeps a "pw", whatever an older edition stored.
json ohnePasswoerter(json werte) {
  if (auto f = werte.find("favoriten"); f != werte.end() && f->is_array()) {
    for (auto& favorit : *f) {
      if (favorit.is_object()) favorit.erase("pw");
    }
  }
  return werte;
}

Panel zipPanel(PanelArt art, void* eltern) {
  Panel p;
  p.art = art;
  p.eltern = eltern;
  p.filter = {{Sprache::text("ZIP-Archiv", "ZIP archive"), {"*.zip"}}};
  p.startordner = Pfade::gemeinsam().schreibtisch();
  p.abbrechen = Sprache::text("Abbrechen", "Cancel");
  return p;
}

// A file name in the safety folder that no earlier copy has, even for two imports in one second.
fs::path freierName(const fs::path& ordner, const std::string& stamm) {
  std::error_code fehler;
  auto pfad = ordner / (stamm + ".zip");
  for (int n = 2; fs::exists(fs::symlink_status(pfad, fehler)); ++n) pfad = ordner / (stamm + "-" + std::to_string(n) + ".zip");
  return pfad;
}

// Moves the unpacked items into the program folder as one step: each either swaps places with its
// namesake or, where there is none, moves in without replacing anything. The swapped-out old items
// wait in the unpack folder until every move has worked; a failure undoes the moves made so far.
class Austausch final {
 public:
  Austausch(fs::path neu, fs::path ordner, const std::function<bool(std::size_t)>& vorVerschieben)
      : neu_(std::move(neu)), ordner_(std::move(ordner)), vorVerschieben_(vorVerschieben) {}

  bool alle(const std::vector<std::string>& namen) {
    for (const auto& name : namen) {
      if (!einer(name)) {
        zurueck();
        return false;
      }
    }
    return true;
  }

 private:
  struct Zug {
    std::string name;
    bool getauscht;
  };

  bool einer(const std::string& name) {
    const auto von = neu_ / name;
    const auto nach = ordner_ / name;
    std::error_code fehler;
    const bool da = fs::exists(fs::symlink_status(nach, fehler));
    if (vorVerschieben_ && !vorVerschieben_(zuege_.size())) {
      Protokoll::schreiben("Import: Verschieben von " + name + " abgebrochen");
      return false;
    }
    const unsigned art = da ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, von.c_str(), AT_FDCWD, nach.c_str(), art) != 0) {
      Protokoll::schreiben("Import: " + name + " nicht verschiebbar: " + std::strerror(errno));
      return false;
    }
    zuege_.push_back({name, da});
    return true;
  }

  void zurueck() {
    for (auto z = zuege_.rbegin(); z != zuege_.rend(); ++z) {
      const auto von = neu_ / z->name;
      const auto nach = ordner_ / z->name;
      const unsigned art = z->getauscht ? RENAME_EXCHANGE : RENAME_NOREPLACE;
      if (::renameat2(AT_FDCWD, nach.c_str(), AT_FDCWD, von.c_str(), art) != 0) {
        Protokoll::schreiben("Import: " + z->name + " nicht zurückgelegt: " + std::strerror(errno));
      }
    }
    zuege_.clear();
  }

  fs::path neu_;
  fs::path ordner_;
  const std::function<bool(std::size_t)>& vorVerschieben_;
  std::vector<Zug> zuege_;
};

}  // namespace

void Sicherung::exportFragen(void* eltern, Antwort antwort) {
  auto panel = zipPanel(PanelArt::sichern, eltern);
  panel.titel = Sprache::text("Einstellungen sichern", "Export settings");
  panel.knopf = Sprache::text("Sichern", "Save");
  panel.vorschlag = std::string(Programm::name) + " " + Sprache::text("Einstellungen", "settings") + " " + ortszeit("%d.%m.%Y") + ".zip";
  panel.endung = ".zip";
  Rueckfrage::gemeinsam().panelZeigen(std::move(panel), [this, antwort = std::move(antwort)](std::vector<std::string> pfade) {
    antwort(pfade.empty() ? json{{"ok", false}, {"text", ""}} : exportieren(pfade.front()));
  });
}

void Sicherung::importFragen(void* eltern, Antwort antwort) {
  auto panel = zipPanel(PanelArt::oeffnen, eltern);
  panel.titel = Sprache::text("Einstellungen importieren", "Import settings");
  panel.knopf = Sprache::text("Importieren", "Import");
  Rueckfrage::gemeinsam().panelZeigen(std::move(panel), [this, antwort = std::move(antwort)](std::vector<std::string> pfade) {
    antwort(pfade.empty() ? json{{"ok", false}, {"text", ""}} : importieren(pfade.front()));
  });
}

json Sicherung::exportieren(fs::path zip) {
  if (zip.extension() != ".zip" && zip.extension() != ".ZIP") zip += ".zip";
  daten_.speichern();
  const json markeInhalt = {{"programm", "VYN Remote macOS"},
                            {"produkt", std::string(bau::produkt)},
                            {"version", Programm::version()},
                            {"rechner", Rechner::name()}};
  const std::vector<Packer::Eintrag> ausSpeicher = {
      {"einstellungen.json", Json::schoen(ohnePasswoerter(daten_.kopie()))},
      {marke, Json::text(markeInhalt)},
  };
  if (!Packer::zipSchreiben(zip, Daten::ordner(), ausSpeicher)) {
    Protokoll::schreiben("Export nach " + zip.filename().string() + " fehlgeschlagen");
    return fehlgeschlagen("Export fehlgeschlagen.", "Export failed.");
  }
  return antwort(true, Sprache::text("Gesichert: ", "Saved: ") + zip.filename().string());
}

json Sicherung::importieren(const fs::path& zip) {
  const auto ordner = Daten::ordner();
  const auto importFehler = [] { return fehlgeschlagen("Import fehlgeschlagen.", "Import failed."); };
  // Unpacked beside the program folder, so every item can later move in by renaming on one file system.
  Arbeitsordner neu("vyn-import-", ordner.parent_path());
  if (neu.pfad().empty()) {
    Protokoll::schreiben("Import: kein Arbeitsordner");
    return importFehler();
  }
  auto entpackt = Entpacker::entpacken(zip, neu.pfad(), Entpacker::Verweise::keine, {}, ausgelassen);
  if (!entpackt.ok) {
    Protokoll::schreiben("Import abgelehnt: " + entpackt.grund);
    return keineSicherung();
  }
  const auto einstellungen = neu.pfad() / "einstellungen.json";
  std::error_code fehler;
  // A settings file holds favourites and choices, never megabytes; a small archive may still unpack
  // to gigabytes under that name, which must not be read whole.
  const bool lesbar = fs::is_regular_file(fs::symlink_status(einstellungen, fehler)) &&
                      fs::file_size(einstellungen, fehler) <= einstellungenHoechstens && !fehler;
  const auto inhalt = lesbar ? ganzLesen(einstellungen) : std::nullopt;
  if (!inhalt || !jsonLesen(*inhalt).is_object()) {
    Protokoll::schreiben("Import abgelehnt: keine einstellungen.json mit einem JSON-Objekt");
    return keineSicherung();
  }

  const auto sicherungen = ordner.parent_path() / sicherungenOrdner;
  fs::create_directories(sicherungen, fehler);
  const auto kopie = freierName(sicherungen, "vor-import-" + ortszeit("%Y-%m-%d-%H%M%S"));
  if (!Packer::zipSchreiben(kopie, ordner, {})) {
    Protokoll::schreiben("Import: Sicherheitskopie " + kopie.filename().string() + " nicht geschrieben");
    return importFehler();
  }
  if (!Austausch(neu.pfad(), ordner, vorVerschieben).alle(entpackt.oben)) return importFehler();
  daten_.schreibenAnhalten();
  Protokoll::schreiben("Einstellungen importiert aus " + zip.filename().string() + ", Sicherheitskopie " +
                       kopie.filename().string());
  Hauptschleife::gemeinsam().spaeter(neustartNach, [] { Dienst::neuStarten(); });
  return antwort(true, Sprache::text("Importiert. VYN Remote startet neu.", "Imported. VYN Remote restarts."));
}

}  // namespace vyn
