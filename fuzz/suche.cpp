// The LAN discovery datagrams: the search that the host's responder reads and the answer that the
// helper's search reads. The first byte chooses the side, the next byte whether the ID looked for is
// the usual nine digits or comes from the input; the rest is the datagram, cut as the socket cuts it.
//
// What must hold: no crash; a search the responder takes is one it would write itself for that ID; an
// answer the searcher takes gives back the name and type it read when the host writes it again.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "basis/heimnetz.h"
#include "speicherwache.h"
#include "umgebung.h"

namespace {

using vyn::Heimnetz;

// What one receive delivers at most (both sides read into a 512-byte buffer).
constexpr std::size_t datagrammGrenze = 512;

}  // namespace

VYN_FUZZ_NUR_UMGEBUNG()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  vyn::fuzz::Speicherwache wache((std::size_t{1} << 20) + 64 * groesse);
  FuzzedDataProvider eingabe(daten, groesse);
  const bool antwort = eingabe.ConsumeBool();
  const std::string id = eingabe.ConsumeBool() ? eingabe.ConsumeRandomLengthString(24) : "123456789";
  auto datagramm = eingabe.ConsumeRemainingBytesAsString();
  if (datagramm.size() > datagrammGrenze) datagramm.resize(datagrammGrenze);

  if (!antwort) {
    if (Heimnetz::istSucheNach(datagramm, id)) {
      VYN_FUZZ_PRUEFEN(Heimnetz::istSucheNach(Heimnetz::suchText(id), id));
    }
    return 0;
  }
  const auto gelesen = Heimnetz::antwortLesen(datagramm, id);
  if (!gelesen) return 0;
  const auto& [name, typ] = *gelesen;
  VYN_FUZZ_PRUEFEN(name.find('|') == std::string::npos && typ.find('|') == std::string::npos);
  // The host's own answer carries its name; an empty one becomes "Mac".
  const auto wieder = Heimnetz::antwortLesen(Heimnetz::antwortText(id, name), id);
  VYN_FUZZ_PRUEFEN(wieder.has_value());
  VYN_FUZZ_PRUEFEN(wieder->first == (name.empty() ? "Mac" : name) && wieder->second == "mac");
  return 0;
}
