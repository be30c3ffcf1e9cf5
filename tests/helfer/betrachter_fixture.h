// The viewer's end-to-end suites on the two-display harness: GTK and WebKitGTK on this process's private
// display for the whole suite, and per test a fresh viewer environment, settings store and host program
// on a display of its own. A suite derives from it, adds what its cases look at, and connects with
// `verbinden`.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "basis/protokoll.h"
#include "plattform/datei.h"
#include "plattform/linux/web_ansicht_webkit.h"
#include "seite_lesen.h"
#include "zwei_anzeigen.h"

namespace vyn::test {

class BetrachterFixture : public testing::Test {
 protected:
  static inline Betrachteranzeige* anzeige = nullptr;

  static void SetUpTestSuite() {
    anzeige = betrachteranzeige(1280, 900);
    ASSERT_TRUE(anzeige);
  }

  void SetUp() override {
    ASSERT_TRUE(anzeige);
    umgebung.emplace(VYN_QUELL_UI);
    daten.emplace();
    // The settings store is the process's: what one test stored must not shape the next one.
    for (const char* schluessel : {"sitzung", "sitzungVollbild", "sprache", "cmdAlsStrg", "dateiOrdner"}) {
      daten->setzen(schluessel, nullptr);
    }
    ansichten = webkitAnsichten(anzeige->anwendung);
    Protokoll::leeren();
    protokollAnfang_ = ganzLesen(Protokoll::datei()).value_or("").size();
  }

  void TearDown() override {
    umgebung.reset();
    host.reset();
  }

  // Starts the host program on its own display.
  void hostStarten(FernerHost::Optionen optionen = {}) {
    host = std::make_unique<FernerHost>(std::move(optionen));
    ASSERT_TRUE(host->laeuft());
  }

  // Connects to the host through the real connect flow; the window, or nothing when the connect failed.
  std::shared_ptr<Sitzungsfenster> verbinden(std::function<void(Sitzungsfenster&)> nachZeigen = nullptr) {
    auto v = umgebung->oeffnen(ansichten, *daten, *host, std::move(nachZeigen));
    EXPECT_TRUE(v.antwort.is_object() && v.antwort.value("ok", false)) << v.antwort << host->protokoll();
    geschlossen = v.geschlossen;
    return v.fenster;
  }

  // Whether the page shows the host's whole picture within the minute a first picture may take.
  bool bildDa(Sitzungsfenster& f) {
    return zeigt(f, "document.getElementById('bild').naturalWidth", std::to_string(host->optionen().breite),
                 std::chrono::seconds(60));
  }

  // This process's log since the test began.
  std::string protokoll() {
    Protokoll::leeren();
    const auto alles = ganzLesen(Protokoll::datei()).value_or("");
    return alles.size() > protokollAnfang_ ? alles.substr(protokollAnfang_) : std::string();
  }

  // Waits until the host's log holds `zeile`.
  bool hostSchreibt(const std::string& zeile, std::chrono::milliseconds grenze = std::chrono::seconds(30)) {
    return laufenBis([&] { return host->protokoll().find(zeile) != std::string::npos; }, grenze);
  }

  std::optional<Betrachterumgebung> umgebung;
  std::optional<Daten> daten;
  std::shared_ptr<WebAnsichten> ansichten;
  std::unique_ptr<FernerHost> host;
  // How often the window of the last `verbinden` ended.
  std::shared_ptr<int> geschlossen;

 private:
  std::size_t protokollAnfang_ = 0;
};

}  // namespace vyn::test
