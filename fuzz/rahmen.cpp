// The peer frame reader, plain and sealed. The first byte chooses the form. Plain: the rest is the
// byte stream as it comes off the wire. Sealed: the rest is a list of records, each either raw bytes
// put on the wire as they are or a message that this target seals with the reading key and the next
// frame counter, as an honest peer would.
//
// What must hold: reading ends (no hang) without a crash and without allocating far beyond the input;
// a sealed stream of honest frames is read back message for message and then ends; and the messages
// read, written again by a connection with the same key, give back exactly the bytes they were read
// from.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "basis/kanal.h"
#include "basis/verbindung.h"
#include "gegenstelle.h"
#include "rahmen.h"
#include "speicherwache.h"
#include "umgebung.h"

namespace {

using namespace vyn;
using vyn::fuzz::Gegenstelle;

const Schluessel lesenSchluessel = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
const Schluessel andererSchluessel = {0xA5};

struct Strom {
  Bytes bytes;
  // The messages an honest peer put into it; meaningful only when `nurEhrlich`.
  std::vector<Verbindung::Nachricht> gesiegelt;
  bool nurEhrlich = true;
};

// Lets go of a closed connection and waits until its reader and sender threads have too: what they
// still allocate on their way out belongs to this input, not to the next one's budget.
void ausklingen(std::shared_ptr<Verbindung> v) {
  const std::weak_ptr<Verbindung> weg = v;
  v.reset();
  while (!weg.expired()) std::this_thread::yield();
}

Strom versiegelterStrom(FuzzedDataProvider& eingabe) {
  Strom strom;
  Siegel siegel(lesenSchluessel);
  std::uint64_t zaehler = 0;
  while (eingabe.remaining_bytes() > 0) {
    if (eingabe.ConsumeIntegralInRange<int>(0, 3) == 0) {
      const auto roh = eingabe.ConsumeBytes<std::uint8_t>(eingabe.ConsumeIntegral<std::uint8_t>());
      strom.bytes.insert(strom.bytes.end(), roh.begin(), roh.end());
      strom.nurEhrlich = false;
      continue;
    }
    const auto art = eingabe.ConsumeIntegral<std::uint8_t>();
    const auto inhalt = eingabe.ConsumeBytes<std::uint8_t>(eingabe.ConsumeIntegral<std::uint16_t>());
    const auto rahmen = fuzz::siegelRahmen(siegel, zaehler++, art, inhalt);
    strom.bytes.insert(strom.bytes.end(), rahmen.begin(), rahmen.end());
    strom.gesiegelt.push_back({static_cast<NachrichtenArt>(art), inhalt});
  }
  return strom;
}

std::vector<Verbindung::Nachricht> allesLesen(const Bytes& strom, bool versiegelt) {
  auto [transport, gegenstelle] = Gegenstelle::paar();
  gegenstelle->einspeisen(strom);
  auto v = Verbindung::erstellen(std::make_unique<Kanal>(std::move(transport)), false);
  if (versiegelt) v->verschluesseln(andererSchluessel, lesenSchluessel);
  std::vector<Verbindung::Nachricht> gelesen;
  while (auto nachricht = v->lesen(std::chrono::seconds(1))) gelesen.push_back(std::move(*nachricht));
  VYN_FUZZ_PRUEFEN(!v->lesen());
  v->schliessen();
  ausklingen(std::move(v));
  return gelesen;
}

// What a connection writes for these messages, one after the other so that the queues keep their order.
Bytes wiederSchreiben(const std::vector<Verbindung::Nachricht>& nachrichten, bool versiegelt) {
  auto [transport, gegenstelle] = Gegenstelle::paar();
  auto v = Verbindung::erstellen(std::make_unique<Kanal>(std::move(transport)), false);
  if (versiegelt) v->verschluesseln(lesenSchluessel, andererSchluessel);
  std::size_t erwartet = 0;
  for (const auto& n : nachrichten) {
    VYN_FUZZ_PRUEFEN(v->senden(n.art, n.inhalt));
    erwartet += (versiegelt ? 4 + 1 + Siegel::tagLaenge : 5) + n.inhalt.size();
    VYN_FUZZ_PRUEFEN(gegenstelle->warteAufAusgang(erwartet));
  }
  v->schliessen();
  ausklingen(std::move(v));
  return gegenstelle->ausgang();
}

}  // namespace

VYN_FUZZ_NUR_UMGEBUNG()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  if (groesse == 0) return 0;
  fuzz::Speicherwache wache((std::size_t{2} << 20) + 64 * groesse);
  const bool versiegelt = daten[0] & 1;
  FuzzedDataProvider eingabe(daten + 1, groesse - 1);
  Strom strom;
  if (versiegelt) {
    strom = versiegelterStrom(eingabe);
  } else {
    strom.bytes = eingabe.ConsumeRemainingBytes<std::uint8_t>();
    strom.nurEhrlich = false;
  }

  const auto gelesen = allesLesen(strom.bytes, versiegelt);
  if (strom.nurEhrlich) {
    VYN_FUZZ_PRUEFEN(gelesen.size() == strom.gesiegelt.size());
    for (std::size_t i = 0; i < gelesen.size(); ++i) {
      VYN_FUZZ_PRUEFEN(gelesen[i].art == strom.gesiegelt[i].art && gelesen[i].inhalt == strom.gesiegelt[i].inhalt);
    }
  }
  const auto geschrieben = wiederSchreiben(gelesen, versiegelt);
  VYN_FUZZ_PRUEFEN(geschrieben.size() <= strom.bytes.size());
  VYN_FUZZ_PRUEFEN(std::equal(geschrieben.begin(), geschrieben.end(), strom.bytes.begin()));
  return 0;
}
