#include "updates/updates.h"

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <ctime>

#include "basis/json.h"
#include "basis/protokoll.h"
#include "basis/sprache.h"
#include "plattform/neustart.h"
#include "plattform/pfade.h"
#include "plattform/vorgaben.h"
#include "updates/vyn_server.h"
#include "vyn/bau.h"

extern char** environ;

namespace vyn {

namespace {

constexpr const char* taktSchluessel = "updateTakt";
constexpr const char* ausSchluessel = "updateAus";

std::string jetztAlsText() {
  const std::time_t jetzt = std::time(nullptr);
  std::tm teile{};
  localtime_r(&jetzt, &teile);
  char text[32] = {};
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &teile);
  return text;
}

// A key's text; the empty text when it is missing or holds no string.
std::string zeichenOderLeer(const nlohmann::json& objekt, const char* schluessel) {
  return Json::zeichen(objekt, schluessel).oder("");
}

// The English note: the first of three keys that holds a string (empty or not), else "en" of the
// object "versionHinweise".
std::string englischerHinweis(const nlohmann::json& antwort) {
  for (const char* schluessel : {"versionHinweis_en", "versionHinweisEn", "hinweis_en"}) {
    if (auto feld = Json::zeichen(antwort, schluessel); feld.wert) return *feld.wert;
  }
  if (auto hinweise = Json::objektFeld(antwort, "versionHinweise"); hinweise.wert) {
    return zeichenOderLeer(*hinweise.wert, "en");
  }
  return {};
}

bool nurHexZiffern(const std::string& text) {
  for (const char z : text) {
    if (!((z >= '0' && z <= '9') || (z >= 'a' && z <= 'f'))) return false;
  }
  return true;
}

}  // namespace

Updates& Updates::gemeinsam() {
  static Updates updates(standard());
  return updates;
}

Updates::Einstellungen Updates::standard() {
  Einstellungen e;
  e.version = std::string(bau::version);
  e.programm = eigenesProgramm();
  e.ladeOrdner = Pfade::gemeinsam().zwischenspeicher() / "VYN Remote macOS" / "update";
  e.hoechstgroesse = bau::updateHoechstgroesse;
  return e;
}

Updates::Updates(Einstellungen einstellungen)
    : server(std::string(), &aenderung),
      hinweis(std::string(), &aenderung),
      hinweisEn(std::string(), &aenderung),
      geprueft(std::string(), &aenderung),
      laeuft(false, &aenderung),
      fortschritt(-1.0, &aenderung),
      fehler(std::string(), &aenderung),
      spaeter(Vorgaben::gemeinsam().text(ausSchluessel).value_or(""), &aenderung),
      einstellungen_(std::move(einstellungen)) {}

Updates::~Updates() {
  {
    std::scoped_lock lock(sperre_);
    ende_ = true;
  }
  hauptErledigt_.notify_all();
  for (auto& faden : faeden_) faden.join();
}

std::string Updates::nutzlast() const {
  std::scoped_lock lock(sperre_);
  return nutzlast_;
}

std::string Updates::signatur() const {
  std::scoped_lock lock(sperre_);
  return signatur_;
}

std::string Updates::downloadUrl() const {
  std::scoped_lock lock(sperre_);
  return downloadUrl_;
}

std::optional<std::filesystem::path> Updates::geprueftesDMG() const {
  std::scoped_lock lock(sperre_);
  return geprueftesDMG_;
}

bool Updates::neuer() const { return !server().empty() && VYNServer::neuer(server(), einstellungen_.version); }

std::string Updates::hinweisText() const {
  return Sprache::aktuell() == "en" && !hinweisEn().empty() ? hinweisEn() : hinweis();
}

bool Updates::anzeigen() const { return neuer() && spaeter() != server(); }

std::int64_t Updates::minuten() { return Vorgaben::gemeinsam().ganzzahl(taktSchluessel).value_or(60); }

