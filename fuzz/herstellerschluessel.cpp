// The maker's public key as the build setting holds it: the input is that text. By its last byte the
// input is either taken as it is, or it scatters blanks, tabs and line breaks into a real key's text
// (PEM, or its bare base64 lines), where the key must still be found.
//
// What must hold: no crash, no leak, no allocation far beyond the input; and a real key is read whatever
// blanks stand between its base64 characters, and then checks its own signature and no other.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "schluesselpaar.h"
#include "speicherwache.h"
#include "umgebung.h"
#include "updates/herstellerschluessel.h"

namespace {

using namespace vyn;

const fuzz::Schluesselpaar& echt() {
  static const fuzz::Schluesselpaar paar;
  return paar;
}

// The base64 lines between the PEM armour.
std::string ohneRahmen(const std::string& pem) {
  const auto anfang = pem.find('\n') + 1;
  return pem.substr(anfang, pem.find("-----END") - anfang);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::umgebungEinrichten();
  echt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  fuzz::Speicherwache wache((std::size_t{1} << 20) + 64 * groesse);
  FuzzedDataProvider eingabe(daten, groesse);
  static const std::string satz = "{\"version\":\"2.0\"}";
  static const std::string unterschrift = echt().signieren(satz);
  if (eingabe.ConsumeBool()) {
    // Any text: read or refused, without a crash, a leak or a large allocation.
    static_cast<void>(Herstellerschluessel::lesen(eingabe.ConsumeRemainingBytesAsString()));
    return 0;
  }
  const bool mitRahmen = eingabe.ConsumeBool();
  std::string text = mitRahmen ? echt().pem() : ohneRahmen(echt().pem());
  // Blanks go between the base64 characters, never into the armour lines.
  const auto anfang = mitRahmen ? text.find('\n') + 1 : 0;
  const auto ende = mitRahmen ? text.find("-----END") : text.size();
  std::string gestreut = text.substr(0, anfang);
  static const char blanke[] = {' ', '\t', '\r', '\n'};
  for (auto i = anfang; i < ende; ++i) {
    while (eingabe.remaining_bytes() > 0 && eingabe.ConsumeProbability<float>() < 0.1f) {
      gestreut += blanke[eingabe.ConsumeIntegralInRange<int>(0, 3)];
    }
    gestreut += text[i];
  }
  gestreut += text.substr(ende);
  const auto schluessel = Herstellerschluessel::lesen(gestreut);
  VYN_FUZZ_PRUEFEN(schluessel != nullptr);
  VYN_FUZZ_PRUEFEN(signaturGueltig(schluessel.get(), satz, unterschrift));
  VYN_FUZZ_PRUEFEN(!signaturGueltig(schluessel.get(), satz + " ", unterschrift));
  return 0;
}
