// The help window over a real session: the real host service in this process with its session on a
// private Xvfb display, the real relay program on loopback, a helper of this program that logs in
// through it with the fixed password, and the gtkmm window whose widgets the test works. The maker's
// web server is an HTTPS server on loopback; one test CA signs its certificate and the relay's.
//
// Threads: everything runs on the test's main thread, which runs the GLib main loop while it waits;
// the helper's threads are its own.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros would clash with its names.
#include <gtk/gtk.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ansichten/bytezahl.h"
#include "ansichten/design_stil.h"
#include "ansichten/hilfeansicht.h"
#include "archiv_bau.h"
#include "basis/json.h"
#include "basis/netz.h"
#include "dienst/dienst.h"
#include "ende_zu_ende.h"
#include "gtk_suche.h"
#include "helfer/helfer_relais.h"
#include "https_testserver.h"
#include "plattform/linux/ansichtsfenster_gtk.h"
#include "plattform/linux/linux_dienste.h"
#include "plattform/pfade.h"
#include "plattform/test/test_neustart.h"
#include "plattform/vorgaben.h"
#include "plattform/webzugang.h"
#include "test_betrachter.h"
#include "testordner.h"
#include "update_umgebung.h"
#include "updates/herstellerschluessel.h"
#include "updates/ruhende_updates.h"
#include "updates/updates.h"
#include "updates/vyn_server.h"
#include "vyn/bau.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using test::knopfMit;
using test::labelMit;
using test::laufenBis;
using test::TestBetrachter;
namespace fs = std::filesystem;

constexpr auto grenze = test::EndeZuEnde::grenze;
const std::string festesPasswort = "Unbeaufsichtigt-7";

Bytes nutzlast(const json& j) {
  const auto text = Json::text(j);
  return Bytes(text.begin(), text.end());
}

GtkScrolledWindow* verlaufIn(GtkWindow* w) {
  for (auto* k : test::alleWidgets(w)) {
    if (GTK_IS_SCROLLED_WINDOW(k)) return GTK_SCROLLED_WINDOW(k);
  }
  return nullptr;
}

bool amEnde(GtkAdjustment* a) {
  return gtk_adjustment_get_upper(a) > gtk_adjustment_get_page_size(a) &&
         gtk_adjustment_get_value(a) >= gtk_adjustment_get_upper(a) - gtk_adjustment_get_page_size(a) - 0.5;
}

// The files in a folder, by name; none when it is missing.
std::vector<std::string> dateienIn(const fs::path& ordner) {
  std::vector<std::string> namen;
  std::error_code fehler;
  for (const auto& e : fs::directory_iterator(ordner, fehler)) namen.push_back(e.path().filename().string());
  std::sort(namen.begin(), namen.end());
  return namen;
}

class HilfefensterSitzung : public testing::Test {
 protected:
  static inline test::EndeZuEnde umgebung;
  static inline std::unique_ptr<test::TestCA> ca;
  static inline std::unique_ptr<test::Herstellerserver> hersteller;
  static inline std::unique_ptr<test::Schluesselpaar> paar;

  static void SetUpTestSuite() {
    ::setenv("GTK_THEME", "Adwaita", 1);
    ca = std::make_unique<test::TestCA>("VYN Hilfefenster-Test-CA");
    const auto relais = ca->dateienAusstellen({"localhost", "127.0.0.1"}, test::wurzel(), "relais");
    ASSERT_TRUE(umgebung.starten(1280, 1024, relais, VYN_RELAIS_PROGRAMM));
    gtkmmEinrichten();
    DesignStil::einrichten();
    hersteller = std::make_unique<test::Herstellerserver>(*ca);
    Webzugang::einsetzen(curlWebzugang(hersteller->server().verbindenZu()));
    paar = std::make_unique<test::Schluesselpaar>();
    VYNServer::schluesselFuerTest(Herstellerschluessel::lesen(paar->pem()));
    // Both permissions are there on X11: the tour would open over the window by itself.
    Vorgaben::gemeinsam().setzen(Hilfeansicht::tourGesehenSchluessel, true);
  }

  static void TearDownTestSuite() {
    VYNServer::schluesselFuerTest(nullptr);
    hersteller.reset();
    umgebung.beenden();
  }

  void SetUp() override {
    dienst = umgebung.dienst();
    dienst->festesPasswortSetzen(festesPasswort);
    test::EndeZuEnde::starten(*dienst);
    std::error_code fehler;
    fs::remove_all(empfangsordner(), fehler);
  }