void Updates::starten() {
  assert(Hauptschleife::gemeinsam().istHauptthread());
  if (!VYNServer::oeffentlicherSchluessel()) {
    Protokoll::schreiben("Updates abgeschaltet: dieser Ausgabe fehlt der Schlüssel des Herstellers");
  }
  eigenerFaden([this] {
    altenBaumEntfernen();
    pruefen();
  });
  taktSetzen();
}

void Updates::taktSetzen() {
  Hauptschleife::gemeinsam().posten([this, leben = std::weak_ptr<int>(leben_)] {
    if (leben.expired()) return;
    takt_.reset();
    taktIntervall_.reset();
    const std::int64_t m = minuten();
    if (m <= 0) return;
    const Hauptschleife::Dauer intervall = std::chrono::minutes(m);
    takt_.emplace(Hauptschleife::gemeinsam().takt(intervall, [this] { eigenerFaden([this] { pruefen(); }); }));
    taktIntervall_ = intervall;
  });
}

std::optional<Hauptschleife::Dauer> Updates::taktIntervall() const { return taktIntervall_; }

bool Updates::pruefen() {
  const std::string produkt(bau::produkt);
  const auto antwort = VYNServer::anfrage("/wp-json/vyn/v1/version?produkt=" + produkt, {{"produkt", produkt}});
  // A failed check is silent: the next one tries again.
  if (antwort.fehler || antwort.status != 200 || !antwort.objekt) return false;
  merken(*antwort.objekt);
  return true;
}

void Updates::merken(const nlohmann::json& antwort) {
  const std::string neuServer = zeichenOderLeer(antwort, "version");
  const std::string neuHinweis = zeichenOderLeer(antwort, "versionHinweis");
  const std::string neuHinweisEn = englischerHinweis(antwort);
  const std::string neuNutzlast = zeichenOderLeer(antwort, "versionNutzlast");
  const std::string neuSignatur = zeichenOderLeer(antwort, "versionSignatur");
  const std::string neuDownloadUrl = zeichenOderLeer(antwort, "downloadUrl");
  const std::string zeit = jetztAlsText();
  aufHauptWarten([&] {
    server.setzen(neuServer);
    hinweis.setzen(neuHinweis);
    hinweisEn.setzen(neuHinweisEn);
    {
      std::scoped_lock lock(sperre_);
      downloadUrl_ = neuDownloadUrl;
    }
    geprueft.setzen(zeit);
    // An answer without a record keeps the last record that came with its signature.
    if (!neuNutzlast.empty() && !neuSignatur.empty()) {
      std::scoped_lock lock(sperre_);
      nutzlast_ = neuNutzlast;
      signatur_ = neuSignatur;
    }
  });
}

Updates::Planung Updates::planung() {
  auto geprueft = planPruefen();
  if (auto* plan = std::get_if<Plan>(&geprueft)) return {std::move(*plan), {}};
  const auto& ablehnung = std::get<Ablehnung>(geprueft);
  fehlerSetzen(ablehnung.deutsch, ablehnung.englisch);
  return {std::nullopt, Sprache::text(ablehnung.deutsch, ablehnung.englisch)};
}

