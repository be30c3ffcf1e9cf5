// The viewer page's input and message commands: pointer, keys and key combinations through the input
// queue, the texts the host gets (clipboard, app command, chat, help-window command), the chat
// panel's state and the screenshot of the host's picture. Every payload value the page sends is read
// with a default; nothing here reports a payload error.
#include <stdlib.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "basis/base64.h"
#include "basis/empfangsdatei.h"
#include "basis/sprache.h"
#include "basis/tastencodes.h"
#include "basis/verbindung.h"
#include "fenster/betrachter_nutzlast.h"
#include "fenster/sitzungsfenster.h"
#include "plattform/datei.h"
#include "plattform/rueckfrage.h"
#include "plattform/hauptthread.h"

namespace vyn {

namespace fs = std::filesystem;

namespace {

// Windows-key, Shift, Control and Alt codes as the combinations use them.
constexpr int win = 91;
constexpr int umschalt = 160;
constexpr int strg = 162;
constexpr int alt = 164;

struct Kombi {
  std::string_view name;
  std::array<int, 3> tasten;
  std::size_t anzahl;
};

// A host that is a Mac reads the Control codes as Command, the Windows-key codes as Control and the
// Alt codes as Option; the "mac-" rows are written for that reading.
constexpr Kombi kombis[] = {
    {"cad", {win, 76}, 2},                         // Windows + L: the secure screen a helper can reach
    {"sperren", {win, 76}, 2},                     //
    {"win", {win}, 1},                             //
    {"alttab", {alt, 9}, 2},                       //
    {"taskmgr", {strg, umschalt, 27}, 3},          //
    {"desktop", {win, 68}, 2},                     //
    {"explorer", {win, 69}, 2},                    //
    {"ausfuehren", {win, 82}, 2},                  //
    {"einstellungen", {win, 73}, 2},               //
    {"winx", {win, 88}, 2},                        //
    {"snip", {win, umschalt, 83}, 3},              //
    {"druck", {44}, 1},                            //
    {"winv", {win, 86}, 2},                        //
    {"emoji", {win, 190}, 2},                      //
    {"altf4", {alt, 115}, 2},                      //
    {"mac-cmdtab", {strg, 9}, 2},                  // Command + Tab
    {"mac-spotlight", {strg, 32}, 2},              // Command + Space
    {"mac-mission", {win, 38}, 2},                 // Control + Up
    {"mac-apps", {win, 40}, 2},                    // Control + Down
    {"mac-schreibtisch", {strg, 122}, 2},          // Command + F11
    {"mac-finder", {strg, alt, 32}, 3},            // Command + Option + Space
    {"mac-beenden", {strg, 81}, 2},                // Command + Q
    {"mac-fenster", {strg, 87}, 2},                // Command + W
    {"mac-ausblenden", {strg, 72}, 2},             // Command + H
    {"mac-sofortbeenden", {strg, alt, 27}, 3},     // Command + Option + Escape
    {"mac-bildschirmfoto", {strg, umschalt, 52}, 3},  // Command + Shift + 4
    {"mac-ausschnitt", {strg, umschalt, 53}, 3},   // Command + Shift + 5
    {"mac-einstellungen", {strg, 188}, 2},         // Command + comma
    {"mac-sperren", {win, strg, 81}, 3},           // Control + Command + Q
};

// Nothing of a host's name may make the screenshot's name a path, hide a line break or end early.
std::string nameFuerDatei(const std::string& name) {
  std::string aus = name;
  for (char& c : aus) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == ':' || u < 0x20 || u == 0x7f) c = '_';
  }
  return aus;
}

json geschrieben(const fs::path& pfad) { return {{"pfad", pfad.string()}, {"name", pfad.filename().string()}}; }

const json schreibFehler = {{"fehler", "schreiben"}};

}  // namespace

std::span<const int> Sitzungsfenster::kombiTasten(std::string_view name) {
  for (const auto& k : kombis) {
    if (k.name == name) return {k.tasten.data(), k.anzahl};
  }
  return {};
}

int Sitzungsfenster::tasteUebersetzen(int vk, const std::string& typ, const std::optional<json>& cmdAlsStrg) {
  // A Mac host reads the codes as the page sends them (Control as Command), and so does a device
  // without a desktop's modifier keys.
  if (typ == "mac" || typ == "android" || typ == "tv") return vk;
  if (cmdAlsStrg && cmdAlsStrg->is_boolean() && !cmdAlsStrg->get<bool>()) return vk;
  // The Command keys, reported as Windows keys, act as Control on the other device.
  if (vk == 91) return 162;
  if (vk == 92) return 163;
  return vk;
}

std::string Sitzungsfenster::screenshotName(const std::string& rechner, Uhr::Wandzeit zeit) {
  const std::time_t t = std::chrono::system_clock::to_time_t(zeit);
  std::tm ortszeit{};
  localtime_r(&t, &ortszeit);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &ortszeit);
  return "Screenshot " + nameFuerDatei(rechner) + " " + text + ".png";
}

