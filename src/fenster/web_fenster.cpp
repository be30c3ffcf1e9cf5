#include "fenster/web_fenster.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <system_error>

#include "basis/json.h"
#include "basis/protokoll.h"
#include "fenster/bruecken_nachricht.h"
#include "fenster/schema_pfad.h"
#include "plattform/arbeitsplatz.h"
#include "plattform/hauptschleife.h"
#include "plattform/ressourcen.h"
#include "plattform/uhr.h"
#include "plattform/zwischenablage.h"

namespace vyn {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t neustartsProMinute = 3;
constexpr auto neustartFenster = std::chrono::minutes(1);

// Windows, views and the page list belong to the main thread; a call from elsewhere is a bug that would
// otherwise show up as a rare crash inside the toolkit.
void imHauptthread(const char* wo = __builtin_FUNCTION()) {
  if (Hauptschleife::gemeinsam().istHauptthread()) return;
  std::fprintf(stderr, "vyn: WebFenster::%s outside the main thread\n", wo);
  std::abort();
}

std::vector<std::shared_ptr<WebFenster>>& liste() {
  static std::vector<std::shared_ptr<WebFenster>> alle;
  return alle;
}

FensterFarbe fensterFarbe(Farbe f) { return {f.rot, f.gruen, f.blau}; }

std::string kleingeschrieben(std::string_view text) {
  std::string aus(text);
  std::transform(aus.begin(), aus.end(), aus.begin(), [](unsigned char c) { return std::tolower(c); });
  return aus;
}

std::string endung(std::string_view pfad) {
  const auto name = pfad.substr(pfad.rfind('/') == std::string_view::npos ? 0 : pfad.rfind('/') + 1);
  const auto punkt = name.rfind('.');
  if (punkt == std::string_view::npos) return {};
  return kleingeschrieben(name.substr(punkt + 1));
}

// Scheme and the rest, the scheme in lower case; empty when the address names none.
std::string schemaVon(std::string_view adresse) {
  const auto doppelpunkt = adresse.find(':');
  if (doppelpunkt == std::string_view::npos || doppelpunkt == 0) return {};
  return kleingeschrieben(adresse.substr(0, doppelpunkt));
}

bool innerhalb(const fs::path& pfad, const fs::path& ordner) {
  const auto rel = pfad.lexically_relative(ordner);
  return !rel.empty() && *rel.begin() != ".." && *rel.begin() != ".";
}

// The bytes of a regular file, read through a descriptor that no child inherits; none on any failure.
std::optional<std::vector<std::uint8_t>> dateiLesen(const fs::path& datei) {
  const int fd = ::open(datei.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> ergebnis;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t gelesen = 0;
    bool fehler = false;
    for (;;) {
      if (gelesen == bytes.size()) bytes.resize(bytes.size() + 65536);
      const auto n = ::read(fd, bytes.data() + gelesen, bytes.size() - gelesen);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        fehler = true;
        break;
      }
      if (n == 0) break;
      gelesen += static_cast<std::size_t>(n);
    }
    if (!fehler) {
      bytes.resize(gelesen);
      ergebnis = std::move(bytes);
    }
  }
  ::close(fd);
  return ergebnis;
}

const char* const brueckenText = R"JS((function () {
  'use strict';
  var zuhoerer = [];
  function posten(text) {
    var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vyn;
    if (h) h.postMessage(text);
  }
  if (!window.chrome) window.chrome = {};
  window.chrome.webview = {
    postMessage: function (nachricht) {
      posten(typeof nachricht === 'string' ? nachricht : JSON.stringify(nachricht));
    },
    addEventListener: function (typ, funktion) {
      if (typ === 'message') zuhoerer.push(funktion);
    },
    removeEventListener: function (typ, funktion) {
      var i = zuhoerer.indexOf(funktion);
      if (i >= 0) zuhoerer.splice(i, 1);
    }
  };
  window.__vynEmpfang = function (text) {
    var jetzt = zuhoerer.slice();
    for (var i = 0; i < jetzt.length; i++) {
      try {
        jetzt[i]({ data: text });
      } catch (fehler) {
        console.error(fehler);
      }
    }
  };
  var ablage = {
    writeText: function (text) {
      posten(JSON.stringify({ m: '__kopieren', p: { text: String(text) } }));
      return Promise.resolve();
    },
    readText: function () {
      return Promise.resolve('');
    }
  };
  try {
    Object.defineProperty(navigator, 'clipboard', { value: ablage, configurable: true });
  } catch (fehler) {
  }
  window.VYN_MAC = true;
})();
)JS";

