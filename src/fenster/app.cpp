#include "fenster/app.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "ansichten/hinweis.h"
#include "basis/ausweis.h"
#include "basis/kennung.h"
#include "basis/programm.h"
#include "basis/protokoll.h"
#include "basis/sprache.h"
#include "dienst/dienst.h"
#include "fenster/hauptfenster.h"
#include "fenster/helferverbindung.h"
#include "fenster/infofenster.h"
#include "fenster/menue.h"
#include "fenster/sicherung.h"
#include "fenster/statussymbol.h"
#include "plattform/arbeitsplatz.h"
#include "plattform/autostart.h"
#include "plattform/hauptschleife.h"
#include "plattform/hinweisflaeche.h"
#include "plattform/linux/hinweisflaeche_gtk.h"
#include "plattform/linux/web_ansicht_webkit.h"
#include "plattform/neustart.h"
#include "plattform/ressourcen.h"
#include "updates/cloud_modul.h"
#include "updates/updates.h"
#include "vyn/bau.h"

namespace vyn {

namespace {

App* laufend = nullptr;

const std::string kennung(bau::anwendungsId);

void terminalZeigen(const Dienst& dienst) {
  // The password comes from the keychain a moment after the start. In the program's language, which
  // follows the terminal's unless the settings name one.
  if (dienst.passwort().empty()) return;
  std::printf("%s: ID %s, %s %s\n", Programm::name, Kennung::formatiert(dienst.id()).c_str(),
              Sprache::text("Passwort", "password").c_str(), dienst.passwort().c_str());
  std::fflush(stdout);
}

// A menu's items in GIO's form: each run between separators is one section.
GMenu* untermenue(const std::vector<MenuePunkt>& punkte) {
  GMenu* menue = g_menu_new();
  GMenu* abschnitt = g_menu_new();
  const auto abschliessen = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(abschnitt)) > 0) g_menu_append_section(menue, nullptr, G_MENU_MODEL(abschnitt));
    g_object_unref(abschnitt);
    abschnitt = g_menu_new();
  };
  for (const auto& p : punkte) {
    if (p.art == MenuePunkt::Art::trenner) {
      abschliessen();
      continue;
    }
    const std::string aktion = "app." + p.aktion;
    GMenuItem* eintrag = g_menu_item_new(p.titel.c_str(), p.aktion.empty() ? nullptr : aktion.c_str());
    if (!p.taste.empty()) g_menu_item_set_attribute(eintrag, "accel", "s", p.taste.c_str());
    g_menu_append_item(abschnitt, eintrag);
    g_object_unref(eintrag);
  }
  abschliessen();
  g_object_unref(abschnitt);
  return menue;
}

struct Menuebefehl {
  const char* name;
  void (*ausfuehren)(App& app);
};

}  // namespace

App* App::gemeinsam() { return laufend; }

#if GLIB_CHECK_VERSION(2, 74, 0)
constexpr auto anwendungsArt = G_APPLICATION_DEFAULT_FLAGS;
#else
constexpr auto anwendungsArt = G_APPLICATION_FLAGS_NONE;
#endif

App::App(bool imTerminal) : anwendung_(gtk_application_new(kennung.c_str(), anwendungsArt)), imTerminal_(imTerminal) {
  // The first activation starts everything; a later one is a second start of the program, which the
  // session bus hands to this copy.
  g_signal_connect(anwendung_, "activate", G_CALLBACK(+[](GtkApplication*, gpointer d) {
                     auto* app = static_cast<App*>(d);
                     if (app->haupt) {
                       app->haupt->nachVorn();
                     } else {
                       app->starten();
                     }
                   }),
                   this);
}

App::~App() {
  if (laufend == this) laufend = nullptr;
  g_object_unref(anwendung_);
}

int App::ausfuehren(const char* programm) {
  // The program's own arguments are not the application's business.
  char* nurName[] = {const_cast<char*>(programm), nullptr};
  return g_application_run(G_APPLICATION(anwendung_), 1, nurName);
}

