// The host's side of the login (messages 1, 2 and 3, and the helper's key), against a far end that the
// input drives. The input's last bytes choose (see `Lage`): whether the helper came through the relay,
// whether remote access is on and a session runs, whether a fixed password is set, and how the helper
// talks:
// - raw: the rest of the input is the byte stream as it comes off the wire;
// - key: a key message with the input's bytes as the helper's key, then the rest as raw bytes;
// - plain or sealed: an honest helper reads the greeting (and in the sealed form makes the key
//   exchange) and sends the input's text as its login; when the text is a JSON object, its "nachweis"
//   may be replaced by the proof of the device password, of the fixed password or of a wrong one.
//
// What must hold: no crash, no hang, no allocation far beyond the input (whatever length a frame
// announces: before the login none may exceed what a login needs); the greeting is well formed
// (and names no computer through the relay); and a login is accepted exactly when an honest helper
// proved a right password to a host that allows access and is free, without a cloud token, never in
// the clear through the relay, and as unattended exactly when it proved the fixed password.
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
#include "rahmen.h"
#include "speicherwache.h"
#include "umgebung.h"

namespace {

using namespace vyn;
using vyn::fuzz::Gegenstelle;

constexpr const char* geraetePasswort = "k7m2p9x4";
constexpr const char* festesPasswort = "Fest und sicher 1";

enum class Form { roh, schluessel, klar, versiegelt };
enum class Beweis { keiner, geraet, fest, falsch };

struct Lage {
  Form form;
  Beweis beweis;
  bool ueberServer;
  bool erlaubt;
  bool belegt;
  bool festGesetzt;

  explicit Lage(FuzzedDataProvider& e)
      : form(static_cast<Form>(e.ConsumeIntegralInRange<int>(0, 3))),
        beweis(static_cast<Beweis>(e.ConsumeIntegralInRange<int>(0, 3))),
        ueberServer(e.ConsumeBool()),
        erlaubt(e.ConsumeProbability<float>() < 0.9f),
        belegt(e.ConsumeProbability<float>() < 0.1f),
        festGesetzt(e.ConsumeBool()) {}
};

// The greeting as the helper reads it: the challenge, then a JSON object.
struct Gruss {
  Bytes zufall;
  json daten;
};

std::optional<Gruss> grussLesen(Gegenstelle& g) {
  // The greeting is the first frame the host writes, at once and in the clear.
  std::size_t gelesen = 0;
  const auto rahmen = fuzz::naechsterKlarRahmen(g, gelesen);
  if (!rahmen) return std::nullopt;
  VYN_FUZZ_PRUEFEN(rahmen->art == static_cast<std::uint8_t>(NachrichtenArt::begruessung));
  const auto& inhalt = rahmen->inhalt;
  VYN_FUZZ_PRUEFEN(inhalt.size() > Handschlag::zufallLaenge);
  Gruss gruss{Bytes(inhalt.begin(), inhalt.begin() + Handschlag::zufallLaenge),
              json::parse(inhalt.begin() + Handschlag::zufallLaenge, inhalt.end(), nullptr, false)};
  VYN_FUZZ_PRUEFEN(gruss.daten.is_object());
  return gruss;
}

// The helper's side of one exchange; decides what it sent and so what the host must conclude.
class Helfer {
 public:
  Helfer(const Lage& lage, std::string login) : lage_(lage), login_(std::move(login)) {}

  bool nachschub(Gegenstelle& g) {
    if (fertig_) return false;
    fertig_ = true;
    const auto gruss = grussLesen(g);
    if (!gruss) return false;
    VYN_FUZZ_PRUEFEN(Json::zeichen(gruss->daten, "name").oder("?").empty() == lage_.ueberServer);
    const auto hostSchluessel = Base64::dekodieren(Json::zeichen(gruss->daten, "schluessel").oder(""));
    VYN_FUZZ_PRUEFEN(hostSchluessel && hostSchluessel->size() == Schluesseltausch::derLaenge);

    if (lage_.form == Form::klar) {
      auto text = mitBeweis(Krypto::nachweis(passwort(), gruss->zufall, std::nullopt, std::nullopt));
      zuGross_ = text.size() > Handschlag::anmeldeGrenze;
      g.einspeisen(fuzz::klarRahmen(static_cast<std::uint8_t>(NachrichtenArt::anmeldeNachweis), alsBytes(text)));
      return true;
    }
    const Schluesseltausch tausch;
    const auto eigener = tausch.oeffentlich();
    const auto paar = tausch.ableiten(*hostSchluessel, gruss->zufall, *hostSchluessel, eigener);
    VYN_FUZZ_PRUEFEN(paar.has_value());
    Siegel siegel(paar->helferZuHost);
    auto text = mitBeweis(Krypto::nachweis(passwort(), gruss->zufall, BytesSicht(*hostSchluessel), BytesSicht(eigener)));
    zuGross_ = text.size() > Handschlag::anmeldeGrenze;
    auto strom = fuzz::klarRahmen(static_cast<std::uint8_t>(NachrichtenArt::helferSchluessel), eigener);
    const auto login = fuzz::siegelRahmen(siegel, 0, static_cast<std::uint8_t>(NachrichtenArt::anmeldeNachweis),
                                          alsBytes(text));
    strom.insert(strom.end(), login.begin(), login.end());
    g.einspeisen(strom);
    versiegelt_ = true;
    return true;
  }

