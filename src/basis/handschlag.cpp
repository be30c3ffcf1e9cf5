#include "basis/handschlag.h"

#include <atomic>
#include <utility>

#include "basis/ausweis.h"
#include "basis/base64.h"
#include "basis/json.h"
#include "basis/kennung.h"
#include "basis/krypto.h"
#include "basis/protokoll.h"
#include "basis/schlange.h"
#include "basis/schluesseltausch.h"
#include "basis/text.h"

namespace vyn::Handschlag {

namespace {

// The login message as the host reads it; every missing or mistyped key has its default.
struct Login {
  std::string name;
  std::string rechner;
  Bytes nachweis;
  std::string ausweis;

  static Login lesen(BytesSicht nutzlast) {
    const auto objekt = Json::objekt(alsText(nutzlast));
    Login login;
    const auto name = Json::zeichen(objekt, Nachweis::name);
    login.name = name.wert ? leerzeichenBeschneiden(*name.wert) : "?";
    login.rechner = Json::zeichen(objekt, Nachweis::rechner).oder(login.name);
    if (auto text = Json::zeichen(objekt, Nachweis::nachweis).wert) {
      login.nachweis = Base64::dekodieren(*text).value_or(Bytes{});
    }
    login.ausweis = Json::zeichen(objekt, Nachweis::ausweis).oder("");
    return login;
  }
};

// What the proofs are computed over: the challenge, and both public keys after a key exchange.
struct Austausch {
  Bytes zufall;
  Bytes hostSchluessel;
  std::optional<Bytes> helferSchluessel;

