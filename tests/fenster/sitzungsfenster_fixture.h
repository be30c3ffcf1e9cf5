// The viewer window without a display, for the window's tests: the web view is the test double, the
// host is the other end of an in-memory peer connection, and the main loop and clock are the test's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "basis/leitung.h"
#include "basis/protokoll.h"
#include "basis/schlange.h"
#include "fenster/sitzungsfenster.h"
#include "plattform/datei.h"
#include "plattform/test/test_hauptschleife.h"
#include "plattform/test/test_web_ansicht.h"
#include "plattform/test/test_zwischenablage.h"

namespace vyn {

class SitzungsfensterTest : public ::testing::Test {
 protected:
  SitzungsfensterTest() {
    alteAblage_ = Zwischenablage::einsetzen(ablage_);
    daten.setzen("sitzung", json{{"monitor", 2}, {"steuern", false}, {"qualitaet", "hoch"}, {"fps", 20}});
    daten.setzen("sitzungVollbild", nullptr);
    daten.setzen("cmdAlsStrg", nullptr);
    Protokoll::leeren();
    protokollAnfang_ = ganzLesen(Protokoll::datei()).value_or("").size();
  }
  ~SitzungsfensterTest() override {
    while (!WebFenster::alle().empty()) WebFenster::alle().back()->entfernen();
    leitung.host->schliessen();
    leitung.helfer->schliessen();
    // The goodbye's close waits on the clock; the receive threads hand their windows to the main loop.
    zeit.vorstellen(std::chrono::seconds(1));
    Pool::gemeinsam().leeren();
    EXPECT_TRUE(zeit.schleife().abarbeitenBis([&] {
      return std::all_of(gemacht_.begin(), gemacht_.end(), [](const auto& w) { return w.expired(); });
    }));
    Zwischenablage::einsetzen(alteAblage_);
  }

  std::shared_ptr<Sitzungsfenster> oeffnen(std::shared_ptr<Verbindung> v = nullptr) {
    HelferErgebnis info;
    info.v = v ? v : leitung.helfer;
    info.name = rechnerName;
    info.typ = "mac";
    info.id = "123456789";
    info.benutzer = "anna";
    info.adresse = "192.168.1.20";
    info.monitore = {json{{"nr", 0}, {"breite", 1920}, {"hoehe", 1080}, {"haupt", true}}};
    auto f = Sitzungsfenster::erstellen(ansichten, info, daten, [] { return std::string("hell"); }, "window.mac = 1;");
    f->geschlossen = [this] { ++geschlossen; };
    gemacht_.push_back(f);
    return f;
  }

  // The events the page was sent, decoded from the scripts that carried them; other scripts as
  // {"skript": text}.
  std::vector<json> ereignisse() {
    zeit.schleife().abarbeiten();
    static const std::string anfang = "window.__vynEmpfang && window.__vynEmpfang(";
    std::vector<json> aus;
    for (const auto& s : ansichten->letzte().skripte) {
      if (!s.starts_with(anfang)) {
        aus.push_back({{"skript", s}});
        continue;
      }
      const auto literal = json::parse(s.substr(anfang.size(), s.size() - anfang.size() - 1));
      aus.push_back(json::parse(literal.get<std::string>()));
    }
    return aus;
  }

  // The reply the page got for the message posted with token `r`.
  std::optional<json> antwort(int r) {
    for (const auto& e : ereignisse()) {
      if (e.value("e", "") == "antwort" && e["d"]["r"] == r) return e["d"]["d"];
    }
    return std::nullopt;
  }

  // The next message the host reads.
  std::optional<Verbindung::Nachricht> amHost() { return leitung.host->lesen(std::chrono::seconds(5)); }

  std::string protokoll() {
    Protokoll::leeren();
    auto alles = ganzLesen(Protokoll::datei()).value_or("");
    return alles.size() > protokollAnfang_ ? alles.substr(protokollAnfang_) : std::string();
  }

  static std::size_t anzahl(const std::string& text, const std::string& teil) {
    std::size_t n = 0;
    for (auto i = text.find(teil); i != std::string::npos; i = text.find(teil, i + 1)) ++n;
    return n;
  }

  TestZeit zeit;
  std::shared_ptr<TestWebAnsichten> ansichten = std::make_shared<TestWebAnsichten>();
  std::shared_ptr<TestZwischenablage> ablage_ = std::make_shared<TestZwischenablage>();
  std::shared_ptr<Zwischenablage> alteAblage_;
  Daten daten;
  test::Leitung leitung{false};
  int geschlossen = 0;
  // The host's name as the next `oeffnen` reports it.
  std::string rechnerName = "Anna's <b>Mac</b>";

 private:
  std::size_t protokollAnfang_ = 0;
  std::vector<std::weak_ptr<Sitzungsfenster>> gemacht_;
};

}  // namespace vyn