std::variant<Updates::Plan, Ablehnung> Updates::planPruefen() const {
  const auto scheitern = [](const std::string& deutsch, const std::string& englisch) {
    return Ablehnung{deutsch, englisch};
  };
  const auto schluessel = VYNServer::oeffentlicherSchluessel();
  if (!schluessel) {
    return scheitern("Updates sind in dieser Ausgabe abgeschaltet: ihr fehlt der Schlüssel des Herstellers.",
                     "Updates are switched off in this build: it lacks the maker's key.");
  }
  const std::string text = nutzlast();
  const std::string unterschrift = signatur();
  if (text.empty() || unterschrift.empty()) {
    return scheitern("Der Server hat keine beglaubigte Angabe zur neuen Version geliefert.",
                     "The server sent no signed information about the new version.");
  }
  if (!signaturGueltig(schluessel.get(), text, unterschrift)) {
    return scheitern("Die Angabe zur neuen Version trägt keine gültige Unterschrift.",
                     "The information about the new version has no valid signature.");
  }
  const auto angabe = nlohmann::json::parse(text, nullptr, false);
  if (!angabe.is_object()) {
    return scheitern("Die Angabe zur neuen Version ist unlesbar.",
                     "The information about the new version is unreadable.");
  }
  if (auto produkt = Json::zeichen(angabe, "produkt"); produkt.wert && !produkt.wert->empty() &&
                                                        *produkt.wert != bau::produkt) {
    return scheitern("Die Angabe gehört zu einem anderen Programm.", "The information belongs to a different program.");
  }
  std::string sha256 = zeichenOderLeer(angabe, "sha256");
  for (char& z : sha256) {
    if (z >= 'A' && z <= 'Z') z = static_cast<char>(z - 'A' + 'a');
  }
  if (sha256.size() != 64 || !nurHexZiffern(sha256)) {
    return scheitern("In der Angabe fehlt eine brauchbare Prüfsumme.", "The information lacks a usable checksum.");
  }
  auto adresse = Webadresse::lesen(zeichenOderLeer(angabe, "downloadUrl"));
  if (!VYNServer::eigeneAdresse(adresse)) {
    return scheitern("Die Adresse der neuen Version zeigt nicht auf " + VYNServer::webHost() + ".",
                     "The address of the new version does not point to " + VYNServer::webHost() + ".");
  }
  return Plan{zeichenOderLeer(angabe, "version"), std::move(sha256), std::move(*adresse)};
}

void Updates::spaeterSetzen() {
  assert(Hauptschleife::gemeinsam().istHauptthread());
  spaeter.setzen(server());
  Vorgaben::gemeinsam().setzen(ausSchluessel, server());
}

int Updates::ausfuehren(const std::string& pfad, const std::vector<std::string>& argumente) {
  std::vector<std::string> worte;
  worte.push_back(pfad);
  worte.insert(worte.end(), argumente.begin(), argumente.end());
  std::vector<char*> argv;
  for (auto& wort : worte) argv.push_back(wort.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addopen(&aktionen, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&aktionen, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t kind = 0;
  const int fehlerNr = posix_spawn(&kind, pfad.c_str(), &aktionen, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&aktionen);
  if (fehlerNr != 0) return -1;
  int status = 0;
  while (waitpid(kind, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Updates::fadenBenennen() { pthread_setname_np(pthread_self(), "vyn.update"); }

void Updates::eigenerFaden(std::function<void()> arbeit) {
  std::scoped_lock lock(sperre_);
  if (ende_) return;
  faeden_.emplace_back([arbeit = std::move(arbeit)] {
    fadenBenennen();
    arbeit();
  });
}

void Updates::aufHauptWarten(const std::function<void()>& arbeit) {
  auto& schleife = Hauptschleife::gemeinsam();
  if (schleife.istHauptthread()) {
    arbeit();
    return;
  }
  auto erledigt = std::make_shared<bool>(false);
  schleife.posten([this, leben = std::weak_ptr<int>(leben_), &arbeit, erledigt] {
    if (leben.expired()) return;
    arbeit();
    {
      std::scoped_lock lock(sperre_);
      *erledigt = true;
    }
    hauptErledigt_.notify_all();
  });
  std::unique_lock lock(sperre_);
  hauptErledigt_.wait(lock, [&] { return *erledigt || ende_; });
}

void Updates::fehlerSetzen(const std::string& deutsch, const std::string& englisch) {
  Hauptschleife::gemeinsam().posten(
      [this, leben = std::weak_ptr<int>(leben_), text = Sprache::text(deutsch, englisch)] {
        if (!leben.expired()) fehler.setzen(text);
      });
}

}  // namespace vyn
