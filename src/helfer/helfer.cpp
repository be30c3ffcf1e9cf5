#include "helfer/helfer.h"

#include <arpa/inet.h>

#include <algorithm>
#include <utility>

#include "basis/base64.h"
#include "basis/handschlag.h"
#include "basis/krypto.h"
#include "basis/rechner.h"
#include "basis/schluesseltausch.h"

namespace vyn::Helfer {

namespace {

// A host that says nothing about its displays has one of this size.
constexpr std::int64_t standardBreite = 1920;
constexpr std::int64_t standardHoehe = 1080;

// The displays of the host's hello: its list when that holds objects only, else one display of the
// hello's size.
std::vector<json> monitoreLesen(const json& hallo) {
  if (const auto liste = Json::liste(hallo, "monitore").wert) {
    if (std::all_of(liste->begin(), liste->end(), [](const json& m) { return m.is_object(); })) {
      return std::vector<json>(liste->begin(), liste->end());
    }
  }
  return {json{{"nr", 0},
               {"breite", Json::ganzzahl(hallo, "breite").oder(standardBreite)},
               {"hoehe", Json::ganzzahl(hallo, "hoehe").oder(standardHoehe)},
               {"haupt", true}}};
}

}  // namespace

HelferErgebnis anmelden(const std::shared_ptr<Verbindung>& v, const Angaben& angaben,
                        const std::optional<std::string>& erwarteteId) {
  HelferErgebnis ergebnis;
  ergebnis.adresse = angaben.adresse;
  const auto scheitern = [&](std::string wort) {
    v->schliessen();
    ergebnis.fehler = std::move(wort);
    return std::move(ergebnis);
  };

  const auto gruss = v->lesen(begruessungsFrist);
  if (!gruss || gruss->art != NachrichtenArt::begruessung || gruss->inhalt.size() <= Handschlag::zufallLaenge) {
    return scheitern("protokoll");
  }
  const BytesSicht zufall = BytesSicht(gruss->inhalt).first(Handschlag::zufallLaenge);
  const auto daten = Json::objekt(alsText(BytesSicht(gruss->inhalt).subspan(Handschlag::zufallLaenge)));
  ergebnis.name = Json::zeichen(daten, Handschlag::Begruessung::name).oder("?");
  ergebnis.typ = Json::zeichen(daten, Handschlag::Begruessung::typ).oder("windows");
  ergebnis.id = Json::zeichen(daten, Handschlag::Begruessung::id).oder("");
  if (erwarteteId && !ergebnis.id.empty() && ergebnis.id != *erwarteteId) {
    ergebnis.andereId = true;
    return scheitern("protokoll");
  }

  // A host that offers a key always gets the key exchange; only a LAN host that offers none is
  // served in the clear.
  std::optional<Bytes> hostSchluessel;
  if (const auto text = Json::zeichen(daten, Handschlag::Begruessung::schluessel).wert) {
    hostSchluessel = Base64::dekodieren(*text);
  }
  Bytes eigenerSchluessel;
  if (hostSchluessel) {
    const Schluesseltausch tausch;
    eigenerSchluessel = tausch.oeffentlich();
    const auto paar = tausch.ableiten(*hostSchluessel, zufall, *hostSchluessel, eigenerSchluessel);
    if (!paar) return scheitern("protokoll");
    // Queued before the keys are installed, so it still leaves in the clear.
    v->senden(NachrichtenArt::helferSchluessel, eigenerSchluessel);
    v->verschluesseln(paar->helferZuHost, paar->hostZuHelfer);
  } else if (v->ueberServer()) {
    return scheitern("veraltet");
  }

  const auto nachweis = hostSchluessel ? Krypto::nachweis(angaben.passwort, zufall, BytesSicht(*hostSchluessel),
                                                          BytesSicht(eigenerSchluessel))
                                       : Krypto::nachweis(angaben.passwort, zufall, std::nullopt, std::nullopt);
  json login = {
      {Handschlag::Nachweis::name, angaben.anzeigename},
      {Handschlag::Nachweis::rechner, Rechner::name()},
      {Handschlag::Nachweis::benutzer, Rechner::anmeldename()},
      {Handschlag::Nachweis::id, angaben.eigeneId},
      {Handschlag::Nachweis::design, angaben.design},
      {Handschlag::Nachweis::nachweis, Base64::kodieren(nachweis)},
  };
  // Only a token login names the key; a password login looks as it always did.
  if (!angaben.ausweis.empty()) login[Handschlag::Nachweis::ausweis] = angaben.ausweis;
  v->senden(NachrichtenArt::anmeldeNachweis, alsNutzlast(Json::text(login)));
  if (angaben.angefragt) angaben.angefragt();

  const auto antwort = v->lesen(antwortFrist);
  if (!antwort || antwort->art != NachrichtenArt::anmeldeAntwort) return scheitern("keineAntwort");
  const auto hallo = Json::objekt(alsText(antwort->inhalt));
  if (Json::schalter(hallo, Handschlag::Antwort::ok).wert != true) {
    return scheitern(Json::zeichen(hallo, Handschlag::Antwort::grund).oder("nein"));
  }
  // A host reached through the relay announces no name; its hello names its computer.
  if (ergebnis.name.empty() || ergebnis.name == "?") ergebnis.name = Json::zeichen(hallo, "rechner").oder("?");
  ergebnis.benutzer = Json::zeichen(hallo, "benutzer").oder("");
  ergebnis.monitore = monitoreLesen(hallo);
  ergebnis.v = v;
  return ergebnis;
}

bool istIp(std::string_view text) {
  if (text.find('.') == std::string_view::npos) return false;
  // The whole text must be the address: a NUL inside would end it early for the parser.
  if (text.find('\0') != std::string_view::npos) return false;
  const std::string kopie(text);
  in_addr adresse{};
  return ::inet_pton(AF_INET, kopie.c_str(), &adresse) == 1;
}

}  // namespace vyn::Helfer
