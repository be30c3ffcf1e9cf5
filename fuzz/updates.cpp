// The maker's web server's answer to the version check and the signed update record in it, as the
// updater stores and then verifies them. The input gives the record's text and the answer's body; its
// last byte says how the record is signed: by the maker's key (a key made for the run), by another key,
// or not by this target at all (the answer's own "versionSignatur" counts).
//
// What must hold: no crash, no allocation far beyond the input; the published offer and note are the
// answer's own texts; the record is replaced only by one that comes with its signature; and a record
// is accepted only when the maker signed it, names this program or none, carries a SHA-256 of 64
// hexadecimal digits (kept in lower case) and an HTTPS address on the maker's web server, which is
// the address the record names.
#include <fuzzer/FuzzedDataProvider.h>

#include <memory>
#include <string>

#include "basis/json.h"
#include "plattform/json_lesen.h"
#include "plattform/test/test_hauptschleife.h"
#include "schluesselpaar.h"
#include "speicherwache.h"
#include "umgebung.h"
#include "updates/herstellerschluessel.h"
#include "updates/updates.h"
#include "updates/vyn_server.h"
#include "vyn/bau.h"

namespace {

using namespace vyn;
using nlohmann::json;

enum class Unterschrift { hersteller, fremd, eigene };

const fuzz::Schluesselpaar& hersteller() {
  static const fuzz::Schluesselpaar paar;
  return paar;
}

std::shared_ptr<TestHauptschleife> schleife;

std::string text(const json& objekt, const char* schluessel) { return Json::zeichen(objekt, schluessel).oder(""); }

std::string klein(std::string text) {
  for (char& z : text) {
    if (z >= 'A' && z <= 'Z') z = static_cast<char>(z - 'A' + 'a');
  }
  return text;
}

void planPruefen(const Updates& updates, const Updates::Planung& planung) {
  VYN_FUZZ_PRUEFEN(planung.plan.has_value() == planung.fehler.empty());
  if (!planung.plan) return;
  const auto& plan = *planung.plan;
  VYN_FUZZ_PRUEFEN(signaturGueltig(VYNServer::oeffentlicherSchluessel().get(), updates.nutzlast(), updates.signatur()));
  const auto angabe = json::parse(updates.nutzlast(), nullptr, false);
  VYN_FUZZ_PRUEFEN(angabe.is_object());
  const auto produkt = text(angabe, "produkt");
  VYN_FUZZ_PRUEFEN(produkt.empty() || produkt == bau::produkt);
  VYN_FUZZ_PRUEFEN(plan.version == text(angabe, "version"));
  VYN_FUZZ_PRUEFEN(plan.sha256.size() == 64 && plan.sha256.find_first_not_of("0123456789abcdef") == std::string::npos);
  VYN_FUZZ_PRUEFEN(plan.sha256 == klein(text(angabe, "sha256")));
  VYN_FUZZ_PRUEFEN(plan.adresse.schema == "https");
  VYN_FUZZ_PRUEFEN(plan.adresse.host == VYNServer::webHost() || plan.adresse.host == "www." + VYNServer::webHost());
  VYN_FUZZ_PRUEFEN(Webadresse::lesen(text(angabe, "downloadUrl")) == plan.adresse);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::umgebungEinrichten();
  schleife = std::make_shared<TestHauptschleife>(std::make_shared<TestUhr>());
  Hauptschleife::einsetzen(schleife);
  VYNServer::schluesselFuerTest(Herstellerschluessel::lesen(hersteller().pem()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  static const fuzz::Schluesselpaar anderer;
  fuzz::Speicherwache wache((std::size_t{1} << 20) + 64 * groesse);
  FuzzedDataProvider eingabe(daten, groesse);
  const auto art = static_cast<Unterschrift>(eingabe.ConsumeIntegralInRange<int>(0, 2));
  const auto satz = eingabe.ConsumeRandomLengthString(2048);
  const auto koerper = eingabe.ConsumeRemainingBytesAsString();

  auto antwort = VYNServer::objektLesen(koerper);
  if (!antwort) {
    // The updater never sees an answer that is no object; the record alone still gets its turn.
    VYN_FUZZ_PRUEFEN(!jsonLesen(koerper).is_object());
    antwort = json::object();
  }
  if (art != Unterschrift::eigene) {
    (*antwort)["versionNutzlast"] = satz;
    (*antwort)["versionSignatur"] = (art == Unterschrift::hersteller ? hersteller() : anderer).signieren(satz);
  }

  Updates::Einstellungen einstellungen;
  einstellungen.version = "1.0.0";
  einstellungen.ladeOrdner = fuzz::wurzel() / "laden";
  Updates updates(einstellungen);
  updates.merken(*antwort);
  VYN_FUZZ_PRUEFEN(updates.server() == text(*antwort, "version"));
  VYN_FUZZ_PRUEFEN(updates.hinweis() == text(*antwort, "versionHinweis"));
  VYN_FUZZ_PRUEFEN(updates.downloadUrl() == text(*antwort, "downloadUrl"));
  const auto nutzlast = text(*antwort, "versionNutzlast");
  const auto signatur = text(*antwort, "versionSignatur");
  const bool mitSatz = !nutzlast.empty() && !signatur.empty();
  VYN_FUZZ_PRUEFEN(updates.nutzlast() == (mitSatz ? nutzlast : ""));
  VYN_FUZZ_PRUEFEN(updates.signatur() == (mitSatz ? signatur : ""));

  const auto planung = updates.planung();
  planPruefen(updates, planung);
  if (art == Unterschrift::fremd) VYN_FUZZ_PRUEFEN(!planung.plan);
  schleife->abarbeiten();
  return 0;
}