void App::starten() {
  assert(Hauptschleife::gemeinsam().istHauptthread());
  laufend = this;
  Hinweisflaeche::einsetzen(gtkHinweisflaeche());
  // Quitting is plain termination: nothing is torn down, the log is only written out first.
  Neustart::einsetzen(prozessNeustart([] {
    Protokoll::leeren();
    std::_Exit(0);
  }));
  Ausweispruefung::einsetzen(cloudAusweispruefung());
  Autostart::einsetzen(xdgAutostart(eigenesProgramm(), kennung));
  // Closing windows never quits: the application holds itself for the life of the process.
  g_application_hold(G_APPLICATION(anwendung_));

  daten = std::make_unique<Daten>();
  Sprache::setzen(daten->text("sprache", Sprache::system()));
  aktionenAnlegen();
  menueBauen();
  auto& dienst = Dienst::gemeinsam();
  auto ansichten = webkitAnsichten(anwendung_);
  haupt = Hauptfenster::erstellen(ansichten, {*daten, dienst, Updates::gemeinsam(), CloudModul::gemeinsam()});
  Helferverbindung::einrichten(*haupt, ansichten, *daten, dienst);
  hakenSetzen();
  if (imTerminal_) {
    // ID and password, never the log; each change is shown again.
    terminalZeigen(dienst);
    for (auto* wert : {&dienst.id, &dienst.passwort}) {
      auto erster = std::make_shared<bool>(true);
      abos_.push_back(wert->abonnieren([&dienst, erster](const std::string&) {
        if (std::exchange(*erster, false)) return;
        // Subscribers hear of a value before it is stored: print once it is.
        Hauptschleife::gemeinsam().posten([&dienst] { terminalZeigen(dienst); });
      }));
    }
  }
  abos_.push_back(Hinweis::zeigenFuer(dienst));
  haupt->starten();

  symbol = std::make_unique<Statussymbol>(kennung, kennung, Ressourcen::symbolOrdner(kennung), G_ACTION_GROUP(anwendung_));
  // No StatusNotifier host says that the menu is about to open, so every change rebuilds it at once.
  abos_.push_back(dienst.id.abonnieren([this](const std::string&) { symbolMenueBald(); }));
  abos_.push_back(dienst.passwort.abonnieren([this](const std::string&) { symbolMenueBald(); }));
  abos_.push_back(dienst.sitzungName.abonnieren([this](const std::optional<std::string>&) { symbolMenueBald(); }));
  symbolMenue();
  Updates::gemeinsam().starten();
}

// The app lives until the process ends (the entry keeps it in a static), so the hooks hold it plainly.
void App::hakenSetzen() {
  auto& dienst = Dienst::gemeinsam();
  dienst.sitzungBegonnen = [this] { infofensterZeigen(); };
  dienst.hilfeFensterVorholen = [this] {
    if (!infofenster || !infofenster->sichtbar()) return false;
    infofenster->zeigen();
    return true;
  };
  dienst.hilfefenster = [this](SitzungsBesitzer::Hilfefenster befehl) {
    if (befehl != SitzungsBesitzer::Hilfefenster::minimieren) {
      infofensterZeigen();
    } else if (infofenster) {
      infofenster->befehl(befehl);
    }
  };
  haupt->onlineGeaendert = [this] { symbolMenue(); };
  haupt->infofensterZeigen = [this] { infofensterZeigen(); };
  haupt->menueBauen = [this] { menueBauen(); };
  sicherung_ = std::make_unique<Sicherung>(*daten);
  haupt->sicherungExport = [this](Hauptfenster::Antworten antwort) {
    sicherung_->exportFragen(haupt->fenster().einheimisch(), std::move(antwort));
  };
  haupt->sicherungImport = [this](Hauptfenster::Antworten antwort) {
    sicherung_->importFragen(haupt->fenster().einheimisch(), std::move(antwort));
  };
}

