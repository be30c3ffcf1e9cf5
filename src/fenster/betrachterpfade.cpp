#include "fenster/betrachterpfade.h"

#include "helfer/abfrage.h"

namespace vyn {

bool Betrachterpfade::beantworten(Bildfach& fach, const Daten& daten, const std::string& pfad,
                                  const std::string& abfrage, const WebFenster::Beantworten& antwort) {
  if (pfad == "bild") {
    fach.abfragen(Bildfach::nummer(abfrage), [antwort](Bildfach::Antwort a) { antwort(bildAntwort(a)); });
    return true;
  }
  if (pfad == "vorschau") {
    antwort(vorschau(daten, abfrage));
    return true;
  }
  return false;
}

WebAntwort Betrachterpfade::bildAntwort(const Bildfach::Antwort& a) {
  if (a.status == 200 && a.bild) return {200, "image/jpeg", a.bild, {{"X-Nr", std::to_string(a.nr)}}};
  return {a.status, "text/plain", nullptr, {}};
}

WebAntwort Betrachterpfade::vorschau(const Daten& daten, std::string_view abfrage) {
  const auto pfad = Abfrage::wert(abfrage, "p").value_or("");
  auto bild = WebFenster::lokalesBild(pfad, vorschauOrdner(daten));
  return bild ? std::move(*bild) : WebAntwort::nichtGefunden();
}

std::vector<std::filesystem::path> Betrachterpfade::vorschauOrdner(const Daten& daten) {
  std::vector<std::filesystem::path> ordner;
  for (std::string o : {Daten::screenshotOrdner(), daten.dateiOrdner()}) {
    while (o.size() > 1 && o.back() == '/') o.pop_back();
    ordner.emplace_back(std::move(o));
  }
  return ordner;
}

}  // namespace vyn
