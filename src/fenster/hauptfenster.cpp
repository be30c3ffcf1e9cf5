#include "fenster/hauptfenster.h"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "basis/kennung.h"
#include "basis/programm.h"
#include "basis/protokoll.h"
#include "basis/rechner.h"
#include "basis/schlange.h"
#include "basis/schluesselbund.h"
#include "basis/sprache.h"
#include "basis/text.h"
#include "dienst/dienst.h"
#include "helfer/helfer_relais.h"
#include "plattform/autostart.h"
#include "plattform/datei.h"
#include "plattform/ressourcen.h"
#include "updates/cloud_modul.h"
#include "updates/updates.h"
#include "updates/vyn_server.h"
#include "vyn/bau.h"

namespace vyn {

namespace {

[[maybe_unused]] bool aufHauptthread() { return Hauptschleife::gemeinsam().istHauptthread(); }

// Follows a published value as the page wants it: the value current at subscription is skipped, and
// unless `jede` is set a value equal to the one delivered just before it is dropped.
template <class T, class F>
Abo folgen(Veroeffentlicht<T>& wert, bool jede, F empfaenger) {
  struct Stand {
    bool erster = true;
    std::optional<T> letzter;
  };
  auto stand = std::make_shared<Stand>();
  return wert.abonnieren([stand, jede, empfaenger = std::move(empfaenger)](const T& neu) {
    if (std::exchange(stand->erster, false)) return;
    if (!jede && stand->letzter && *stand->letzter == neu) return;
    stand->letzter = neu;
    empfaenger(neu);
  });
}

// A check's time as the updater and this window note it ("31.12.2026 23:59"), in the form of the
// interface language; other texts as they are.
std::string geprueftAnzeigen(const std::string& text) {
  int tag = 0, monat = 0, jahr = 0, stunde = 0, minute = 0;
  if (Sprache::aktuell() == "de" ||
      std::sscanf(text.c_str(), "%2d.%2d.%4d %2d:%2d", &tag, &monat, &jahr, &stunde, &minute) != 5) {
    return text;
  }
  char aus[32];
  std::snprintf(aus, sizeof aus, "%04d-%02d-%02d %02d:%02d", jahr, monat, tag, stunde, minute);
  return aus;
}

std::string relaisAdresse(const Dienst& dienst) {
  return dienst.kennung().speicher().text("server").value_or(std::string(bau::relaisHost) + ":" +
                                                            std::to_string(bau::relaisPort));
}

}  // namespace

std::shared_ptr<Hauptfenster> Hauptfenster::erstellen(std::shared_ptr<WebAnsichten> ansichten, Umgebung umgebung) {
  auto fenster = WebFenster::oeffnen<Hauptfenster>(std::move(ansichten), umgebung);
  fenster->verdrahten();
  return fenster;
}

Hauptfenster::Hauptfenster(std::shared_ptr<WebAnsichten> ansichten, Umgebung umgebung)
    : WebFenster(std::move(ansichten),
                 Seite{"index.html", Programm::name,
                       WebFenster::hintergrund(umgebung.daten.text("design", Design::standard)), breite, hoehe,
                       {macSkript()}, /*eigenesBild=*/false, mindestBreite, mindestHoehe}),
      daten_(umgebung.daten),
      dienst_(umgebung.dienst),
      updates_(umgebung.updates),
      cloud_(umgebung.cloud) {
  assert(aufHauptthread());
  // Off the main thread: a locked keyring must not keep the windows away. Logins wait for it.
  dienst_.schluesselbundLesen();
  dienst_.design.setzen(daten_.text("design", Design::standard));
  dienst_.sprache.setzen(daten_.text("sprache", Sprache::system()));
}

Hauptfenster::~Hauptfenster() = default;

std::weak_ptr<Hauptfenster> Hauptfenster::schwach() const {
  return std::static_pointer_cast<Hauptfenster>(std::const_pointer_cast<WebFenster>(shared_from_this()));
}

std::function<void(std::function<void(Hauptfenster&)>)> Hauptfenster::aufHaupt() const {
  return [selbst = schwach()](std::function<void(Hauptfenster&)> arbeit) {
    Hauptschleife::gemeinsam().posten([selbst, arbeit = std::move(arbeit)] {
      if (auto fenster = selbst.lock()) arbeit(*fenster);
    });
  };
}

void Hauptfenster::verdrahten() {
  const auto selbst = schwach();
  auto mit = [selbst](auto tun) {
    return [selbst, tun](const auto& wert) {
      if (auto fenster = selbst.lock()) tun(*fenster, wert);
    };
  };
  beobachter_.push_back(folgen(dienst_.id, false, mit([](Hauptfenster& f, const std::string& id) {
    f.senden("vynid", {{"id", id}, {"idText", Kennung::formatiert(id)}});
  })));
  beobachter_.push_back(folgen(dienst_.server, false, mit([](Hauptfenster& f, const std::string& zustand) {
    f.senden("server", zustand == "verbunden");
  })));
  // One choice of theme and language, whichever window made it: both stored copies (the service keeps
  // the user defaults, this the settings file), every web window, the menus.
  beobachter_.push_back(folgen(dienst_.design, false, mit([](Hauptfenster& f, const std::string& schluessel) {
    if (f.daten_.text("design", Design::standard) != schluessel) f.daten_.setzen("design", schluessel);
    WebFenster::designAnAlle(schluessel, WebFenster::hintergrund(schluessel));
  })));
  beobachter_.push_back(folgen(dienst_.sprache, false, mit([](Hauptfenster& f, const std::string& sprache) {
    if (f.daten_.text("sprache", Sprache::system()) != sprache) f.daten_.setzen("sprache", sprache);
    // Subscribers hear of the value before it is stored, and the menus read it from there.
    Hauptschleife::gemeinsam().posten([selbst = f.schwach(), sprache] {
      auto fenster = selbst.lock();
      if (!fenster) return;
      WebFenster::spracheAnAlle(sprache);
      if (fenster->menueBauen) fenster->menueBauen();
    });
  })));
  beobachter_.push_back(folgen(dienst_.heimnetzFehler, false, mit([](Hauptfenster& f, const std::string& fehler) {
    f.senden("heimnetz", fehler);
  })));
  beobachter_.push_back(folgen(dienst_.passwort, false, mit([](Hauptfenster& f, const std::string& passwort) {
    f.senden("passwort", passwort);
  })));
  beobachter_.push_back(
      folgen(dienst_.sitzungName, false, mit([](Hauptfenster& f, const std::optional<std::string>& name) {
        f.senden("zustand", name ? json{{"art", "verbunden"}, {"text", *name}} : json{{"art", "getrennt"}, {"text", ""}});
      })));
  beobachter_.push_back(folgen(dienst_.anfrage, true, mit([](Hauptfenster& f, const std::optional<std::string>& name) {
    if (!name) f.senden("anfrageWeg");
  })));
  // The service has already asked for the user's attention when it calls the hook.
  dienst_.anfrageAnzeigen = [selbst](const std::string& name, const std::string& weg) {
    if (auto fenster = selbst.lock()) {
      // The card first: the window comes forward with it already in the page.
      fenster->senden("anfrage", {{"name", name}, {"adresse", weg}});
      fenster->nachVorn();
    }
  };
  beobachter_.push_back(folgen(updates_.server, false, [weiter = aufHaupt()](const std::string&) {
    weiter([](Hauptfenster& f) { f.senden("update", f.updateInfo()); });
  }));
  pwGespeichertLaden();
}

void Hauptfenster::starten() {
  assert(aufHauptthread());
  if (std::exchange(gestartet_, true)) return;
  cloud_.geaendert = [selbst = schwach()] {
    if (auto fenster = selbst.lock()) fenster->senden("cloud", fenster->cloud_.zustand());
  };
  dienst_.starten();
  maximiertZeigen();
  const auto selbst = schwach();
  onlineTakt_ = Hauptschleife::gemeinsam().takt(onlineTakt, [selbst] {
    if (auto fenster = selbst.lock()) fenster->onlinePruefen();
  });
  onlinePruefen();
  freigabeTakt_ = Hauptschleife::gemeinsam().takt(freigabeTakt, [selbst] {
    if (auto fenster = selbst.lock()) fenster->freigabenSchieben();
  });
  // The start-up check itself is the updater's; this only tells the page what it knows so far.
  aufHaupt()([](Hauptfenster& f) { f.senden("update", f.updateInfo()); });
  updates_.taktSetzen();
}

void Hauptfenster::nachVorn() {
  assert(aufHauptthread());
  // Only the first showing fills the work area; afterwards the user's size and place stay.
  if (gestartet_) {
    vornHolen();
  } else {
    maximiertZeigen();
  }
}

void Hauptfenster::schliessenAngefragt() { fenster().verbergen(); }

void Hauptfenster::freigabenSchieben() {
  const std::pair<bool, bool> jetzt{dienst_.bildschirmFrei(), dienst_.steuerungFrei()};
  if (jetzt == letzteFreigaben_) return;
  letzteFreigaben_ = jetzt;
  senden("macFreigaben", {{"bildschirm", jetzt.first}, {"steuerung", jetzt.second}});
}

void Hauptfenster::onlinePruefen() {
  assert(aufHauptthread());
  std::vector<std::string> ids;
  for (const auto& favorit : daten_.favoriten()) {
    if (auto id = Json::zeichen(favorit, "id").wert) ids.push_back(*id);
  }
  const auto gesammelt = ids.size();
  Pool::gemeinsam().einreihen([adresse = relaisAdresse(dienst_), ids = std::move(ids), gesammelt,
                               weiter = aufHaupt()]() mutable {
    auto online = Helfer::online(adresse, ids);
    weiter([online = std::move(online), gesammelt](Hauptfenster& f) { f.onlineAnwenden(online, gesammelt); });
  });
}

void Hauptfenster::onlineAnwenden(std::optional<std::set<std::string>> online, std::size_t gesammelt) {
  std::vector<std::string> neu;
  if (online) neu.assign(online->begin(), online->end());  // a set: already ascending
  const bool unveraendert = onlineBekannt_ == online.has_value() && onlineIds_ == neu;
  onlineIds_ = std::move(neu);
  onlineBekannt_ = online.has_value();
  onlineText_ = online ? Sprache::text("Geräte online: ", "Devices online: ") + std::to_string(onlineIds_.size()) +
                             Sprache::text(" von ", " of ") + std::to_string(gesammelt)
                       : Sprache::text("VYN-Server nicht erreichbar", "VYN server not reachable");
  if (onlineGeaendert) onlineGeaendert();
  if (!unveraendert) senden("online", {{"bekannt", onlineBekannt_}, {"ids", onlineIds_}});
}

void Hauptfenster::pwGespeichertLaden() {
  std::vector<std::string> ids;
  for (const auto& favorit : daten_.favoriten()) {
    if (auto id = Json::zeichen(favorit, "id").wert) ids.push_back(*id);
  }
  Pool::gemeinsam().einreihen([ids = std::move(ids), runde = pwSchreibRunde_, weiter = aufHaupt()] {
    std::map<std::string, bool> gefunden;
    for (const auto& id : ids) gefunden[id] = !Schluesselbund::lesen("geraet-" + id).value_or("").empty();
    weiter([gefunden = std::move(gefunden), runde](Hauptfenster& f) {
      // What a write of this window decided meanwhile is newer than this read.
      const bool neuer = f.pwSchreibRunde_ == runde;
      for (const auto& [id, da] : gefunden) {
        if (neuer) {
          f.pwGespeichert_[id] = da;
        } else {
          f.pwGespeichert_.emplace(id, da);
        }
      }
      f.senden("favoriten", f.favoritenOhnePasswort());
    });
  });
}

bool Hauptfenster::pwGespeichert(const std::string& id) const {
  const auto it = pwGespeichert_.find(id);
  return it != pwGespeichert_.end() && it->second;
}

json Hauptfenster::favoritenOhnePasswort() const {
  json liste = json::array();
  for (auto favorit : daten_.favoriten()) {
    const auto id = Json::zeichen(favorit, "id").oder("");
    favorit.erase("pw");
    favorit["pwGespeichert"] = pwGespeichert(id);
    struct stat info {};
    if (::stat(daten_.vorschauDatei(id).c_str(), &info) == 0) {
      favorit["vorschau"] = std::to_string(static_cast<long long>(info.st_mtim.tv_sec));
    }
    liste.push_back(std::move(favorit));
  }
  return liste;
}

json Hauptfenster::zustand() const {
  assert(aufHauptthread());
  const auto sitzung = daten_.sitzung();
  const auto anzeigename = daten_.text("anzeigename", "");
  const auto dateiOrdner = daten_.text("dateiOrdner", "");
  const auto cmdAlsStrg = daten_.roh("cmdAlsStrg");
  return {
      {"id", dienst_.id()},
      {"idText", Kennung::formatiert(dienst_.id())},
      {"passwort", dienst_.passwort()},
      {"rechner", Rechner::name()},
      {"version", bau::version},
      {"design", daten_.text("design", Design::standard)},
      {"sprache", daten_.text("sprache", Sprache::system())},
      {"qualitaet", daten_.text("qualitaet", "mittel")},
      {"erlauben", dienst_.erlauben()},
      {"favoriten", favoritenOhnePasswort()},
      {"client", false},
      {"quick", false},
      {"programm", Programm::name},
      {"server", dienst_.server() == "verbunden"},
      {"heimnetzFehler", dienst_.heimnetzFehler()},
      {"online", {{"bekannt", onlineBekannt_}, {"ids", onlineIds_}}},
      {"festesPasswort", !dienst_.festesPasswort().empty()},
      {"autostart", Autostart::gemeinsam().an()},
      {"anzeigename", anzeigename.empty() ? Rechner::vollerName() : anzeigename},
      {"dateiOrdner", dateiOrdner.empty() ? Daten::standardDateiOrdner() : dateiOrdner},
      {"screenshotOrdner", Daten::screenshotOrdner()},
      {"fps", Json::ganzzahl(sitzung, "fps").oder(15)},
      {"sitzungVollbild", daten_.schalter("sitzungVollbild")},
      {"chatOffen", Json::schalter(sitzung, "chatOffen").oder(false)},
      {"zwischenablage", Json::schalter(sitzung, "zwischenablage").oder(false)},
      {"cmdAlsStrg", cmdAlsStrg && cmdAlsStrg->is_boolean() ? cmdAlsStrg->get<bool>() : true},
      {"mikrofon", daten_.zahl("mikrofon", -1)},
      {"lautsprecher", daten_.zahl("lautsprecher", -1)},
      {"dienst", "mac"},
      {"dienstGefragt", true},
      {"mac", true},
      {"bildschirmFrei", dienst_.bildschirmFrei()},
      {"steuerungFrei", dienst_.steuerungFrei()},
      {"cloud", cloud_.zustand()},
  };
}

json Hauptfenster::updateInfo() const {
  assert(aufHauptthread());
  const auto server = updates_.server();
  // Signed by the maker, and about the version on offer.
  const auto beglaubigt = [&] {
    const auto nutzlast = updates_.nutzlast();
    if (nutzlast.empty()) return false;
    if (!signaturGueltig(VYNServer::oeffentlicherSchluessel().get(), nutzlast, updates_.signatur())) return false;
    const auto satz = json::parse(nutzlast, nullptr, false);
    return satz.is_object() && Json::zeichen(satz, "version").wert == server;
  };
  return {
      {"aktuell", bau::version},
      {"server", server},
      {"neuer", updates_.neuer()},
      {"hinweis", updates_.hinweisText()},
      {"beglaubigt", beglaubigt()},
      {"quick", false},
      {"takt", Updates::minuten()},
      {"spaeter", updates_.spaeter()},
      {"geprueft", geprueftAnzeigen(updateGeprueft_.empty() ? updates_.geprueft() : updateGeprueft_)},
      {"erreicht", updateErreicht_ ? json(*updateErreicht_) : json(nullptr)},
      // Without the maker's key no record can be trusted, so this build cannot update itself.
      {"moeglich", VYNServer::oeffentlicherSchluessel() != nullptr},
  };
}

std::string Hauptfenster::macSkript() {
  const auto ordner = Ressourcen::uiOrdner();
  return ordner ? ganzLesen(*ordner / "mac-app.js").value_or("") : std::string();
}

bool Hauptfenster::eigeneDatei(const std::string& pfad, const std::string& abfrage, Beantworten antwort) {
  if (pfad != "vorschau") return false;
  // Only the ID's digits become part of a path, and only the preview folder is allowed.
  std::string id;
  for (const auto& teil : teilen(abfrage, '&', true)) {
    if (teil.rfind("id=", 0) == 0) {
      for (const char c : teil.substr(3)) {
        if (c >= '0' && c <= '9') id += c;
      }
      break;
    }
  }
  std::optional<WebAntwort> bild;
  if (!id.empty()) bild = WebFenster::lokalesBild(daten_.vorschauDatei(id).string(), {Daten::ordner() / "vorschau"});
  antwort(bild ? std::move(*bild) : WebAntwort::nichtGefunden());
  return true;
}

void Hauptfenster::autostartSetzen(bool an) {
  if (auto fehler = Autostart::gemeinsam().setzen(an)) Protokoll::schreiben("Autostart: " + *fehler);
}

}  // namespace vyn
