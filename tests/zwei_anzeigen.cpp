#include "zwei_anzeigen.h"

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "basis/protokoll.h"
#include "basis/schlange.h"
#include "fenster/web_fenster.h"
#include "glib_warten.h"
#include "gtk_anzeige.h"
#include "helfer/verbindungsaufbau.h"
#include "plattform/datei.h"
#include "plattform/linux/hauptschleife_glib.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/ressourcen.h"

namespace vyn::test {

namespace fs = std::filesystem;

namespace {

fs::path neuerOrdner() {
  std::string vorlage = (fs::temp_directory_path() / "vyn-gastgeber-XXXXXX").string();
  return ::mkdtemp(vorlage.data()) ? fs::path(vorlage) : fs::path();
}

}  // namespace

FernerHost::FernerHost(Optionen optionen)
    : optionen_(std::move(optionen)), ordner_(neuerOrdner()), xvfb_(optionen_.breite, optionen_.hoehe) {
  if (ordner_.empty() || !xvfb_.laeuft()) return;
  // The keys a helper sends land where a German keyboard has them.
  if (ausfuehren({"setxkbmap", "-display", xvfb_.name(), "de"}) != 0) return;
  std::vector<std::string> argumente = {VYN_GASTGEBER_PROGRAMM, "--anzeige", xvfb_.name(), "--ordner",
                                        ordner_.string(),       "--passwort", optionen_.passwort,
                                        "--name",               optionen_.name};
  if (!optionen_.ton.empty()) argumente.insert(argumente.end(), {"--ton", optionen_.ton});
  if (optionen_.mikro) argumente.push_back("--mikro");
  if (optionen_.ohneKodierer) argumente.push_back("--ohne-kodierer");
  prozess_ = std::make_unique<Hilfsprozess>(std::move(argumente));
  std::istringstream zeile(prozess_->zeile());
  unsigned port = 0;
  if (zeile >> port >> id_ && port > 0 && port <= 0xffff) port_ = static_cast<std::uint16_t>(port);
}

FernerHost::~FernerHost() {
  prozess_.reset();
  std::error_code fehler;
  if (!ordner_.empty()) fs::remove_all(ordner_, fehler);
}

std::string FernerHost::protokoll() const {
  return ganzLesen(ordner_ / "daten" / "VYN Remote macOS" / "sitzung.log").value_or("");
}

bool FernerHost::uebertragungenAbbrechen() const { return prozess_ && prozess_->signal(SIGUSR1); }

Betrachteranzeige* betrachteranzeige(int breite, int hoehe) {
  static Betrachteranzeige anzeige;
  if (anzeige.xvfb) return anzeige.anwendung ? &anzeige : nullptr;
  anzeige.xvfb = gtkAufXvfb(breite, hoehe);
  if (!anzeige.xvfb) return nullptr;
  auto* anwendung = gtk_application_new("de.vynwerk.remote.betrachtertest", G_APPLICATION_NON_UNIQUE);
  if (!g_application_register(G_APPLICATION(anwendung), nullptr, nullptr)) return nullptr;
  anzeige.anwendung = anwendung;
  return &anzeige;
}

Betrachterumgebung::Betrachterumgebung(const fs::path& uiOrdner)
    : alteSchleife_(Hauptschleife::einsetzen(glibHauptschleife())),
      alteAblage_(Zwischenablage::einsetzen(gtkZwischenablage(std::chrono::seconds(1)))),
      alterNetzzugang_(Ablage<Netzzugang>::einsetzen(linuxNetzzugang())) {
  Ressourcen::uiOrdnerSetzen(uiOrdner);
}

Betrachterumgebung::~Betrachterumgebung() {
  for (const auto& w : *fenster_) {
    if (auto f = w.lock()) f->kern().verbindung().schliessen();
  }
  while (!WebFenster::alle().empty()) WebFenster::alle().back()->entfernen();
  // Each receive thread hands its window to the main loop once it has seen the end.
  laufenBis([&] { return std::all_of(fenster_->begin(), fenster_->end(), [](const auto& w) { return w.expired(); }); },
            std::chrono::seconds(20));
  // The last goodbyes' closes run on the global queue.
  Pool::gemeinsam().leeren();
  Protokoll::leeren();
  Ressourcen::uiOrdnerSetzen(std::nullopt);
  Ablage<Netzzugang>::einsetzen(alterNetzzugang_);
  Zwischenablage::einsetzen(alteAblage_);
  Hauptschleife::einsetzen(alteSchleife_);
}

Verbunden Betrachterumgebung::oeffnen(std::shared_ptr<WebAnsichten> ansichten, Daten& daten, const FernerHost& host,
                                      std::function<void(Sitzungsfenster&)> nachZeigen, std::chrono::seconds grenze) {
  auto anfrage = Verbindungsaufbau::anfrage(daten, "127.0.0.1", host.optionen().passwort, false, "111222333",
                                            "127.0.0.1:1");
  Verbindungsaufbau::Wege wege;
  wege.port = host.port();
  wege.suchZiele = std::vector<std::uint32_t>{};
  // Shared with the flow's closures: they may still run after a wait that gave up.
  auto v = std::make_shared<Verbunden>();
  auto antwort = std::make_shared<std::optional<json>>();
  const auto skript = [] {
    const auto ordner = Ressourcen::uiOrdner();
    return ordner ? ganzLesen(*ordner / "mac-sitzung.js").value_or("") : std::string();
  };
  Verbindungsaufbau::starten(
      daten, std::move(anfrage), [antwort](const json& a) { *antwort = a; },
      [v, antwort, ansichten, &daten, skript, nachZeigen, alle = fenster_](HelferErgebnis ergebnis) {
        v->fenster = Sitzungsfenster::erstellen(
            ansichten, std::move(ergebnis), daten, [&daten] { return daten.text("design", "vyn"); }, skript());
        alle->push_back(v->fenster);
        v->fenster->geschlossen = [zaehler = v->geschlossen] { ++*zaehler; };
        v->fenster->zeigen();
        if (nachZeigen) nachZeigen(*v->fenster);
        *antwort = json{{"ok", true}, {"favoriten", daten.favoriten()}};
      },
      wege);
  laufenBis([&] { return antwort->has_value(); }, grenze);
  v->antwort = antwort->value_or(json());
  return *v;
}

}  // namespace vyn::test