const char* const stilText = R"JS((function () {
  var stil = document.createElement('style');
  stil.textContent = '.fk,.rand{display:none!important}\n';
  (document.head || document.documentElement).appendChild(stil);
  document.addEventListener('contextmenu', function (ereignis) {
    var ziel = ereignis.target;
    if (!(ziel && ziel.closest && ziel.closest('input, textarea'))) ereignis.preventDefault();
  }, true);
})();
)JS";

}  // namespace

WebFenster::WebFenster(std::shared_ptr<WebAnsichten> ansichten, Seite seite) : seite_(std::move(seite.seite)) {
  imHauptthread();
  WebAnsichtAufbau aufbau;
  aufbau.titel = std::move(seite.titel);
  aufbau.hintergrund = fensterFarbe(seite.hintergrund);
  aufbau.breite = seite.breite;
  aufbau.hoehe = seite.hoehe;
  aufbau.mindestBreite = seite.mindestBreite;
  aufbau.mindestHoehe = seite.mindestHoehe;
  aufbau.eigenesBild = seite.eigenesBild;
  aufbau.skripteAnfang = {brueckenSkript()};
  aufbau.skripteEnde = {stilSkript()};
  for (auto& skript : seite.zusatzSkripte) aufbau.skripteEnde.push_back(std::move(skript));
  const char* entwickler = std::getenv("VYNREMOTE_ENTWICKLER");
  aufbau.entwickler = entwickler && std::string_view(entwickler) == "1";
  web_ = ansichten->erzeugen(aufbau);
}

WebFenster::~WebFenster() {
  // Requests the page still waits for end now rather than never.
  for (auto& [nummer, aufgabe] : offeneAufgaben_) aufgabe->abbrechen();
  offeneAufgaben_.clear();
}

void WebFenster::inBetriebNehmen() {
  imHauptthread();
  inBetrieb_ = true;
  web_->verbinden(weak_from_this());
  liste().push_back(shared_from_this());
  web_->laden(adresseAnfang + seite_);
}

const std::vector<std::shared_ptr<WebFenster>>& WebFenster::alle() {
  imHauptthread();
  return liste();
}

void WebFenster::maximiertZeigen() {
  imHauptthread();
  web_->maximiertZeigen();
}

void WebFenster::vornHolen() {
  imHauptthread();
  web_->vornHolen();
}

void WebFenster::entfernen() {
  imHauptthread();
  // Taking it out of the list may drop the last hold on this window.
  auto selbst = shared_from_this();
  web_->nachrichtenAbmelden();
  web_->verbergen();
  inBetrieb_ = false;
  auto& l = liste();
  l.erase(std::remove(l.begin(), l.end(), selbst), l.end());
}

