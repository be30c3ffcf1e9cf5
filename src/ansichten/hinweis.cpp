#include "ansichten/hinweis.h"

#include "basis/sprache.h"
#include "dienst/dienst.h"
#include "plattform/hauptschleife.h"

namespace vyn {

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
  // The texts are chosen now, on the caller's thread, in the language of the moment.
  auto fertig = inhalt(std::move(titel), std::move(text), std::move(symbol), std::move(knoepfe), dauer);
  Hauptschleife::gemeinsam().posten(
      [fertig = std::move(fertig)]() mutable { Hinweisflaeche::gemeinsam().zeigen(std::move(fertig)); });
}

Abo Hinweis::zeigenFuer(Dienst& dienst) {
  // The service sends on the main thread, so the panel is filled at once.
  return dienst.hinweis.abonnieren([](const HinweisInhalt& h) {
    Hinweisflaeche::gemeinsam().zeigen(inhalt(h.titel, h.text, h.symbol, h.knoepfe, h.dauer));
  });
}

void Hinweis::schliessen() {
  Hauptschleife::gemeinsam().posten([] { Hinweisflaeche::gemeinsam().schliessen(); });
}

}  // namespace vyn