bool Sitzungsfenster::eingabeBefehl(const std::string& name, const json& p, const Antworten& antwort) {
  nurHauptthread();
  using Befehl = void (*)(Sitzungsfenster&, const json&, const Antworten&);
  static const std::unordered_map<std::string_view, Befehl> befehle = {
      {"maus",
       [](Sitzungsfenster& f, const json& p, const Antworten& a) {
         const auto m = BetrachterNutzlast::maus(p);
         f.eingabeSchicken(NachrichtenArt::mausEreignis, Eingabeschlange::maus(m.x, m.y, m.aktion, m.rad));
         a(nullptr);
       }},
      {"taste",
       [](Sitzungsfenster& f, const json& p, const Antworten& a) {
         // No key code stays 0, which `taste` drops.
         const auto t = BetrachterNutzlast::taste(p);
         f.taste(t.vk == 0 ? 0 : f.tasteUebersetzen(t.vk), t.runter);
         a(nullptr);
       }},
      {"zeigerFeld",
       [](Sitzungsfenster& f, const json& p, const Antworten& a) {
         const auto feld = BetrachterNutzlast::zeigerFeld(p);
         if (f.bildflaeche_) {
           const auto lage = [](const Zeigerfeld::Rechteck& r) { return Bildlage::Rechteck{r.x, r.y, r.b, r.h}; };
           std::optional<Bildlage> neu;
           if (feld) {
             neu = Bildlage{lage(feld->bild), lage(feld->flaeche), {}};
             for (const auto& l : feld->luecken) neu->luecken.push_back(lage(l));
           }
           f.bildflaeche_->lageSetzen(std::move(neu));
         }
         f.zeigerfeld_.setzen(feld);
         a(nullptr);
       }},
      {"kombi",
       [](Sitzungsfenster& f, const json& p, const Antworten& a) {
         f.kombi(BetrachterNutzlast::kombi(p));
         a(nullptr);
       }},
      {"chatOffen",
       [](Sitzungsfenster& f, const json& p, const Antworten& a) {
         f.einst_.setzen("chatOffen", BetrachterNutzlast::chatOffen(p));
         f.merken();
         a(nullptr);
       }},
      {"ausschnitt",
       [](Sitzungsfenster& f, const json& p, const Antworten& a) {
         const auto bild = BetrachterNutzlast::ausschnitt(p);
         f.ausschnitt(bild.aktion, bild.png, a);
       }},
  };
  if (const auto befehl = befehle.find(name); befehl != befehle.end()) {
    befehl->second(*this, p, antwort);
    return true;
  }
  if (const auto t = BetrachterNutzlast::text(name, p)) {
    // Queued here on the main thread, in the order of the commands: a clipboard text always reaches
    // the host before the paste keys that follow it, and chat lines keep their order.
    v_->senden(t->art, alsNutzlast(t->text));
    antwort(nullptr);
    return true;
  }
  return false;
}

void Sitzungsfenster::eingabeSchicken(NachrichtenArt art, Bytes inhalt) { eingabe_->schicken(art, std::move(inhalt)); }

int Sitzungsfenster::tasteUebersetzen(int vk) const { return tasteUebersetzen(vk, info_.typ, daten_.roh("cmdAlsStrg")); }

void Sitzungsfenster::taste(int vk, bool runter) {
  auto inhalt = Eingabeschlange::taste(vk, runter);
  if (!inhalt.empty()) eingabeSchicken(NachrichtenArt::tastenEreignis, std::move(inhalt));
}

void Sitzungsfenster::kombi(const std::string& name) {
  const auto tasten = kombiTasten(name);
  for (const int vk : tasten) taste(vk, true);
  for (auto vk = tasten.rbegin(); vk != tasten.rend(); ++vk) taste(*vk, false);
}

void Sitzungsfenster::zeiger(const ZeigerEreignis& e) {
  nurHauptthread();
  if (e.art == ZeigerEreignis::Art::runter) tastenziel_.zeigerDruck(zeigerfeld_.amBild(e.x, e.y));
  if (!einst_.steuern() && e.art != ZeigerEreignis::Art::hoch) return;
  for (auto& m : zeigerfeld_.ereignis(e)) eingabeSchicken(NachrichtenArt::mausEreignis, std::move(m));
}

bool Sitzungsfenster::taste(const TastenEreignis& e) {
  nurHauptthread();
  // The viewer's own shortcut, kept from the host wherever the focus is: the Print key keeps a
  // screenshot of the host's screen. The host's own screenshot stays in the combinations.
  if (e.name == ausschnittTaste) {
    if (e.runter) senden("ausschnittTaste");
    return true;
  }
  const auto urteil = tastenziel_.taste(e.name, e.runter, einst_.steuern());
  if (!urteil.anHost) return false;
  // A host of this program repeats a held key itself, as a local keyboard would; its repeats from here
  // would come twice.
  if (urteil.wiederholt && info_.typ == "mac") return true;
  if (e.belegung != tastenBelegung_) {
    tastenBelegung_ = e.belegung;
    tastenCodes_ = tastenBelegung_ ? Tastencodes::nachName(*tastenBelegung_) : std::unordered_map<std::string, int>{};
  }
  const auto code = tastenCodes_.find(e.name);
  if (code != tastenCodes_.end()) taste(tasteUebersetzen(code->second), e.runter);
  return true;
}

