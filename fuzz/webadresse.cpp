// Web addresses from outside (the update record's download address, a redirect's "Location", the cloud
// address): the input is an address and, after its first line break, a reference resolved against it.
//
// What must hold: no crash, no allocation far beyond the input; an address that is read has a host
// and a path that begins with "/"; and the address written from its parts reads back as the same
// parts, so that the host that was checked is the host that is fetched. The same for a resolved
// reference.
#include <string>

#include "plattform/webadresse.h"
#include "speicherwache.h"
#include "umgebung.h"

namespace {

using namespace vyn;

void pruefen(const std::optional<Webadresse>& adresse) {
  if (!adresse) return;
  VYN_FUZZ_PRUEFEN(!adresse->host.empty());
  VYN_FUZZ_PRUEFEN(adresse->pfad.starts_with('/'));
  VYN_FUZZ_PRUEFEN(Webadresse::lesen(adresse->text()) == adresse);
}

}  // namespace

VYN_FUZZ_NUR_UMGEBUNG()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  fuzz::Speicherwache wache((std::size_t{1} << 20) + 64 * groesse);
  const std::string text(reinterpret_cast<const char*>(daten), groesse);
  const auto umbruch = text.find('\n');
  const auto basis = Webadresse::lesen(text.substr(0, umbruch));
  pruefen(basis);
  if (umbruch == std::string::npos) return 0;
  const auto verweis = text.substr(umbruch + 1);
  pruefen(Webadresse::lesen(verweis));
  if (basis) pruefen(Webadresse::aufloesen(*basis, verweis));
  return 0;
}
