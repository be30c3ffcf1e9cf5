// The main page's update and cloud commands: they start the updater's and the cloud link's blocking work
// on threads of their own and answer from the main thread when it has ended.
#include <algorithm>
#include <chrono>
#include <ctime>

#include "basis/sprache.h"
#include "dienst/dienst.h"
#include "fenster/hauptfenster.h"
#include "plattform/arbeitsplatz.h"
#include "plattform/vorgaben.h"
#include "updates/cloud_modul.h"
#include "updates/updates.h"
#include "updates/vyn_server.h"

namespace vyn {

namespace {

constexpr std::int64_t taktHoechstens = 10080;  // one week
constexpr auto nachPruefung = std::chrono::milliseconds(150);

std::string ortszeit() {
  const std::time_t jetzt = std::time(nullptr);
  std::tm teile{};
  localtime_r(&jetzt, &teile);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &teile);
  return text;
}

}  // namespace

void Hauptfenster::updateInfoBefehl(const json&, Antworten antwort) { antwort(updateInfo()); }

void Hauptfenster::updateSuchen(const json&, Antworten antwort) {
  Updates::nebenher<bool>([&updates = updates_] { return updates.pruefen(); },
                          [selbst = schwach(), antwort](bool beantwortet) {
                            Hauptschleife::gemeinsam().spaeter(nachPruefung, [selbst, antwort, beantwortet] {
                              auto fenster = selbst.lock();
                              if (!fenster) return;
                              // Only a check that got an answer counts as one.
                              if (beantwortet) fenster->updateGeprueft_ = ortszeit();
                              fenster->updateErreicht_ = beantwortet;
                              const auto info = fenster->updateInfo();
                              fenster->senden("update", info);
                              antwort(info);
                            });
                          });
}

void Hauptfenster::updateHolen(const json&, Antworten antwort) {
  // Progress goes straight from the download's thread to the page.
  Updates::Melden melden = [selbst = schwach()](std::int64_t a, std::int64_t b) {
    if (auto fenster = selbst.lock()) fenster->senden("updateFortschritt", {{"a", a}, {"b", b}});
  };
  Updates::nebenher<Updates::Geholt>([&updates = updates_, melden] { return updates.holen(melden); },
                                     [antwort](Updates::Geholt geholt) {
                                       if (geholt.datei) {
                                         antwort(true);
                                         return;
                                       }
                                       antwort({{"fehler", !geholt.fehler.empty()
                                                               ? geholt.fehler
                                                               : Sprache::text("Das Update konnte nicht geladen werden.",
                                                                               "The update could not be downloaded.")}});
                                     });
}

void Hauptfenster::updateStarten(const json&, Antworten antwort) {
  const auto datei = updates_.geprueftesDMG();
  if (!datei) {
    antwort({{"fehler", Sprache::text("Die geladene Datei ist nicht mehr da.", "The downloaded file is gone.")}});
    return;
  }
  // The helper is told before the program goes away under the session. The replacement waits until
  // that goodbye has left and the connection is closed (at most half a second): the restart ends this
  // process at once and would cut off a goodbye still queued.
  auto laufend = dienst_.sitzung();
  dienst_.trennen();
  Updates::nebenher<std::optional<std::string>>([&updates = updates_, datei = *datei, laufend] {
                                                  if (laufend) laufend->verbindung().schliessen();
                                                  return updates.ersetzen(datei);
                                                },
                                                [antwort](std::optional<std::string> fehler) {
                                                  antwort(fehler ? json{{"fehler", *fehler}} : json(true));
                                                });
}

void Hauptfenster::updateSpaeter(const json& p, Antworten antwort) {
  const auto version = Json::zeichen(p, "version").oder("");
  updates_.spaeter.setzen(version);
  Vorgaben::gemeinsam().setzen("updateAus", version);
  antwort(updateInfo());
}

void Hauptfenster::updateTakt(const json& p, Antworten antwort) {
  const auto minuten = std::clamp<std::int64_t>(Json::ganzzahl(p, "minuten").oder(60), 0, taktHoechstens);
  Vorgaben::gemeinsam().setzen("updateTakt", minuten);
  updates_.taktSetzen();
  antwort(updateInfo());
}

void Hauptfenster::updateSeite(const json&, Antworten antwort) {
  // The page only asks: the address comes from the signed record, else it is the maker's own site.
  const auto adresse = updates_.downloadUrl();
  Arbeitsplatz::gemeinsam().adresseOeffnen(VYNServer::eigeneAdresse(std::optional<std::string>(adresse))
                                               ? adresse
                                               : "https://" + VYNServer::webHost());
  antwort(nullptr);
}

void Hauptfenster::cloudVerknuepfen(const json& p, Antworten antwort) {
  Updates::nebenher<std::pair<bool, std::string>>(
      [&cloud = cloud_, adresse = Json::zeichen(p, "adresse").oder(""), code = Json::zeichen(p, "code").oder("")] {
        return cloud.verknuepfen(adresse, code);
      },
      [selbst = schwach(), antwort](std::pair<bool, std::string> ergebnis) {
        auto fenster = selbst.lock();
        if (!fenster) return;
        antwort({{"ok", ergebnis.first}, {"fehler", ergebnis.second}, {"zustand", fenster->zustand()}});
      });
}

void Hauptfenster::cloudTrennen(const json&, Antworten antwort) {
  Updates::nebenher<bool>(
      [&cloud = cloud_] {
        cloud.trennen();
        return true;
      },
      [selbst = schwach(), antwort](bool) {
        if (auto fenster = selbst.lock()) antwort(fenster->zustand());
      });
}

}  // namespace vyn
