// The queries of the viewer window's own scheme paths: the input is the query after "?" as the page
// wrote it ("bild?n=N", "vorschau?p=PATH"), or, by its first byte, a name, a value and a number that
// are put into a query in front of the rest.
//
// The folders a preview may come from hold pictures, a link to a picture outside and one to a folder
// outside; beside them lies the picture no page may read.
//
// What must hold: no crash, no allocation far beyond the input; a value written with every byte
// escaped reads back exactly, from the first item of its name; a number reads back as written, and
// only a number written as one is read; and a preview is served only when it really lies inside one
// of the two folders, with exactly that file's bytes, never the picture outside.
#include <fuzzer/FuzzedDataProvider.h>

#include <filesystem>
#include <string>

#include "basis/daten.h"
#include "dateien.h"
#include "basis/text.h"
#include "helfer/abfrage.h"
#include "fenster/betrachterpfade.h"
#include "helfer/bildfach.h"
#include "speicherwache.h"
#include "umgebung.h"

namespace {

using namespace vyn;
namespace fs = std::filesystem;

constexpr const char* geheim = "GIF89a nicht fuer die Seite";

const Daten& daten() {
  static const Daten gemeinsam;
  return gemeinsam;
}

void baumAnlegen() {
  const fs::path bilder = Daten::screenshotOrdner();
  const fs::path empfangen = daten().dateiOrdner();
  const auto aussen = fuzz::wurzel() / "aussen";
  fuzz::dateiSchreiben(bilder / "Bildschirm 1.png", "PNG eins");
  fuzz::dateiSchreiben(bilder / "alt" / "b.JPG", "JPEG zwei");
  fuzz::dateiSchreiben(empfangen / "foto.jpeg", "JPEG drei");
  fuzz::dateiSchreiben(empfangen / "notiz.txt", "kein Bild");
  fuzz::dateiSchreiben(aussen / "geheim.gif", geheim);
  fs::create_symlink(aussen / "geheim.gif", empfangen / "raus.gif");
  fs::create_symlink(aussen, bilder / "draussen");
  fs::create_symlink("foto.jpeg", empfangen / "innen.png");
}

bool drin(const fs::path& echt) {
  for (const auto& ordner : Betrachterpfade::vorschauOrdner(daten())) {
    std::error_code fehler;
    const auto echterOrdner = fs::canonical(ordner, fehler);
    if (!fehler && fuzz::liegtIn(echt, echterOrdner)) return true;
  }
  return false;
}

void vorschauPruefen(const std::string& abfrage) {
  const auto antwort = Betrachterpfade::vorschau(daten(), abfrage);
  VYN_FUZZ_PRUEFEN(antwort.status == 200 || antwort.status == 404);
  if (antwort.status != 200) return;
  const auto pfad = Abfrage::wert(abfrage, "p");
  VYN_FUZZ_PRUEFEN(pfad.has_value());
  std::error_code fehler;
  const auto echt = fs::canonical(*pfad, fehler);
  VYN_FUZZ_PRUEFEN(!fehler && drin(echt));
  const auto inhalt = fuzz::dateiInhalt(echt);
  VYN_FUZZ_PRUEFEN(antwort.daten && std::string(antwort.daten->begin(), antwort.daten->end()) == inhalt);
  VYN_FUZZ_PRUEFEN(inhalt != geheim && inhalt != "kein Bild");
}

// A number's text as the reader must take it: an optional sign, then only digits.
void zahlPruefen(const std::string& text) {
  const auto zahl = Abfrage::ganzzahl(text);
  if (!zahl) return;
  std::string_view ziffern(text);
  const bool minus = ziffern.starts_with('-');
  if (ziffern.starts_with('+') || minus) ziffern.remove_prefix(1);
  VYN_FUZZ_PRUEFEN(!ziffern.empty() && ziffern.find_first_not_of("0123456789") == std::string_view::npos);
  while (ziffern.size() > 1 && ziffern.front() == '0') ziffern.remove_prefix(1);
  const auto geschrieben = std::to_string(*zahl);
  VYN_FUZZ_PRUEFEN(geschrieben == (minus && ziffern != "0" ? "-" : "") + std::string(ziffern));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::umgebungEinrichten();
  baumAnlegen();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t groesse) {
  fuzz::Speicherwache wache((std::size_t{1} << 20) + 64 * groesse);
  FuzzedDataProvider eingabe(bytes, groesse);
  if (eingabe.ConsumeBool()) {
    const auto abfrage = eingabe.ConsumeRemainingBytesAsString();
    vorschauPruefen(abfrage);
    Bildfach::nummer(abfrage);
    if (const auto n = Abfrage::wert(abfrage, "n")) zahlPruefen(*n);
    return 0;
  }
  const auto name = eingabe.ConsumeRandomLengthString(64);
  const auto wert = eingabe.ConsumeRandomLengthString(256);
  const auto zahl = eingabe.ConsumeIntegral<std::int64_t>();
  const auto ordner = Betrachterpfade::vorschauOrdner(daten())[eingabe.ConsumeBool() ? 1 : 0];
  const auto rest = eingabe.ConsumeRemainingBytesAsString();
  // A bad escape anywhere makes the whole query unreadable.
  const bool lesbar = prozentDekodiert(rest).has_value();
  const auto gelesen = Abfrage::wert(fuzz::prozentKodiert(name) + "=" + fuzz::prozentKodiert(wert) + "&" + rest, name);
  VYN_FUZZ_PRUEFEN(gelesen == (lesbar ? std::optional(wert) : std::nullopt));
  VYN_FUZZ_PRUEFEN(Abfrage::ganzzahl(std::to_string(zahl)) == zahl);
  VYN_FUZZ_PRUEFEN(Bildfach::nummer("n=" + std::to_string(zahl) + "&" + rest) == (lesbar ? zahl : 0));
  zahlPruefen(rest);
  // A path below one of the folders, as a received file's link would name it.
  vorschauPruefen("p=" + fuzz::prozentKodiert(ordner.string() + "/" + rest));
  return 0;
}