void WebFenster::senden(std::string_view ereignis, const nlohmann::json& daten) const {
  std::string text;
  try {
    text = nlohmann::json{{"e", ereignis}, {"d", daten}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const nlohmann::json::exception&) {
    return;  // cannot be written as JSON: dropped
  }
  auto skript = "window.__vynEmpfang && window.__vynEmpfang(" + nlohmann::json(text).dump() + ")";
  Hauptschleife::gemeinsam().posten([schwach = weak_from_this(), skript = std::move(skript)] {
    if (auto fenster = schwach.lock()) fenster->web_->skriptAusfuehren(skript);
  });
}

void WebFenster::designAnAlle(const std::string& schluessel, Farbe hintergrund) {
  imHauptthread();
  const auto jetzt = liste();
  for (const auto& fenster : jetzt) {
    fenster->web_->hintergrundSetzen(fensterFarbe(hintergrund));
    fenster->senden("design", schluessel);
    fenster->designGeaendert(schluessel);
  }
}

void WebFenster::spracheAnAlle(const std::string& sprache) {
  imHauptthread();
  const auto jetzt = liste();
  for (const auto& fenster : jetzt) fenster->senden("sprache", sprache);
}

Farbe WebFenster::hintergrund(std::string_view schluessel) { return Design::fuer(schluessel).hg; }

std::string WebFenster::dateiTyp(std::string_view pfad) {
  static const std::pair<const char*, const char*> tabelle[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
  };
  const auto e = endung(pfad);
  for (const auto& [name, typ] : tabelle) {
    if (e == name) return typ;
  }
  return "application/octet-stream";
}

WebAntwort WebFenster::uiDatei(std::string_view pfad) {
  const auto ordner = Ressourcen::uiOrdner();
  if (!ordner) return WebAntwort::nichtGefunden();
  return uiDatei(pfad, *ordner);
}

WebAntwort WebFenster::uiDatei(std::string_view pfad, const fs::path& ordner) {
  // A parent step anywhere is refused even where it would stay inside, and so is any name with two dots
  // in a row: simpler to hold than to reason about.
  if (pfad.empty() || pfad.find("..") != std::string_view::npos || pfad.front() == '/' ||
      pfad.find('\0') != std::string_view::npos) {
    return WebAntwort::nichtGefunden();
  }
  std::error_code fehler;
  const auto wurzel = fs::canonical(ordner, fehler);
  if (fehler) return WebAntwort::nichtGefunden();
  // A symbolic link may point anywhere; what counts is where the file really is.
  const auto echt = fs::canonical(wurzel / fs::path(pfad), fehler);
  if (fehler || !innerhalb(echt, wurzel)) return WebAntwort::nichtGefunden();
  auto bytes = dateiLesen(echt);
  if (!bytes) return WebAntwort::nichtGefunden();
  return {200, dateiTyp(pfad), WebAntwort::teilen(std::move(*bytes)), {}};
}

std::optional<WebAntwort> WebFenster::lokalesBild(std::string_view pfad, const std::vector<fs::path>& erlaubt) {
  static const std::pair<const char*, const char*> tabelle[] = {
      {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"}, {"bmp", "image/bmp"},
  };
  if (pfad.empty() || pfad.find('\0') != std::string_view::npos) return std::nullopt;
  const auto datei = fs::path(pfad).lexically_normal();
  if (!datei.is_absolute()) return std::nullopt;
  const fs::path* drin = nullptr;
  std::vector<fs::path> ordnerNormal;
  ordnerNormal.reserve(erlaubt.size());
  for (const auto& o : erlaubt) ordnerNormal.push_back(o.lexically_normal());
  for (const auto& o : ordnerNormal) {
    if (o.empty() || !o.is_absolute()) continue;
    auto anfang = o.string();
    if (!anfang.ends_with('/')) anfang += '/';
    if (datei.string().starts_with(anfang) && datei.string().size() > anfang.size()) {
      drin = &o;
      break;
    }
  }
  if (!drin) return std::nullopt;
  const auto e = endung(datei.string());
  const char* typ = nullptr;
  for (const auto& [name, t] : tabelle) {
    if (e == name) typ = t;
  }
  if (!typ) return std::nullopt;
  // A link inside the folder must not hand out a file from elsewhere.
  std::error_code dateiFehler;
  std::error_code ordnerFehler;
  const auto echt = fs::canonical(datei, dateiFehler);
  const auto echterOrdner = fs::canonical(*drin, ordnerFehler);
  if (dateiFehler || ordnerFehler || !innerhalb(echt, echterOrdner)) return std::nullopt;
  auto bytes = dateiLesen(echt);
  if (!bytes) return std::nullopt;
  return WebAntwort{200, typ, WebAntwort::teilen(std::move(*bytes)), {}};
}

const std::string& WebFenster::brueckenSkript() {
  static const std::string text = brueckenText;
  return text;
}

const std::string& WebFenster::stilSkript() {
  static const std::string text = stilText;
  return text;
}

void WebFenster::behandeln(const std::string&, const nlohmann::json&, Antworten antwort) { antwort(nullptr); }

bool WebFenster::eigeneDatei(const std::string&, const std::string&, Beantworten) { return false; }

void WebFenster::designGeaendert(const std::string&) {}

void WebFenster::seiteVerloren() {}

void WebFenster::seitenNachricht(const std::string& text, const std::string& dokument) {
  imHauptthread();
  // The bridge can switch remote access on: only the program's own pages may use it.
  if (schemaVon(dokument) != schema) return;
  auto nachricht = BrueckenNachricht::entschluesseln(text);
  if (!nachricht) return;
  Antworten antwort = [schwach = weak_from_this(), token = std::move(nachricht->token)](const nlohmann::json& wert) {
    if (!token) return;
    if (auto fenster = schwach.lock()) fenster->senden("antwort", {{"r", *token}, {"d", wert}});
  };
  nachrichtAusfuehren(nachricht->name, nachricht->parameter, std::move(antwort));
}

void WebFenster::nachrichtAusfuehren(const std::string& name, const nlohmann::json& parameter, Antworten antwort) {
  if (name == "min") {
    web_->minimieren();
  } else if (name == "max") {
    web_->maximiertUmschalten();
  } else if (name == "ziehen" || name == "groesse") {
    // The desktop moves and sizes the window through its own frame.
  } else if (name == "__kopieren") {
    auto textFeld = parameter.find("text");
    Zwischenablage::gemeinsam().setzen(textFeld != parameter.end() && textFeld->is_string()
                                           ? textFeld->get<std::string>()
                                           : std::string());
    return;
  } else {
    if (name == "bereit") bereit_ = true;
    behandeln(name, parameter, std::move(antwort));
    return;
  }
  antwort(nullptr);
}

void WebFenster::schemaAnfrage(std::shared_ptr<SchemaAufgabe> aufgabe) {
  imHauptthread();
  const auto nummer = ++aufgabenZaehler_;
  const auto ziel = SchemaPfad::aus(aufgabe->adresse());
  offeneAufgaben_.emplace(nummer, std::move(aufgabe));
  Beantworten antwort = [schwach = weak_from_this(), nummer](WebAntwort a) {
    Hauptschleife::gemeinsam().posten([schwach, nummer, a = std::move(a)] {
      if (auto fenster = schwach.lock()) fenster->beantworten(nummer, a);
    });
  };
  if (ziel.kaputt) {
    antwort(WebAntwort::nichtGefunden());
    return;
  }
  if (!eigeneDatei(ziel.pfad, ziel.abfrage, antwort)) antwort(uiDatei(ziel.pfad));
}

void WebFenster::beantworten(std::uint64_t nummer, const WebAntwort& antwort) {
  auto offen = offeneAufgaben_.find(nummer);
  if (offen == offeneAufgaben_.end()) return;  // answered already, or given up by the engine
  auto aufgabe = std::move(offen->second);
  offeneAufgaben_.erase(offen);
  aufgabe->antworten(antwort.status, antwort.kopfzeilen(), antwort.daten);
}

void WebFenster::schemaGestoppt(const SchemaAufgabe& aufgabe) {
  imHauptthread();
  std::erase_if(offeneAufgaben_, [&aufgabe](const auto& eintrag) { return eintrag.second.get() == &aufgabe; });
}

bool WebFenster::navigation(const std::string& adresse, NavigationsArt art) {
  imHauptthread();
  const auto s = schemaVon(adresse);
  if (s == "http" || s == "https") {
    // Web addresses belong in the browser, never in a view that holds the bridge.
    Arbeitsplatz::gemeinsam().adresseOeffnen(adresse);
    return false;
  }
  if (s == schema || adresse == "about:blank") return art != NavigationsArt::neuesFenster;
  Protokoll::schreiben("Seite: Adresse abgelehnt: " + adresse.substr(0, 200));
  return false;
}

void WebFenster::seitenprozessBeendet() {
  imHauptthread();
  Protokoll::schreiben("Seite " + seite_ + ": Webprozess beendet");
  seiteVerloren();
  neuLadenWennErlaubt();
}

void WebFenster::neuLadenWennErlaubt() {
  const auto jetzt = Uhr::gemeinsam().jetzt();
  while (!neustarts_.empty() && jetzt - neustarts_.front() >= neustartFenster) neustarts_.pop_front();
  if (neustarts_.size() < neustartsProMinute) {
    neustarts_.push_back(jetzt);
    web_->neuLaden();
    return;
  }
  if (neustartGeplant_) return;
  neustartGeplant_ = true;
  const auto warten = neustarts_.front() + neustartFenster - jetzt;
  Protokoll::schreiben("Seite " + seite_ + ": Neuladen wartet " +
                       std::to_string(std::chrono::duration_cast<std::chrono::seconds>(warten).count() + 1) + " s");
  Hauptschleife::gemeinsam().spaeter(warten, [schwach = weak_from_this()] {
    auto fenster = schwach.lock();
    if (!fenster) return;
    fenster->neustartGeplant_ = false;
    fenster->neuLadenWennErlaubt();
  });
}

void WebFenster::groesseGeaendert() {
  imHauptthread();
  if (!inBetrieb_ || !bereit_) return;
  senden("fenster", {{"max", web_->maximiert()}, {"min", web_->minimiert()}});
}

void WebFenster::vollbildGeaendert(bool an) {
  imHauptthread();
  if (!inBetrieb_) return;
  senden("vollbildMac", an);
  // After the event, through the same queue, so the page sees both in this order.
  const std::string skript = an ? "document.getElementById('fenster')?.classList.add('macvoll')"
                                : "document.getElementById('fenster')?.classList.remove('macvoll')";
  Hauptschleife::gemeinsam().posten([schwach = weak_from_this(), skript] {
    if (auto fenster = schwach.lock()) fenster->web_->skriptAusfuehren(skript);
  });
}

}  // namespace vyn
