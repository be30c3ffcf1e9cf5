// The main window without a display: a real host service on free ports, the page played through a test
// view, a throw-away settings store, the keychain, file manager, panels and autostart folder of the
// test, the updater on a test folder, and the manual clock driving the main loop.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "basis/daten.h"
#include "basis/json.h"
#include "basis/schlange.h"
#include "dienst_hilfe.h"
#include "fenster/hauptfenster.h"
#include "plattform/autostart.h"
#include "plattform/arbeitsplatz.h"
#include "plattform/ressourcen.h"
#include "plattform/test/test_arbeitsplatz.h"
#include "plattform/test/test_web_ansicht.h"
#include "testordner.h"
#include "updates/cloud_modul.h"
#include "updates/updates.h"

namespace vyn::test {

class HauptfensterUmgebung : public DienstUmgebung {
 protected:
  HauptfensterUmgebung() {
    Ressourcen::uiOrdnerSetzen(std::filesystem::path(VYN_QUELL_UI));
    Dienst::Testwerte werte;
    werte.mitRelais = false;
    machen(werte);
    CloudModul::gemeinsam().geaendert = nullptr;
    Autostart::gemeinsam().setzen(false);
    daten->setzen("sprache", "de");
    fenster = Hauptfenster::erstellen(ansichten, {*daten, *dienst, *updates, CloudModul::gemeinsam()});
    // The favourites' saved passwords are read once at creation.
    warteAufRuhe();
  }

  ~HauptfensterUmgebung() override {
    warteAufRuhe();
    CloudModul::gemeinsam().geaendert = nullptr;
    if (fenster) fenster->entfernen();
    fenster.reset();
    Ressourcen::uiOrdnerSetzen(std::nullopt);
  }

  // A store without anything from an earlier test.
  static std::unique_ptr<Daten> frischeDaten() {
    std::error_code egal;
    std::filesystem::remove(Daten::ordner() / "einstellungen.json", egal);
    std::filesystem::remove_all(Daten::ordner() / "vorschau", egal);
    return std::make_unique<Daten>();
  }

  static std::unique_ptr<Updates> testUpdates() {
    Updates::Einstellungen e;
    e.version = "1.0.0";
    e.programm = wurzel() / "programm" / "bin" / "vyn-remote";
    e.ladeOrdner = wurzel() / "updates";
    e.hoechstgroesse = 1 << 20;
    e.pause = std::chrono::milliseconds(0);
    return std::make_unique<Updates>(e);
  }

  // The view of the newest main window.
  TestWebAnsicht& seite() { return ansichten->letzte(); }

  // Posts a page message with a reply token and runs the main loop until its answer came; the answer.
  // With `schritt` the clock moves on by that much each round, for answers that wait on it.
  json befehl(const std::string& name, const json& parameter = json::object(),
              std::optional<Hauptschleife::Dauer> schritt = std::nullopt) {
    const auto marke = ++marke_;
    seite().posten(json{{"m", name}, {"p", parameter}, {"r", marke}}.dump());
    std::optional<json> antwort;
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!antwort && std::chrono::steady_clock::now() < ende) {
      zeit.schleife().abarbeitenBis([&] { return (antwort = antwortAuf(marke)).has_value(); },
                                    std::chrono::milliseconds(schritt ? 5 : 10000));
      if (!antwort && schritt) zeit.vorstellen(*schritt);
    }
    EXPECT_TRUE(antwort) << name << " got no answer";
    return antwort.value_or(json());
  }

  // Every event the page got, in order, as {"e", "d"}.
  std::vector<json> ereignisse() {
    std::vector<json> liste;
    const std::string anfang = "window.__vynEmpfang && window.__vynEmpfang(";
    for (const auto& skript : seite().skripte) {
      if (skript.rfind(anfang, 0) != 0) continue;
      const auto literal = skript.substr(anfang.size(), skript.size() - anfang.size() - 1);
      liste.push_back(json::parse(json::parse(literal).get<std::string>()));
    }
    return liste;
  }
  // The data of every event of that name since the last `vergessen`.
  std::vector<json> ereignisse(const std::string& name) {
    std::vector<json> liste;
    const auto alle = ereignisse();
    for (std::size_t i = gesehen_; i < alle.size(); ++i) {
      if (alle[i]["e"] == name) liste.push_back(alle[i]["d"]);
    }
    return liste;
  }
  void vergessen() {
    zeit.schleife().abarbeiten();
    gesehen_ = ereignisse().size();
  }

  // Runs the main loop until `fertig` holds, also when what makes it hold happens on another thread
  // without posting anything (at most `grenze` of real time); whether it held.
  bool laufenBis(const std::function<bool()>& fertig, std::chrono::milliseconds grenze = std::chrono::seconds(20)) {
    const auto ende = std::chrono::steady_clock::now() + grenze;
    while (std::chrono::steady_clock::now() < ende) {
      if (zeit.schleife().abarbeitenBis(fertig, std::chrono::milliseconds(10))) return true;
    }
    return false;
  }

  // Lets the worker threads finish and the main loop run what they posted.
  void warteAufRuhe() {
    Pool::gemeinsam().leeren();
    zeit.schleife().abarbeiten();
  }

  json favorit(const std::string& id, const std::string& name) { return {{"id", id}, {"name", name}, {"geraetename", name + " PC"}}; }

  Eingesetzt<Arbeitsplatz> arbeitsplatzAblage{std::make_shared<TestArbeitsplatz>()};
  TestArbeitsplatz& arbeitsplatz = static_cast<TestArbeitsplatz&>(*arbeitsplatzAblage);
  Eingesetzt<Autostart> autostartAblage{xdgAutostart("/opt/vyn/bin/vyn-remote", "de.test.haupt")};
  std::unique_ptr<Daten> daten = frischeDaten();
  std::unique_ptr<Updates> updates = testUpdates();
  std::shared_ptr<TestWebAnsichten> ansichten = std::make_shared<TestWebAnsichten>();
  std::shared_ptr<Hauptfenster> fenster;

 private:
  std::optional<json> antwortAuf(int marke) {
    for (const auto& e : ereignisse()) {
      if (e["e"] == "antwort" && e["d"]["r"] == marke) return e["d"]["d"];
    }
    return std::nullopt;
  }

  int marke_ = 0;
  std::size_t gesehen_ = 0;
};

}  // namespace vyn::test