  // What the host must decide about this exchange.
  bool mussAnnehmen() const {
    // A login larger than any a helper needs closes the connection before it is read.
    if (!gesendet_ || zuGross_ || !lage_.erlaubt || lage_.belegt || mitAusweis_) return false;
    if (lage_.ueberServer && !versiegelt_) return false;
    return bewiesen_ == Beweis::geraet || (bewiesen_ == Beweis::fest && lage_.festGesetzt);
  }
  bool unbeaufsichtigt() const { return bewiesen_ == Beweis::fest; }

 private:
  std::string passwort() const {
    switch (lage_.beweis) {
      case Beweis::geraet:
        return geraetePasswort;
      case Beweis::fest:
        return festesPasswort;
      default:
        return "falsch";
    }
  }

  std::string mitBeweis(const Bytes& beweis) {
    gesendet_ = true;
    auto objekt = json::parse(login_, nullptr, false);
    if (!objekt.is_object()) return login_;
    const auto ausweis = objekt.find("ausweis");
    mitAusweis_ = ausweis != objekt.end() && ausweis->is_string() && !ausweis->get<std::string>().empty();
    if (lage_.beweis == Beweis::keiner) return login_;
    objekt["nachweis"] = Base64::kodieren(beweis);
    bewiesen_ = lage_.beweis;
    return Json::text(objekt);
  }

  const Lage lage_;
  const std::string login_;
  bool fertig_ = false;
  bool gesendet_ = false;
  bool versiegelt_ = false;
  bool mitAusweis_ = false;
  bool zuGross_ = false;
  Beweis bewiesen_ = Beweis::keiner;
};

}  // namespace

VYN_FUZZ_NUR_UMGEBUNG()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  fuzz::Speicherwache wache((std::size_t{2} << 20) + 64 * groesse);
  FuzzedDataProvider eingabe(daten, groesse);
  const Lage lage(eingabe);

  Bytes roh;
  if (lage.form == Form::schluessel) {
    roh = fuzz::klarRahmen(static_cast<std::uint8_t>(NachrichtenArt::helferSchluessel),
                           eingabe.ConsumeBytes<std::uint8_t>(eingabe.ConsumeIntegralInRange<std::size_t>(0, 100)));
  }
  const auto rest = eingabe.ConsumeRemainingBytes<std::uint8_t>();
  roh.insert(roh.end(), rest.begin(), rest.end());

  auto helfer = std::make_shared<Helfer>(lage, std::string(rest.begin(), rest.end()));
  const bool ehrlich = lage.form == Form::klar || lage.form == Form::versiegelt;
  auto [transport, gegenstelle] =
      Gegenstelle::paar(ehrlich ? Gegenstelle::Nachschub([helfer](Gegenstelle& g) { return helfer->nachschub(g); })
                                : Gegenstelle::Nachschub());
  if (!ehrlich) gegenstelle->einspeisen(roh);
  auto v = Verbindung::erstellen(std::make_unique<Kanal>(std::move(transport)), lage.ueberServer);

  const Handschlag::Angaben angaben{"123456789", "Fuzz-Rechner", "mac", "VYN Remote", "1.0",
                                    geraetePasswort, lage.erlaubt, lage.belegt,
                                    lage.festGesetzt ? festesPasswort : ""};
  Fehlversuche fehler;
  const auto anmeldung = Handschlag::pruefen(v, angaben, fehler);
  v->schliessen();

  VYN_FUZZ_PRUEFEN(anmeldung.has_value() == (ehrlich && helfer->mussAnnehmen()));
  if (anmeldung) VYN_FUZZ_PRUEFEN(anmeldung->fest == helfer->unbeaufsichtigt());
  return 0;
}
