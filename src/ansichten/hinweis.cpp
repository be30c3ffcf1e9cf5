#include "ansichten/hinweis.h"

#include <cassert>
#include <chrono>

#include "basis/sprache.h"
#include "dienst/dienst.h"
#include "plattform/hauptschleife.h"

namespace vyn {

namespace {

// The notice on screen, main thread only: its number (each notice gets the next) and whether it is open.
// A timer or button of an older notice finds another number and leaves the current one alone.
struct Offen {
  unsigned nummer = 0;
  bool offen = false;
};

Offen& offen() {
  static Offen o;
  return o;
}

}  // namespace

HinweisInhalt Hinweis::inhalt(std::string titel, std::string text, std::string symbol,
                              std::vector<HinweisKnopf> knoepfe, std::optional<double> dauer) {
  if (!dauer) {
    knoepfe.push_back({Sprache::text("Schließen", "Close"), Sprache::text("Hinweis schließen", "Close this notice"),
                       false, nullptr});
  }
  return {std::move(titel), std::move(text), std::move(symbol), std::move(knoepfe), dauer};
}

void Hinweis::zeigen(std::string titel, std::string text, std::string symbol, std::vector<HinweisKnopf> knoepfe,
                     std::optional<double> dauer) {
  // The close button's language is the one of the moment the notice goes up, on the main thread.
  Hauptschleife::gemeinsam().posten(
      [roh = HinweisInhalt{std::move(titel), std::move(text), std::move(symbol), std::move(knoepfe), dauer}]() mutable {
        jetztZeigen(std::move(roh));
      });
}

void Hinweis::jetztZeigen(HinweisInhalt roh) {
  assert(Hauptschleife::gemeinsam().istHauptthread());
  jetztSchliessen();
  auto fertig = inhalt(std::move(roh.titel), std::move(roh.text), std::move(roh.symbol), std::move(roh.knoepfe),
                       roh.dauer);
  auto& o = offen();
  const auto nummer = ++o.nummer;
  for (auto& knopf : fertig.knoepfe) {
    knopf.aktion = [nummer, aktion = std::move(knopf.aktion)] {
      // Closed first, so an action that shows a notice shows it for good.
      if (offen().nummer == nummer) jetztSchliessen();
      if (aktion) aktion();
    };
  }
  o.offen = true;
  const auto dauer = fertig.dauer;
  Hinweisflaeche::gemeinsam().zeigen(std::move(fertig));
  if (dauer) {
    // The main loop's timers cannot be cancelled: this one closes only the notice it was made for.
    Hauptschleife::gemeinsam().spaeter(std::chrono::duration_cast<Hauptschleife::Dauer>(std::chrono::duration<double>(*dauer)),
                                       [nummer] {
                                         if (offen().nummer == nummer) jetztSchliessen();
                                       });
  }
}

void Hinweis::jetztSchliessen() {
  auto& o = offen();
  if (!o.offen) return;
  o.offen = false;
  ++o.nummer;
  Hinweisflaeche::gemeinsam().schliessen();
}

Abo Hinweis::zeigenFuer(Dienst& dienst) {
  // The service sends on the main thread, and its texts are already in the language of the moment.
  return dienst.hinweis.abonnieren([](const HinweisInhalt& h) { jetztZeigen(h); });
}

void Hinweis::schliessen() { Hauptschleife::gemeinsam().posten([] { jetztSchliessen(); }); }

}  // namespace vyn
