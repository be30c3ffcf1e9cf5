// The helper's side of the login (messages 1, 2 and 3), against a host that the input drives. The
// input's last bytes choose whether the host was reached through the relay and how it talks:
// - raw: the rest of the input is the byte stream as it comes off the wire;
// - honest: the host greets with the input's challenge and JSON text (into which it puts its real key
//   when the text is an object and the input says so), reads the helper's login, and answers with the
//   input's text, sealed when the key exchange took place.
//
// What must hold: no crash, no hang, no allocation far beyond the input; a login succeeds exactly when
// the host's answer says "ok": true and, through the relay, a key was exchanged; a failure closes the
// connection and carries a code word; when the host offered its key, the helper's key goes out in the
// clear and its login only sealed, with a proof the host can check.
#include <fuzzer/FuzzedDataProvider.h>

#include <optional>
#include <string>

#include "basis/base64.h"
#include "basis/handschlag.h"
#include "basis/json.h"
#include "basis/kanal.h"
#include "basis/krypto.h"
#include "basis/schluesseltausch.h"
#include "gegenstelle.h"
#include "helfer/helfer.h"
#include "rahmen.h"
#include "speicherwache.h"
#include "umgebung.h"

namespace {

using namespace vyn;
using vyn::fuzz::Gegenstelle;

constexpr const char* passwort = "k7m2p9x4";

// The honest host: its greeting, then its answer once it has read the helper's login.
class Host {
 public:
  Host(Bytes zufall, std::string gruss, std::string antwort, bool schluesselEinsetzen)
      : zufall_(std::move(zufall)), antwort_(std::move(antwort)) {
    auto objekt = json::parse(gruss, nullptr, false);
    if (schluesselEinsetzen && objekt.is_object()) {
      objekt["schluessel"] = Base64::kodieren(tausch_.oeffentlich());
      gruss = Json::text(objekt);
    }
    // Whether the helper will take this greeting as offering a key, read as it reads it.
    const auto daten = Json::objekt(gruss);
    if (const auto text = Json::zeichen(daten, "schluessel").wert) angeboten_ = Base64::dekodieren(*text);
    gruss_ = zufall_;
    gruss_.insert(gruss_.end(), gruss.begin(), gruss.end());
  }

  Bytes begruessung() const { return fuzz::klarRahmen(static_cast<std::uint8_t>(NachrichtenArt::begruessung), gruss_); }
  bool bietetSchluessel() const { return angeboten_.has_value(); }
  bool schluesselGeht() const { return angeboten_ && *angeboten_ == tausch_.oeffentlich(); }
  bool versiegelt() const { return versiegelt_; }
  // A greeting of nothing but the challenge is no greeting.
  bool grussLeer() const { return gruss_.size() == zufall_.size(); }

  bool nachschub(Gegenstelle& g) {
    if (fertig_) return false;
    fertig_ = true;
    return schluesselGeht() ? versiegeltAntworten(g) : klarAntworten(g);
  }

 private:
  bool klarAntworten(Gegenstelle& g) {
    const auto login = fuzz::naechsterKlarRahmen(g, gelesen_);
    if (!login) return false;
    VYN_FUZZ_PRUEFEN(login->art == static_cast<std::uint8_t>(NachrichtenArt::anmeldeNachweis));
    if (!angeboten_) beweisPruefen(login->inhalt, Krypto::nachweis(passwort, zufall_, std::nullopt, std::nullopt));
    g.einspeisen(fuzz::klarRahmen(static_cast<std::uint8_t>(NachrichtenArt::anmeldeAntwort), alsBytes(antwort_)));
    return true;
  }