void App::aktionenAnlegen() {
  static constexpr Menuebefehl aktionen[] = {
      {"ueber", [](App& a) { a.seiteZeigen("seite='info';zeigen()"); }},
      {"einstellungen", [](App& a) { a.seiteZeigen("seite='einstellungen';zeigen()"); }},
      {"hilfeZeigen", [](App& a) { a.seiteZeigen("seite='hilfe';zeigen()"); }},
      {"updateSuchen", [](App& a) { a.seiteZeigen("updatePruefen()"); }},
      {"hauptZeigen", [](App& a) { a.haupt->nachVorn(); }},
      {"infoZeigen", [](App& a) { a.infofensterZeigen(); }},
      {"webseite", [](App&) { Arbeitsplatz::gemeinsam().adresseOeffnen(Menue::webseite()); }},
      {"trennen", [](App&) { Dienst::gemeinsam().trennen(); }},
      // Plain termination: a running session is not ended with its message; the helper sees it drop.
      {"beenden", [](App&) { Neustart::gemeinsam().beenden(); }},
      {"minimieren",
       [](App& a) {
         if (auto* f = a.aktivesFenster()) gtk_window_iconify(f);
       }},
      {"zoomen",
       [](App& a) {
         auto* f = a.aktivesFenster();
         if (f && gtk_window_is_maximized(f)) {
           gtk_window_unmaximize(f);
         } else if (f) {
           gtk_window_maximize(f);
         }
       }},
      {"vollbild",
       [](App& a) {
         auto* f = a.aktivesFenster();
         GdkWindow* g = f ? gtk_widget_get_window(GTK_WIDGET(f)) : nullptr;
         if (g && (gdk_window_get_state(g) & GDK_WINDOW_STATE_FULLSCREEN)) {
           gtk_window_unfullscreen(f);
         } else if (g) {
           gtk_window_fullscreen(f);
         }
       }},
      {"widerrufen", [](App& a) { a.fokusBearbeiten(Bearbeitung::widerrufen); }},
      {"wiederholen", [](App& a) { a.fokusBearbeiten(Bearbeitung::wiederholen); }},
      {"ausschneiden", [](App& a) { a.fokusBearbeiten(Bearbeitung::ausschneiden); }},
      {"kopieren", [](App& a) { a.fokusBearbeiten(Bearbeitung::kopieren); }},
      {"einsetzen", [](App& a) { a.fokusBearbeiten(Bearbeitung::einsetzen); }},
      {"allesAuswaehlen", [](App& a) { a.fokusBearbeiten(Bearbeitung::allesAuswaehlen); }},
  };
  for (const auto& a : aktionen) {
    GSimpleAction* aktion = g_simple_action_new(a.name, nullptr);
    g_signal_connect(aktion, "activate", G_CALLBACK(+[](GSimpleAction* s, GVariant*, gpointer d) {
                       const std::string name = g_action_get_name(G_ACTION(s));
                       for (const auto& eintrag : aktionen) {
                         if (name == eintrag.name) eintrag.ausfuehren(*static_cast<App*>(d));
                       }
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(anwendung_), G_ACTION(aktion));
    g_object_unref(aktion);
  }
}

void App::menueBauen() {
  assert(Hauptschleife::gemeinsam().istHauptthread());
  GMenu* leiste = g_menu_new();
  for (const auto& u : Menue::hauptmenue()) {
    GMenu* menue = untermenue(u.punkte);
    g_menu_append_submenu(leiste, u.titel.c_str(), G_MENU_MODEL(menue));
    g_object_unref(menue);
    for (const auto& p : u.punkte) {
      if (p.aktion.empty()) continue;
      const char* tasten[] = {p.taste.empty() ? nullptr : p.taste.c_str(), nullptr};
      gtk_application_set_accels_for_action(anwendung_, ("app." + p.aktion).c_str(), tasten);
    }
  }
  gtk_application_set_menubar(anwendung_, G_MENU_MODEL(leiste));
  g_object_unref(leiste);
  symbolMenue();
}

void App::symbolMenue() {
  if (!symbol || !haupt) return;
  auto& dienst = Dienst::gemeinsam();
  symbol->menueSetzen(Menue::statusmenue({haupt->onlineText(), dienst.id(), dienst.passwort(), dienst.sitzungName()}));
}

void App::symbolMenueBald() {
  // Subscribers hear a change before it is stored: the rebuild runs on the loop, after it.
  if (std::exchange(neuBauenGeplant_, true)) return;
  Hauptschleife::gemeinsam().posten([this] {
    neuBauenGeplant_ = false;
    symbolMenue();
  });
}

void App::infofensterZeigen() {
  assert(Hauptschleife::gemeinsam().istHauptthread());
  if (!infofenster) infofenster = std::make_unique<Infofenster>(Dienst::gemeinsam(), Updates::gemeinsam(), anwendung_);
  infofenster->zeigen();
}

void App::seiteZeigen(const char* skript) {
  haupt->nachVorn();
  haupt->web().skriptAusfuehren(skript);
}

void App::fokusBearbeiten(Bearbeitung was) {
  if (auto* f = aktivesFenster()) bearbeiten(gtk_window_get_focus(f), was);
}

GtkWindow* App::aktivesFenster() const { return gtk_application_get_active_window(anwendung_); }

}  // namespace vyn