  void TearDown() override {
    betrachter.reset();
    // The view reads the service it was made for: it goes first.
    ansicht.reset();
    test::EndeZuEnde::beenden(dienst);
  }

  // The help window over the service, shown and laid out.
  GtkWindow* zeigen(Updates& u) {
    ansicht = std::make_unique<Hilfeansicht>(*dienst, u, gtkAnsichtsfenster(Hauptansicht::titel()));
    ansicht->zeigen();
    GtkWindow* w = nullptr;
    EXPECT_TRUE(laufenBis([&] { return (w = test::fensterMitTitel(Hauptansicht::titel())) != nullptr; }));
    return w;
  }

  // Logs in through the relay; the helper's end of the session, once the session card is there.
  std::unique_ptr<TestBetrachter> anmelden() {
    auto e = test::neben([id = dienst->id(), adresse = umgebung.relaisAdresse()] {
      return Helfer::ueberServer(adresse, id, festesPasswort, "Hans", "111222333", "vyn");
    });
    EXPECT_EQ(e.fehler, std::nullopt);
    if (e.fehler || !e.v) return nullptr;
    auto b = std::make_unique<TestBetrachter>(e.v);
    // A few pictures a second, each acknowledged: the session runs as it does for a viewer.
    TestBetrachter::Einstellungen einstellungen;
    einstellungen.fps = 2;
    EXPECT_TRUE(b->einstellen(einstellungen));
    EXPECT_TRUE(laufenBis([&] { return dienst->sitzungName().has_value(); }, grenze));
    return b;
  }

  // A file of the helper's as the helper sends it: the header, then chunks of `bytes` each.
  bool dateiAnfangen(int nr, const std::string& name, std::int64_t groesse) {
    return betrachter->senden(NachrichtenArt::dateiKopf,
                              nutzlast({{"nr", nr}, {"name", name}, {"groesse", groesse}, {"art", nullptr}}));
  }
  bool stueckSenden(int nr, std::size_t bytes) {
    Bytes stueck(4 + bytes, 0x5a);
    Netz::le32Schreiben(stueck, static_cast<std::uint32_t>(nr));
    return betrachter->senden(NachrichtenArt::dateiStueck, std::move(stueck));
  }
  // A chat line of the helper's; once it is listed, everything the helper sent before it was handled.
  bool chatRunde(const std::string& text) {
    return betrachter->senden(NachrichtenArt::chatText, Bytes(text.begin(), text.end())) && laufenBis([&] {
             const auto chat = dienst->chat();
             return !chat.empty() && chat.back().vonHelfer && chat.back().text == text;
           }, grenze);
  }

  std::optional<Uebertragung> zeile(const std::string& id) const {
    for (const auto& u : dienst->uebertragungen()) {
      if (u.id == id) return u;
    }
    return std::nullopt;
  }

  static fs::path empfangsordner() { return Pfade::gemeinsam().downloads() / "VYN Remote"; }

  Updates ruhend{test::ruhendeUpdates()};
  // An updater of the test's own, when it needs one.
  std::optional<Updates> eigene;
  std::shared_ptr<Dienst> dienst;
  std::unique_ptr<Hilfeansicht> ansicht;
  std::unique_ptr<TestBetrachter> betrachter;
};

