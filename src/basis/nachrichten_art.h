// The type byte of a peer message. A received byte may hold a value outside this list (receive loops
// ignore what they do not handle); the enumeration's fixed underlying type carries it unchanged.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace vyn {

enum class NachrichtenArt : std::uint8_t {
  begruessung = 1,
  anmeldeNachweis = 2,
  anmeldeAntwort = 3,
  bildJpeg = 10,
  bildQuittung = 11,
  videoPaket = 12,
  schluesselbildAnfrage = 13,
  mausEreignis = 20,
  tastenEreignis = 21,
  helferEinstellungen = 22,
  gastFensterBefehl = 23,
  gegenstelleStatus = 24,
  helferSchluessel = 25,
  chatText = 30,
  sitzungEnde = 40,
  ordnerAnfrage = 50,
  ordnerAntwort = 51,
  dateiKopf = 52,
  dateiStueck = 53,
  dateiSchluss = 54,
  dateiAnforderung = 55,
  dateiStopp = 56,
  mikrofonTon = 60,
  mikrofonZustand = 61,
  ablageText = 70,
  appBefehl = 71,
  laufzeitPing = 80,
  laufzeitPong = 81,
};

inline constexpr std::array alleNachrichtenArten = {
    NachrichtenArt::begruessung,       NachrichtenArt::anmeldeNachweis,     NachrichtenArt::anmeldeAntwort,
    NachrichtenArt::bildJpeg,          NachrichtenArt::bildQuittung,        NachrichtenArt::videoPaket,
    NachrichtenArt::schluesselbildAnfrage, NachrichtenArt::mausEreignis,    NachrichtenArt::tastenEreignis,
    NachrichtenArt::helferEinstellungen, NachrichtenArt::gastFensterBefehl, NachrichtenArt::gegenstelleStatus,
    NachrichtenArt::helferSchluessel,  NachrichtenArt::chatText,            NachrichtenArt::sitzungEnde,
    NachrichtenArt::ordnerAnfrage,     NachrichtenArt::ordnerAntwort,       NachrichtenArt::dateiKopf,
    NachrichtenArt::dateiStueck,       NachrichtenArt::dateiSchluss,        NachrichtenArt::dateiAnforderung,
    NachrichtenArt::dateiStopp,        NachrichtenArt::mikrofonTon,         NachrichtenArt::mikrofonZustand,
    NachrichtenArt::ablageText,        NachrichtenArt::appBefehl,           NachrichtenArt::laufzeitPing,
    NachrichtenArt::laufzeitPong,
};
static_assert(alleNachrichtenArten.size() == 28);

// The bulk queue: pictures, folder listings and file data, which everything else overtakes. A file's
// end travels there too, so it can never overtake that file's chunks.
inline constexpr std::array massenArten = {NachrichtenArt::bildJpeg, NachrichtenArt::videoPaket,
                                           NachrichtenArt::ordnerAntwort, NachrichtenArt::dateiStueck,
                                           NachrichtenArt::dateiSchluss};
inline constexpr std::array bildArten = {NachrichtenArt::bildJpeg, NachrichtenArt::videoPaket};

constexpr bool istMassenArt(NachrichtenArt art) {
  return std::find(massenArten.begin(), massenArten.end(), art) != massenArten.end();
}
constexpr bool istBildArt(NachrichtenArt art) {
  return std::find(bildArten.begin(), bildArten.end(), art) != bildArten.end();
}

}  // namespace vyn