void Sitzungsfenster::allesLoslassen() {
  nurHauptthread();
  zeigerfeld_.vergessen();
  tastenziel_.vergessen();
  eingabe_->loslassen();
}

void Sitzungsfenster::fokusVerloren() { allesLoslassen(); }

void Sitzungsfenster::seiteVerloren() { allesLoslassen(); }

std::pair<int, int> Sitzungsfenster::hostAnzeige() const {
  const json& gewaehlt = einst_.werte().contains("monitor") ? einst_.werte()["monitor"] : json();
  const std::int64_t nr = gewaehlt.is_number_integer() ? gewaehlt.get<std::int64_t>() : 0;
  const json* monitor = nullptr;
  for (const auto& m : info_.monitore) {
    if (m.is_object() && m.contains("nr") && m["nr"].is_number_integer() && m["nr"].get<std::int64_t>() == nr) {
      monitor = &m;
      break;
    }
  }
  if (!monitor && nr >= 0 && static_cast<std::size_t>(nr) < info_.monitore.size()) monitor = &info_.monitore[nr];
  const auto mass = [&](const char* schluessel) {
    if (!monitor || !monitor->is_object() || !monitor->contains(schluessel)) return 0;
    const json& w = (*monitor)[schluessel];
    const std::int64_t v = w.is_number_integer() ? w.get<std::int64_t>() : 0;
    return v > 0 && v <= 16384 ? static_cast<int>(v) : 0;
  };
  const int breite = mass("breite");
  const int hoehe = mass("hoehe");
  if (breite == 0 || hoehe == 0) return {0, 0};
  return {breite, hoehe};
}

void Sitzungsfenster::ausschnitt(const std::string& aktion, const std::string& png, Antworten antwort) {
  nurHauptthread();
  // Without a picture of the page's own, the one the window shows, at the size of the host's display
  // (a quality that scales sends it smaller).
  std::optional<Bytes> bild;
  if (png.empty() && bildflaeche_) {
    const auto [breite, hoehe] = hostAnzeige();
    bild = Bytes(bildflaeche_->png(breite, hoehe));
  } else {
    bild = Base64::dekodieren(png);
  }
  if (!bild || bild->empty()) {
    antwort(json{{"fehler", "bild"}});
    return;
  }
  const auto name = screenshotName(info_.name, Uhr::gemeinsam().wandzeit());
  const fs::path ordner = Daten::screenshotOrdner();
  std::error_code fehler;
  if (aktion == "ablegen") {
    fs::create_directories(ordner, fehler);
    // Created, never replaced: a second shot within the same second becomes "… (2).png".
    auto datei = Empfangsdatei::anlegen(ordner, name, Empfangsdatei::hostRegeln());
    const bool ok = datei && datei->griff.schreiben(*bild) && datei->griff.schliessen();
    if (!ok && datei) fs::remove(datei->pfad, fehler);
    antwort(ok ? geschrieben(datei->pfad) : schreibFehler);
  } else if (aktion == "speichern") {
    fs::create_directories(ordner, fehler);
    Panel panel;
    panel.art = PanelArt::sichern;
    panel.titel = Sprache::text("Bildschirmfoto sichern", "Save screenshot");
    panel.knopf = Sprache::text("Sichern", "Save");
    panel.abbrechen = Sprache::text("Abbrechen", "Cancel");
    panel.eltern = fenster().einheimisch();
    panel.filter = {{"PNG", {"*.png"}}};
    panel.startordner = ordner;
    panel.vorschlag = name;
    panel.endung = ".png";
    panel.ueberschreibenFragen = true;
    Rueckfrage::gemeinsam().panelZeigen(
        std::move(panel), [antwort = std::move(antwort), bild = std::move(*bild)](std::vector<std::string> pfade) {
          if (pfade.empty()) {
            antwort(nullptr);
            return;
          }
          // The user confirmed replacing a file of that name; it is replaced whole or not at all.
          const fs::path ziel = pfade.front();
          antwort(atomarSchreiben(ziel, alsText(bild), 0644) ? geschrieben(ziel) : schreibFehler);
        });
  } else if (aktion == "senden") {
    // A folder of its own that nobody else can have made, gone again once the file was sent.
    std::string vorlage = (fs::temp_directory_path(fehler) / "VYN Remote XXXXXX").string();
    if (!::mkdtemp(vorlage.data())) {
      antwort(schreibFehler);
      return;
    }
    const fs::path tmp = vorlage;
    auto datei = Empfangsdatei::anlegen(tmp, name, Empfangsdatei::hostRegeln());
    if (!datei || !datei->griff.schreiben(*bild) || !datei->griff.schliessen()) {
      fs::remove_all(tmp, fehler);
      antwort(schreibFehler);
      return;
    }
    imHintergrundSenden({datei->pfad.string()}, "screenshot", true, [tmp] {
      std::error_code f;
      fs::remove_all(tmp, f);
    });
    antwort(json{{"gesendet", true}});
  } else {
    antwort(nullptr);
  }
}

}  // namespace vyn
