#include "fenster/helferverbindung.h"

#include "basis/fernzugang.h"
#include "basis/design.h"
#include "dienst/dienst.h"
#include "fenster/sitzungsfenster.h"
#include "plattform/datei.h"
#include "plattform/ressourcen.h"
#include "plattform/vorgaben.h"

namespace vyn {

namespace {

// The viewer page's platform script; empty when it cannot be read.
std::string sitzungsSkript() {
  const auto ordner = Ressourcen::uiOrdner();
  return ordner ? ganzLesen(*ordner / "mac-sitzung.js").value_or("") : std::string();
}

}  // namespace

void Helferverbindung::einrichten(Hauptfenster& haupt, std::shared_ptr<WebAnsichten> ansichten, Daten& daten,
                                  Dienst& dienst, Verbindungsaufbau::Wege wege) {
  std::weak_ptr<Hauptfenster> schwach = std::static_pointer_cast<Hauptfenster>(haupt.shared_from_this());
  haupt.verbinden = [schwach, ansichten = std::move(ansichten), &daten, &dienst, wege](
                        const std::string& ziel, const std::string& passwort, bool merken,
                        WebFenster::Antworten antwort) {
    auto anfrage = Verbindungsaufbau::anfrage(daten, ziel, passwort, merken, dienst.id(),
                                              Fernzugang::adresse(Vorgaben::gemeinsam()));
    auto erfolg = [schwach, ansichten, &daten, antwort](HelferErgebnis ergebnis) {
      auto design = [schwach, &daten] { return schwach.lock() ? daten.text("design", "vyn") : std::string("vyn"); };
      auto fenster = Sitzungsfenster::erstellen(ansichten, std::move(ergebnis), daten, design, sitzungsSkript());
      fenster->geschlossen = [schwach] {
        if (auto h = schwach.lock()) {
          h->senden("favoriten", h->favoritenOhnePasswort());
          h->onlinePruefen();
        }
      };
      fenster->zeigen();
      const auto h = schwach.lock();
      antwort(json{{"ok", true}, {"favoriten", h ? h->favoritenOhnePasswort() : daten.favoriten()}});
    };
    // Each step on the page as soon as it is known: what was tried, what failed, and that the other
    // side has the request.
    auto stand = [schwach, ziel = anfrage.ziel](const Verbindungsaufbau::Schritt& schritt) {
      if (auto h = schwach.lock()) h->senden("verbindenStand", Verbindungsaufbau::schrittJson(ziel, schritt));
    };
    Verbindungsaufbau::starten(daten, std::move(anfrage), antwort, std::move(erfolg), wege, std::move(stand));
  };
}

}  // namespace vyn