  bool beweist(const Bytes& nachweis, const std::string& passwort) const {
    // A proof for an empty password is something anyone can compute.
    if (Kennung::leer(passwort)) return false;
    const auto erwartet = helferSchluessel
                              ? Krypto::nachweis(passwort, zufall, BytesSicht(hostSchluessel), BytesSicht(*helferSchluessel))
                              : Krypto::nachweis(passwort, zufall, std::nullopt, std::nullopt);
    return Krypto::gleich(nachweis, erwartet);
  }
};

// The verdict on a login that was read in full: who logged in, or the refusal word.
struct Urteil {
  std::optional<Anmeldung> anmeldung;
  std::string grund;
};

Urteil abgelehnt(std::string_view grund) { return {std::nullopt, std::string(grund)}; }

Urteil entscheiden(const Login& login, const Austausch& austausch, bool ueberServer, const Angaben& angaben,
                   Fehlversuche& fehler) {
  if (!angaben.erlaubt) return abgelehnt(Grund::aus);
  if (angaben.belegt) return abgelehnt(Grund::belegt);
  // The lock-out check and the place this login takes are one step, so logins running side by side
  // cannot test more than the allowed number of proofs. The place is given back when it goes out of
  // scope, unless it became a recorded failure.
  auto platz = fehler.reservieren();
  if (!platz) return abgelehnt(Grund::gesperrt);

  if (!login.ausweis.empty()) {
    // A token is good only through the relay and sealed: on the LAN or in the clear it could be read
    // and replayed.
    if (!ueberServer || !austausch.helferSchluessel) return abgelehnt(Grund::ausweis);
    const auto pruefung = Ablage<Ausweispruefung>::teilen();
    // Without a cloud link in this process no token can be good.
    if (!pruefung) return abgelehnt(Grund::cloud);
    const auto urteil = pruefung->pruefenWartend(login.ausweis);
    if (urteil.angenommen) return {Anmeldung{urteil.name + " (VYN Cloud)", "", true}, {}};
    if (urteil.wort == Grund::ausweis) platz->fehlgeschlagen();
    return abgelehnt(urteil.wort);
  }

  if (austausch.beweist(login.nachweis, angaben.passwort)) return {Anmeldung{login.name, login.rechner, false}, {}};
  if (austausch.beweist(login.nachweis, angaben.fest)) return {Anmeldung{login.name, login.rechner, true}, {}};
  platz->fehlgeschlagen();
  return abgelehnt(Grund::passwort);
}

std::optional<Anmeldung> abbrechen(Verbindung& verbindung) {
  verbindung.schliessen();
  return std::nullopt;
}

// Where a login came from, for the log. Through the relay the host never learns the helper's address.
std::string anmeldeHerkunft(Verbindung& verbindung) {
  if (verbindung.ueberServer()) return "über VYN-Server";
  const auto adresse = verbindung.kanal().gegenstelle();
  return "von " + (adresse.empty() ? std::string("unbekannter Adresse") : adresse);
}

// The name a refused helper gave is left out: it is anyone's to choose, line breaks included, and
// would let a stranger write lines of their own into the log.
void anmeldeFehlerMelden(Verbindung& verbindung, std::string_view grund, Fehlversuche& fehler) {
  const auto herkunft = anmeldeHerkunft(verbindung);
  if (grund == Grund::gesperrt) {
    const auto zurueck = fehler.sperreMelden();
    if (!zurueck) return;
    std::string zeile = "Abgelehnt (gesperrt): Anmeldung " + herkunft;
    if (*zurueck > 0) zeile += " (dazu " + std::to_string(*zurueck) + " weitere seit der letzten Meldung)";
    Protokoll::schreiben(zeile);
    return;
  }
  const auto anzahl = fehler.fehlschlaege();
  std::string zeile = grund == Grund::passwort ? "Falsches Passwort: Anmeldung " : "Ausweis abgelehnt: Anmeldung ";
  zeile += herkunft + " (" + std::to_string(anzahl) + ". Fehlversuch in 300 s)";
  if (anzahl >= Fehlversuche::grenze) zeile += ", Anmeldungen jetzt gesperrt";
  Protokoll::schreiben(zeile);
}

}  // namespace

std::optional<Anmeldung> pruefen(const std::shared_ptr<Verbindung>& verbindung, const Angaben& angaben,
                                 Fehlversuche& fehler) {
  Austausch austausch{Krypto::zufall(zufallLaenge), {}, std::nullopt};
  const Schluesseltausch tausch;
  austausch.hostSchluessel = tausch.oeffentlich();
  verbindung->grenzeSetzen(anmeldeGrenze);

  const json gruss = {
      {Begruessung::id, angaben.id},
      {Begruessung::name, verbindung->ueberServer() ? std::string() : angaben.name},
      {Begruessung::typ, angaben.typ},
      {Begruessung::version, angaben.version},
      {Begruessung::programm, angaben.programm},
      {Begruessung::schluessel, Base64::kodieren(austausch.hostSchluessel)},
  };
  Bytes begruessung = austausch.zufall;
  const auto text = Json::text(gruss);
  begruessung.insert(begruessung.end(), text.begin(), text.end());
  verbindung->senden(NachrichtenArt::begruessung, std::move(begruessung));

  // Each read has its own limit, which a helper trickling a byte now and then would renew again and
  // again; the whole login gets the same limit once. Closing the channel ends whichever read waits.
  auto& uhr = Uhr::gemeinsam();
  const auto abgelaufen = std::make_shared<std::atomic<bool>>(false);
  const auto wecker = uhr.nach(lesefrist, [abgelaufen, schwach = std::weak_ptr<Verbindung>(verbindung)] {
    *abgelaufen = true;
    if (auto v = schwach.lock()) v->kanal().schliessen();
  });
  const auto gelesen = [&]() -> std::optional<Verbindung::Nachricht> {
    auto nachricht = verbindung->lesen(lesefrist);
    if (!nachricht) return std::nullopt;
    if (nachricht->art == NachrichtenArt::helferSchluessel) {
      const auto paar = tausch.ableiten(nachricht->inhalt, austausch.zufall, austausch.hostSchluessel, nachricht->inhalt);
      if (!paar) return std::nullopt;
      verbindung->verschluesseln(paar->hostZuHelfer, paar->helferZuHost);
      austausch.helferSchluessel = std::move(nachricht->inhalt);
      return verbindung->lesen(lesefrist);
    }
    // Through the relay the login is never read in the clear.
    if (verbindung->ueberServer()) return std::nullopt;
    return nachricht;
  }();
  uhr.absagen(wecker);
  // The time limit may have run out just after the login came.
  if (!gelesen || gelesen->art != NachrichtenArt::anmeldeNachweis || *abgelaufen) {
    return abbrechen(*verbindung);
  }

  const auto login = Login::lesen(gelesen->inhalt);
  auto urteil = entscheiden(login, austausch, verbindung->ueberServer(), angaben, fehler);
  if (urteil.anmeldung) {
    // Logged in: the session's frames (pictures, file pieces) may be as large as any.
    verbindung->grenzeSetzen(Verbindung::maxInhalt);
    return urteil.anmeldung;
  }
  if (urteil.grund == Grund::passwort || urteil.grund == Grund::gesperrt ||
      (urteil.grund == Grund::ausweis && verbindung->ueberServer() && austausch.helferSchluessel)) {
    anmeldeFehlerMelden(*verbindung, urteil.grund, fehler);
  }
  ablehnen(verbindung, urteil.grund);
  return std::nullopt;
}

void ablehnen(const std::shared_ptr<Verbindung>& verbindung, std::string_view grund) {
  const json antwort = {{Antwort::ok, false}, {Antwort::grund, std::string(grund)}};
  verbindung->senden(NachrichtenArt::anmeldeAntwort, alsNutzlast(Json::text(antwort)));
  // The refusal needs a moment on the wire before the close; the queued work holds the connection.
  Pool::gemeinsam().spaeter(schliessVerzug, [verbindung] { verbindung->schliessen(); });
}

}  // namespace vyn::Handschlag
