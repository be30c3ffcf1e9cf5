#include "plattform/webzugang.h"

#include "plattform/vorgaben.h"

namespace vyn {

GesammelteAntwort Webzugang::anfrage(const WebAnfrage& anfrage) {
  GesammelteAntwort antwort;
  antwort.ergebnis = senden(
      anfrage, [](const WebKopf&) { return true; },
      [&antwort](std::span<const std::uint8_t> stueck) {
        antwort.koerper.append(reinterpret_cast<const char*>(stueck.data()), stueck.size());
        return true;
      });
  if (antwort.ergebnis.fehler != WebFehler::keiner) antwort.koerper.clear();
  return antwort;
}

std::optional<std::filesystem::path> zusatzCAausVorgaben() {
  auto vorgaben = Ablage<Vorgaben>::teilen();
  if (!vorgaben) return std::nullopt;
  auto datei = vorgaben->text("serverCA");
  if (!datei || datei->empty()) return std::nullopt;
  return std::filesystem::path(*datei);
}

}  // namespace vyn