TEST_F(HilfefensterSitzung, CancellingAHalfSentFileInItsRowTellsTheHelperAndLeavesNoPartialFile) {
  auto* w = zeigen(ruhend);
  ASSERT_TRUE(w);
  betrachter = anmelden();
  ASSERT_TRUE(betrachter);

  // The helper sends 400 kB of a 1 MB file and then holds.
  constexpr int nr = 7;
  ASSERT_TRUE(dateiAnfangen(nr, "halb.bin", 1'000'000));
  ASSERT_TRUE(stueckSenden(nr, 200'000));
  ASSERT_TRUE(stueckSenden(nr, 200'000));
  fs::path ziel;
  ASSERT_TRUE(laufenBis([&] {
    const auto z = zeile("ein-7");
    std::error_code fehler;
    if (!z || !z->ziel || fs::file_size(*z->ziel, fehler) != 400'000) return false;
    ziel = *z->ziel;
    return knopfMit(w, "Abbrechen") != nullptr;
  }, grenze));
  EXPECT_EQ(dateienIn(empfangsordner()), std::vector<std::string>{"halb.bin"});

  gtk_button_clicked(GTK_BUTTON(knopfMit(w, "Abbrechen")));
  ASSERT_TRUE(laufenBis([&] { return !betrachter->nachrichten(NachrichtenArt::dateiStopp).empty(); }, grenze));
  const auto stopp = betrachter->nachrichten(NachrichtenArt::dateiStopp);
  ASSERT_EQ(stopp.size(), 1u);
  EXPECT_EQ(Json::objekt(alsText(stopp[0].inhalt)), json({{"nr", nr}}));
  EXPECT_FALSE(fs::exists(ziel));
  EXPECT_TRUE(laufenBis([&] { return labelMit(w, "Abgebrochen") != nullptr; }, grenze));
  EXPECT_FALSE(knopfMit(w, "Abbrechen"));

  // A chunk that was already under way when the helper heard of the cancel makes no file again, and
  // the session goes on.
  ASSERT_TRUE(stueckSenden(nr, 1000));
  ASSERT_TRUE(chatRunde("danach"));
  EXPECT_TRUE(dateienIn(empfangsordner()).empty());
  EXPECT_EQ(zeile("ein-7")->zustand, "abgebrochen");
  EXPECT_TRUE(dienst->sitzung());

  ASSERT_TRUE(betrachter->ende());
  EXPECT_TRUE(betrachter->warteAufEnde(grenze));
}

// Each message leaves the field empty, by Return and by "Senden" alike: the next one is new text and
// never repeats the last.
TEST_F(HilfefensterSitzung, TheChatFieldIsEmptyAfterEverySendSoTheNextMessageIsNew) {
  auto* w = zeigen(ruhend);
  ASSERT_TRUE(w);
  betrachter = anmelden();
  ASSERT_TRUE(betrachter);
  GtkEntry* feld = nullptr;
  ASSERT_TRUE(laufenBis([&] {
    for (auto* k : test::alleWidgets(w)) {
      if (GTK_IS_ENTRY(k)) feld = GTK_ENTRY(k);
    }
    return feld != nullptr;
  }, grenze));
  // The main loop turns meanwhile: the field hands its text over on it.
  const auto kommtAn = [&](const std::string& text) {
    return laufenBis([&] {
      return betrachter->warteAufNachricht(NachrichtenArt::chatText, [&](const Verbindung::Nachricht& n) {
        return std::string(n.inhalt.begin(), n.inhalt.end()) == text;
      }, std::chrono::milliseconds(0));
    }, grenze);
  };
  const std::pair<const char*, bool> faelle[] = {{"Hallo", true}, {"Zweite", false}, {"Dritte", true}};
  for (const auto& [text, mitEingabe] : faelle) {
    SCOPED_TRACE(text);
    gtk_entry_set_text(feld, text);
    if (mitEingabe) {
      gtk_widget_activate(GTK_WIDGET(feld));
    } else {
      auto* senden = test::knopfMit(w, "Senden");
      ASSERT_TRUE(senden);
      gtk_button_clicked(GTK_BUTTON(senden));
    }
    EXPECT_TRUE(kommtAn(text));
    EXPECT_TRUE(laufenBis([&] { return std::string(gtk_entry_get_text(feld)).empty(); }, grenze))
        << gtk_entry_get_text(feld);
  }
}

TEST_F(HilfefensterSitzung, ARealTransfersProgressLeavesAChatScrolledUpWhereItWas) {
  auto* w = zeigen(ruhend);
  ASSERT_TRUE(w);
  betrachter = anmelden();
  ASSERT_TRUE(betrachter);
  for (int i = 0; i < 29; ++i) {
    const auto text = "Zeile " + std::to_string(i);
    ASSERT_TRUE(betrachter->senden(NachrichtenArt::chatText, Bytes(text.begin(), text.end())));
  }
  ASSERT_TRUE(chatRunde("Zeile 29"));
  auto* verlauf = verlaufIn(w);
  ASSERT_TRUE(verlauf);
  auto* a = gtk_scrolled_window_get_vadjustment(verlauf);
  ASSERT_TRUE(laufenBis([&] { return amEnde(a); }, grenze));

  // The user scrolls up into the middle: neither the end nor the top, where a rebuilt list would land.
  const double mitte = std::floor((gtk_adjustment_get_upper(a) - gtk_adjustment_get_page_size(a)) / 2);
  ASSERT_GT(mitte, 50);
  gtk_adjustment_set_value(a, mitte);
  laufenBis([] { return false; }, 100ms);
  ASSERT_EQ(gtk_adjustment_get_value(a), mitte);

  // The helper sends a file in four pieces with pauses longer than the host's reporting interval, so
  // each piece reaches the row; the row comes, moves and ends while the chat stays where it is.
  constexpr int nr = 3;
  constexpr std::int64_t gesamt = 400'000;
  ASSERT_TRUE(dateiAnfangen(nr, "verlauf.bin", gesamt));
  // The interval counts from the row's start on the host.
  ASSERT_TRUE(laufenBis([&] { return zeile("ein-3").has_value(); }, grenze));
  std::set<std::string> gesehen;
  for (std::int64_t gesendet = 100'000; gesendet <= gesamt; gesendet += 100'000) {
    laufenBis([] { return false; }, 300ms);
    ASSERT_TRUE(stueckSenden(nr, 100'000));
    const auto stand = Bytezahl::text(gesendet) + " / " + Bytezahl::text(gesamt);
    ASSERT_TRUE(laufenBis([&] { return labelMit(w, stand) != nullptr; }, grenze)) << stand;
    gesehen.insert(stand);
    EXPECT_EQ(gtk_adjustment_get_value(a), mitte) << stand;
  }
  EXPECT_EQ(gesehen.size(), 4u);
  ASSERT_TRUE(betrachter->senden(NachrichtenArt::dateiSchluss, nutzlast({{"nr", nr}})));
  ASSERT_TRUE(laufenBis([&] { return labelMit(w, "Empfangen · " + Bytezahl::text(gesamt)) != nullptr; }, grenze));
  laufenBis([] { return false; }, 100ms);
  EXPECT_EQ(gtk_adjustment_get_value(a), mitte);

  // A new line of the helper's comes into view at the bottom, on the left.
  ASSERT_TRUE(chatRunde("Noch eine"));
  EXPECT_TRUE(laufenBis([&] { return amEnde(a); }, grenze));
  const auto blasen = test::mitKlasse(w, "vyn-blase");
  ASSERT_EQ(blasen.size(), 31u);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(blasen.back())), "Noch eine");
  EXPECT_TRUE(gtk_style_context_has_class(gtk_widget_get_style_context(blasen.back()), "helfer"));

  ASSERT_TRUE(betrachter->ende());
  EXPECT_TRUE(betrachter->warteAufEnde(grenze));
}

// A real install tree in a temporary folder, version 1.4, and the archive of version 2.0 that the
// maker's server offers for it.
class Programmbaum final {
 public:
  explicit Programmbaum(const std::string& name) : eltern_(test::wurzel() / ("Programme " + name)) {
    fs::create_directories(wurzel_ / "bin");
    fs::create_directories(wurzel_ / "share" / "vyn-remote");
    std::ofstream(wurzel_ / "bin" / "vyn-remote") << "#!/bin/sh\necho alt\n";
    fs::permissions(wurzel_ / "bin" / "vyn-remote", fs::perms::owner_all);
    std::ofstream(wurzel_ / "share" / "vyn-remote" / "programm.json") << manifest("1.4");
  }
  ~Programmbaum() {
    std::error_code fehler;
    fs::remove_all(eltern_, fehler);
  }

  // The updater's settings for this tree; `beimTausch` runs on the install's worker just before the
  // trees change places.
  Updates::Einstellungen einstellungen(std::function<void()> beimTausch) const {
    Updates::Einstellungen e;
    e.version = "1.4";
    e.programm = programm();
    e.ladeOrdner = eltern_ / "laden";
    e.hoechstgroesse = 1 << 20;
    e.pause = 0ms;
    e.papierkorb = false;
    e.tauschen = [beimTausch](const fs::path& a, const fs::path& b, std::error_code& fehler) {
      beimTausch();
      return Updates::tauschen(a, b, fehler);
    };
    return e;
  }

  // Offers version 2.0 as a tar of a new install tree, its signed record naming `pruefsumme` (the
  // archive's own when empty).
  void anbieten(test::Herstellerserver& hersteller, const test::Schluesselpaar& paar,
                const std::string& pruefsumme = "") const {
    auto neu = test::datei("vyn-remote-2.0/bin/vyn-remote", "#!/bin/sh\necho neu\n");
    neu.modus = 0755;
    const auto datei = eltern_ / "bau.tar";
    ASSERT_TRUE(test::archivBauen(datei,
                                  {test::ordner("vyn-remote-2.0/"), test::ordner("vyn-remote-2.0/bin/"), neu,
                                   test::datei("vyn-remote-2.0/share/vyn-remote/programm.json", manifest("2.0"))},
                                  false));
    const auto archiv = test::dateiLesen(datei);
    hersteller.antwortSetzen(test::Herstellerserver::antwortMit(
        paar,
        {{"sha256", pruefsumme.empty() ? test::sha256Text(archiv) : pruefsumme},
         {"downloadUrl", "https://" + VYNServer::webHost() + "/download"},
         {"version", "2.0"}},
        "2.0"));
    hersteller.dateiSetzen("/download", test::HttpAntwort::text(200, archiv));
  }

  fs::path programm() const { return wurzel_ / "bin" / "vyn-remote"; }

 private:
  static std::string manifest(const std::string& version) {
    return nlohmann::json{{"kennung", std::string(bau::anwendungsId)}, {"version", version}}.dump();
  }

  fs::path eltern_;
  fs::path wurzel_ = eltern_ / "vyn-remote";
};

// Presses "Jetzt aktualisieren" and waits until the install it started has returned to the view: the
// button is held from the press until then.
void aktualisieren(GtkWindow* w) {
  auto* knopf = knopfMit(w, "Jetzt aktualisieren");
  ASSERT_TRUE(knopf);
  ASSERT_TRUE(gtk_widget_get_sensitive(knopf));
  gtk_button_clicked(GTK_BUTTON(knopf));
  ASSERT_TRUE(laufenBis([&] { return !gtk_widget_get_sensitive(knopfMit(w, "Jetzt aktualisieren")); }, grenze));
  ASSERT_TRUE(laufenBis([&] { return gtk_widget_get_sensitive(knopfMit(w, "Jetzt aktualisieren")); }, grenze));
}

// "Jetzt aktualisieren" below its button: the updater downloads from the maker's server and verifies,
// ends the running session, and swaps the install tree; the relaunch is recorded, not run.
TEST_F(HilfefensterSitzung, UpdateNowEndsTheSessionOnlyAfterAVerifiedDownloadThenInstalls) {
  const Programmbaum baum("Aktualisieren");
  auto neustart = std::make_shared<TestNeustart>();
  test::Ersetzt<Neustart> neustartDa(neustart);
  // What the host side looks like at the moment the trees change places (on the install's worker).
  std::atomic<bool> getauscht{false};
  std::atomic<bool> verbindungOffenBeimTausch{false};
  auto& updates = eigene.emplace(baum.einstellungen([&] {
    const auto laufend = dienst->sitzung();
    verbindungOffenBeimTausch = laufend && laufend->verbindung().kanal().offen();
    getauscht = true;
  }));
  auto* w = zeigen(updates);
  ASSERT_TRUE(w);
  betrachter = anmelden();
  ASSERT_TRUE(betrachter);

  // An archive whose checksum is not the signed one: the card shows why, the session goes on, and
  // nothing is installed.
  baum.anbieten(*hersteller, *paar, test::sha256Text("etwas anderes"));
  ASSERT_TRUE(test::neben([&] { return updates.pruefen(); }));
  ASSERT_TRUE(laufenBis([&] { return labelMit(w, "Neue Version 2.0") != nullptr; }, grenze));
  aktualisieren(w);
  const std::string falsch =
      "Die geladene Datei stimmt nicht mit der beglaubigten Prüfsumme überein und wurde gelöscht.";
  EXPECT_TRUE(laufenBis([&] { return labelMit(w, falsch) != nullptr; }, grenze));
  EXPECT_TRUE(dienst->sitzung());
  EXPECT_TRUE(dienst->sitzungName());
  EXPECT_TRUE(betrachter->nachrichten(NachrichtenArt::sitzungEnde).empty());
  EXPECT_FALSE(getauscht);
  EXPECT_TRUE(neustart->schritte.empty());
  EXPECT_EQ(test::dateiLesen(baum.programm()), "#!/bin/sh\necho alt\n");

  // The signed archive: the press clears the error, the helper is told the session ends, its
  // connection is closed before the trees change places, and the install is reached.
  baum.anbieten(*hersteller, *paar);
  aktualisieren(w);
  EXPECT_FALSE(labelMit(w, falsch));
  ASSERT_TRUE(laufenBis([&] { return !betrachter->nachrichten(NachrichtenArt::sitzungEnde).empty(); }, grenze));
  EXPECT_TRUE(betrachter->nachrichten(NachrichtenArt::sitzungEnde)[0].inhalt.empty());
  EXPECT_TRUE(betrachter->warteAufEnde(grenze));
  EXPECT_TRUE(getauscht);
  EXPECT_FALSE(verbindungOffenBeimTausch);
  EXPECT_EQ(test::dateiLesen(baum.programm()), "#!/bin/sh\necho neu\n");
  EXPECT_EQ(neustart->gestartet, std::vector<fs::path>{baum.programm()});
  EXPECT_EQ(neustart->schritte, (std::vector<std::string>{"starten", "beenden"}));
  EXPECT_TRUE(laufenBis([&] { return !dienst->sitzungName() && !knopfMit(w, "Trennen"); }, grenze));
}

}  // namespace
}  // namespace vyn
