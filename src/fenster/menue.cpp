#include "fenster/menue.h"

#include "basis/kennung.h"
#include "basis/programm.h"
#include "basis/sprache.h"
#include "vyn/bau.h"

namespace vyn {

namespace {

using Art = MenuePunkt::Art;

MenuePunkt punkt(std::string_view de, std::string_view en, std::string aktion, std::string taste = {}) {
  return {Art::aktion, Sprache::text(de, en), std::move(aktion), std::move(taste)};
}

MenuePunkt text(std::string titel) { return {Art::text, std::move(titel), {}, {}}; }

const MenuePunkt trenner{Art::trenner, {}, {}, {}};

}  // namespace

std::string Menue::webseite() { return "https://" + std::string(bau::webHost); }

std::vector<Untermenue> Menue::hauptmenue() {
  return {
      {Programm::name,
       {
           punkt("Über VYN Remote", "About VYN Remote", "ueber"),
           punkt("Nach Updates suchen …", "Check for updates …", "updateSuchen"),
           trenner,
           punkt("Einstellungen …", "Settings …", "einstellungen", "<Control>comma"),
           trenner,
           punkt("VYN Remote beenden", "Quit VYN Remote", "beenden", "<Control>q"),
       }},
      {Sprache::text("Bearbeiten", "Edit"),
       {
           punkt("Widerrufen", "Undo", "widerrufen", "<Control>z"),
           punkt("Wiederholen", "Redo", "wiederholen", "<Shift><Control>z"),
           trenner,
           punkt("Ausschneiden", "Cut", "ausschneiden", "<Control>x"),
           punkt("Kopieren", "Copy", "kopieren", "<Control>c"),
           punkt("Einsetzen", "Paste", "einsetzen", "<Control>v"),
           punkt("Alles auswählen", "Select All", "allesAuswaehlen", "<Control>a"),
       }},
      {Sprache::text("Fenster", "Window"),
       {
           punkt("Hauptfenster", "Main window", "hauptZeigen", "<Control>1"),
           punkt("Hilfe bekommen (Infofenster)", "Get help (info window)", "infoZeigen", "<Control>2"),
           trenner,
           punkt("Minimieren", "Minimize", "minimieren", "<Control>m"),
           punkt("Maximieren", "Maximize", "zoomen"),
           punkt("Vollbild", "Full Screen", "vollbild", "F11"),
       }},
      {Sprache::text("Hilfe", "Help"),
       {
           punkt("VYN Remote Hilfe", "VYN Remote Help", "hilfeZeigen", "<Control>question"),
           {Art::aktion, webseite(), "webseite", {}},
       }},
  };
}

std::vector<MenuePunkt> Menue::statusmenue(const Statuslage& lage) {
  std::vector<MenuePunkt> punkte;
  punkte.push_back(text(!lage.onlineText.empty()
                            ? lage.onlineText
                            : Sprache::text("Geräte online: wird geprüft …", "Devices online: checking …")));
  punkte.push_back(text(Sprache::text("VYN-ID ", "VYN ID ") + Kennung::formatiert(lage.id) + "  \u00b7  " +
                        Sprache::text("Passwort ", "Password ") + lage.passwort));
  if (lage.sitzungName) {
    punkte.push_back(trenner);
    punkte.push_back(text(Sprache::text("Verbunden mit ", "Connected to ") + *lage.sitzungName));
    punkte.push_back(punkt("Trennen", "Disconnect", "trennen"));
  }
  punkte.push_back(trenner);
  punkte.push_back(punkt("Öffnen", "Open", "hauptZeigen"));
  punkte.push_back(punkt("Hilfe bekommen", "Get help", "infoZeigen"));
  punkte.push_back(punkt("Nach Updates suchen", "Check for updates", "updateSuchen"));
  punkte.push_back(trenner);
  punkte.push_back(punkt("Beenden", "Quit", "beenden"));
  return punkte;
}

}  // namespace vyn
