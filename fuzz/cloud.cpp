// The cloud's answers: to the pairing (read for the module key and the cloud's own address), and to
// the check of a cloud user's access token during the host login, with the log line its display name
// goes into. The input gives this machine's module identifier, the stored
// instance (often none), the time, then the answer's body.
//
// What must hold: no crash, no allocation far beyond the input; a token is accepted only when the
// body is a JSON object by the rule for outside text whose "ausweis" names this module (and the stored
// instance, when there is one) and the role "verwalter", and has not expired ("exp" is returned as
// read); the name it gives is valid UTF-8 of at most 40 characters without blanks at either end; a
// refusal carries its word and no name; and the log line's name breaks no line.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "basis/json.h"
#include "basis/text.h"
#include "plattform/json_lesen.h"
#include "speicherwache.h"
#include "umgebung.h"
#include "updates/cloud_modul.h"

namespace {

using namespace vyn;

std::optional<std::string> text(const json& objekt, const char* schluessel) { return Json::zeichen(objekt, schluessel).wert; }

}  // namespace

VYN_FUZZ_NUR_UMGEBUNG()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  fuzz::Speicherwache wache((std::size_t{1} << 20) + 64 * groesse);
  FuzzedDataProvider eingabe(daten, groesse);
  const auto modul = eingabe.ConsumeRandomLengthString(64);
  const auto instanz = eingabe.ConsumeBool() ? eingabe.ConsumeRandomLengthString(64) : std::string();
  const auto jetzt = eingabe.ConsumeIntegral<std::int64_t>();
  const auto koerper = eingabe.ConsumeRemainingBytesAsString();

  // A pairing is taken only with a module key and a "kern" object, both as sent.
  if (const auto link = CloudModul::verknuepfAntwortLesen(koerper)) {
    const auto objekt = jsonLesen(koerper);
    VYN_FUZZ_PRUEFEN(!link->schluessel.empty() && text(objekt, "modul_schluessel") == link->schluessel);
    VYN_FUZZ_PRUEFEN(objekt.contains("kern") && objekt["kern"].is_object());
    VYN_FUZZ_PRUEFEN(text(objekt["kern"], "basis") == link->basis);
  }

  const auto [urteil, exp] = CloudModul::ausweisAntwortLesen(koerper, modul, instanz, jetzt);
  if (!urteil.angenommen) {
    VYN_FUZZ_PRUEFEN(urteil.name.empty() && (urteil.wort == "ausweis" || urteil.wort == "rolle"));
    return 0;
  }
  VYN_FUZZ_PRUEFEN(urteil.wort.empty());
  const auto objekt = jsonLesen(koerper);
  VYN_FUZZ_PRUEFEN(objekt.is_object() && objekt.contains("ausweis") && objekt["ausweis"].is_object());
  const auto& ausweis = objekt["ausweis"];
  VYN_FUZZ_PRUEFEN(text(ausweis, "modul") == modul);
  if (!instanz.empty()) VYN_FUZZ_PRUEFEN(text(ausweis, "instanz") == instanz);
  VYN_FUZZ_PRUEFEN(text(ausweis, "rolle") == "verwalter");
  VYN_FUZZ_PRUEFEN(exp >= jetzt);
  if (ausweis.contains("exp") && ausweis["exp"].is_number_integer()) VYN_FUZZ_PRUEFEN(exp == ausweis["exp"].get<std::int64_t>());
  VYN_FUZZ_PRUEFEN(gueltigesUtf8(urteil.name));
  VYN_FUZZ_PRUEFEN(graphemZahl(urteil.name) <= CloudModul::nameHoechstens);
  for (const char rand : {' ', '\t'}) {
    VYN_FUZZ_PRUEFEN(urteil.name.empty() || (urteil.name.front() != rand && urteil.name.back() != rand));
  }

  const auto zeile = CloudModul::protokollName(urteil.name);
  for (const unsigned char z : zeile) VYN_FUZZ_PRUEFEN(z >= 0x20 && z != 0x7f);
  for (const char* umbruch : {"\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9"}) VYN_FUZZ_PRUEFEN(zeile.find(umbruch) == std::string::npos);
  return 0;
}
