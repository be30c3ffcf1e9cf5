// The addresses of the program's URL scheme as a window answers them: the input is the address the
// page asked for. It is read into a path and a query, and the path is looked up in a folder of page
// files that holds a subfolder, a link to a file inside and a link to a file outside.
//
// What must hold: no crash, no allocation far beyond the input; the path is decoded exactly (encoding
// each of its bytes again and decoding gives it back; a path without escapes stays as written); the
// query carries no fragment; and a file is served only when it really lies inside the page folder,
// with exactly that file's bytes, never the file outside.
#include <filesystem>
#include <string>

#include "dateien.h"
#include "fenster/schema_pfad.h"
#include "fenster/web_fenster.h"
#include "speicherwache.h"
#include "umgebung.h"

namespace {

using namespace vyn;
namespace fs = std::filesystem;

constexpr const char* geheim = "nicht fuer die Seite";

// The page folder and, beside it, the file no page may read.
const fs::path& seitenOrdner() {
  static const fs::path ordner = [] {
    const auto ui = fuzz::wurzel() / "ui";
    fuzz::dateiSchreiben(ui / "index.html", "<html>start</html>");
    fuzz::dateiSchreiben(ui / "js" / "seite.js", "let a = 1;");
    fuzz::dateiSchreiben(ui / "bild 1.png", "PNG");
    fuzz::dateiSchreiben(fuzz::wurzel() / "aussen" / "geheim.txt", geheim);
    fs::create_symlink("index.html", ui / "innen.html");
    fs::create_symlink("../aussen/geheim.txt", ui / "raus.html");
    fs::create_symlink("../aussen", ui / "draussen");
    return fs::canonical(ui);
  }();
  return ordner;
}

std::string alsText(const GeteilteBytes& daten) { return daten ? std::string(daten->begin(), daten->end()) : std::string(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::umgebungEinrichten();
  seitenOrdner();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  fuzz::Speicherwache wache((std::size_t{1} << 20) + 16 * groesse);
  const std::string adresse(reinterpret_cast<const char*>(daten), groesse);

  const auto ziel = SchemaPfad::aus(adresse);
  VYN_FUZZ_PRUEFEN(ziel.abfrage.find('#') == std::string::npos);
  VYN_FUZZ_PRUEFEN(adresse.find(ziel.abfrage) != std::string::npos);
  if (!ziel.kaputt) {
    VYN_FUZZ_PRUEFEN(!ziel.pfad.empty());
    VYN_FUZZ_PRUEFEN(SchemaPfad::entschluesseln(fuzz::prozentKodiert(ziel.pfad)) == ziel.pfad);
  }
  const auto roh = SchemaPfad::entschluesseln(adresse);
  if (adresse.find('%') == std::string::npos) VYN_FUZZ_PRUEFEN(roh == adresse);
  if (roh) VYN_FUZZ_PRUEFEN(roh->size() <= adresse.size());

  const auto antwort = WebFenster::uiDatei(ziel.pfad, seitenOrdner());
  VYN_FUZZ_PRUEFEN(antwort.status == 200 || antwort.status == 404);
  if (antwort.status == 200) {
    std::error_code fehler;
    const auto echt = fs::canonical(seitenOrdner() / ziel.pfad, fehler);
    VYN_FUZZ_PRUEFEN(!fehler);
    VYN_FUZZ_PRUEFEN(fuzz::liegtIn(echt, seitenOrdner()));
    const auto inhalt = fuzz::dateiInhalt(echt);
    VYN_FUZZ_PRUEFEN(alsText(antwort.daten) == inhalt);
    VYN_FUZZ_PRUEFEN(inhalt != geheim);
  }
  return 0;
}