  bool versiegeltAntworten(Gegenstelle& g) {
    // The helper's key comes in the clear, the login behind it only sealed.
    const auto schluessel = fuzz::naechsterKlarRahmen(g, gelesen_);
    if (!schluessel) return false;
    VYN_FUZZ_PRUEFEN(schluessel->art == static_cast<std::uint8_t>(NachrichtenArt::helferSchluessel));
    const auto oeffentlich = tausch_.oeffentlich();
    const auto paar = tausch_.ableiten(schluessel->inhalt, zufall_, oeffentlich, schluessel->inhalt);
    VYN_FUZZ_PRUEFEN(paar.has_value());
    const auto kopf = g.warteAufAusgang(gelesen_ + 4);
    if (!kopf) return false;
    const auto laenge = fuzz::le32(BytesSicht(*kopf).subspan(gelesen_));
    auto alles = g.warteAufAusgang(gelesen_ + 4 + laenge);
    if (!alles) return false;
    Siegel ein(paar->helferZuHost);
    std::span<std::uint8_t> rahmen(alles->data() + gelesen_ + 4, laenge);
    VYN_FUZZ_PRUEFEN(ein.oeffnen(Siegel::nonce(0), rahmen));
    VYN_FUZZ_PRUEFEN(rahmen[0] == static_cast<std::uint8_t>(NachrichtenArt::anmeldeNachweis));
    beweisPruefen(BytesSicht(rahmen).subspan(1, laenge - 1 - Siegel::tagLaenge),
                  Krypto::nachweis(passwort, zufall_, BytesSicht(oeffentlich), BytesSicht(schluessel->inhalt)));
    Siegel aus(paar->hostZuHelfer);
    g.einspeisen(fuzz::siegelRahmen(aus, 0, static_cast<std::uint8_t>(NachrichtenArt::anmeldeAntwort), alsBytes(antwort_)));
    versiegelt_ = true;
    return true;
  }

  static void beweisPruefen(BytesSicht login, const Bytes& erwartet) {
    const auto objekt = Json::objekt(alsText(login));
    const auto beweis = Base64::dekodieren(Json::zeichen(objekt, "nachweis").oder(""));
    VYN_FUZZ_PRUEFEN(beweis && Krypto::gleich(*beweis, erwartet));
  }

  const Schluesseltausch tausch_;
  Bytes zufall_;
  Bytes gruss_;
  std::string antwort_;
  std::optional<Bytes> angeboten_;
  std::size_t gelesen_ = 0;
  bool fertig_ = false;
  bool versiegelt_ = false;
};

}  // namespace

VYN_FUZZ_NUR_UMGEBUNG()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  fuzz::Speicherwache wache((std::size_t{2} << 20) + 64 * groesse);
  FuzzedDataProvider eingabe(daten, groesse);
  const bool ehrlich = eingabe.ConsumeBool();
  const bool ueberServer = eingabe.ConsumeBool();
  const bool schluesselEinsetzen = eingabe.ConsumeProbability<float>() < 0.7f;

  std::shared_ptr<Host> host;
  auto [transport, gegenstelle] = Gegenstelle::paar();
  if (ehrlich) {
    auto zufall = eingabe.ConsumeBytes<std::uint8_t>(Handschlag::zufallLaenge);
    zufall.resize(Handschlag::zufallLaenge);
    auto gruss = eingabe.ConsumeRandomLengthString(4096);
    auto antwort = eingabe.ConsumeRemainingBytesAsString();
    host = std::make_shared<Host>(std::move(zufall), std::move(gruss), std::move(antwort), schluesselEinsetzen);
    std::tie(transport, gegenstelle) = Gegenstelle::paar([host](Gegenstelle& g) { return host->nachschub(g); });
    gegenstelle->einspeisen(host->begruessung());
  } else {
    gegenstelle->einspeisen(eingabe.ConsumeRemainingBytes<std::uint8_t>());
  }
  auto v = Verbindung::erstellen(std::make_unique<Kanal>(std::move(transport)), ueberServer);

  const Helfer::Angaben angaben{passwort, "Fuzz Helfer", "987654321", "vyn", ueberServer ? "Internet" : "192.168.1.2"};
  auto ergebnis = Helfer::anmelden(v, angaben);
  VYN_FUZZ_PRUEFEN(ergebnis.fehler.has_value() != (ergebnis.v != nullptr));
  if (ergebnis.fehler) {
    VYN_FUZZ_PRUEFEN(!v->kanal().offen());
  } else {
    // Not "still open": the connection's reader may already have met the end of the fed bytes, which
    // is the peer hanging up after its answer.
    VYN_FUZZ_PRUEFEN(ergebnis.v == v);
    for (const auto& monitor : ergebnis.monitore) VYN_FUZZ_PRUEFEN(monitor.is_object());
  }
  if (host && host->grussLeer()) {
    VYN_FUZZ_PRUEFEN(ergebnis.fehler == "protokoll");
  } else if (host) {
    if (host->bietetSchluessel() && !host->schluesselGeht()) VYN_FUZZ_PRUEFEN(ergebnis.fehler == "protokoll");
    if (ueberServer && !host->bietetSchluessel()) VYN_FUZZ_PRUEFEN(ergebnis.fehler == "veraltet");
    if (ergebnis.v) VYN_FUZZ_PRUEFEN(host->versiegelt() || (!ueberServer && !host->bietetSchluessel()));
  }
  v->schliessen();
  return 0;
}
