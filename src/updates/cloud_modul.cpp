#include "updates/cloud_modul.h"

#include <cmath>
#include <condition_variable>
#include <limits>
#include <thread>

#include "basis/base64.h"
#include "basis/programm.h"
#include "basis/protokoll.h"
#include "basis/rechner.h"
#include "basis/schluesselbund.h"
#include "basis/text.h"
#include "vyn/bau.h"
#include "plattform/hauptthread.h"
#include "plattform/uhr.h"
#include "plattform/vorgaben.h"
#include "plattform/webzugang.h"

namespace vyn {

namespace {

constexpr const char* kontoSchluessel = "cloudSchluessel";
constexpr auto meldeTakt = std::chrono::seconds(86400);

// Hands the login's token checks to the shared cloud link; connection threads call it.
class CloudPruefung final : public Ausweispruefung {
 public:
  AusweisUrteil pruefenWartend(const std::string& ausweis) override {
    return CloudModul::gemeinsam().ausweisPruefenWartend(ausweis);
  }
};

AusweisUrteil abgelehnt(std::string wort) { return {false, {}, std::move(wort)}; }

bool beginntKlein(std::string_view text, std::string_view anfang) {
  if (text.size() < anfang.size()) return false;
  for (std::size_t i = 0; i < anfang.size(); ++i) {
    char z = text[i];
    if (z >= 'A' && z <= 'Z') z = static_cast<char>(z - 'A' + 'a');
    if (z != anfang[i]) return false;
  }
  return true;
}

bool erfolg(int status) { return status >= 200 && status <= 299; }

// "exp" as whole seconds: a fraction is dropped; missing or not a number is 0; a value that is not
// finite or lies outside the 64-bit range has no meaning here and refuses.
std::optional<std::int64_t> ablauf(const json& wert) {
  if (wert.is_number_unsigned()) {
    const auto zahl = wert.get<std::uint64_t>();
    if (zahl > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(zahl);
  }
  if (wert.is_number_integer()) return wert.get<std::int64_t>();
  if (wert.is_number_float()) {
    const double zahl = std::trunc(wert.get<double>());
    // 2^63 is exact as a double; everything below it and at or above -2^63 converts.
    if (!std::isfinite(zahl) || zahl >= 9223372036854775808.0 || zahl < -9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(zahl);
  }
  return 0;
}

std::int64_t saettigendPlus(std::int64_t a, std::int64_t b) {
  std::int64_t summe = 0;
  return __builtin_add_overflow(a, b, &summe) ? std::numeric_limits<std::int64_t>::max() : summe;
}

std::int64_t jetztSekunden() { return static_cast<std::int64_t>(Uhr::gemeinsam().sekundenSeit1970()); }

// Only blanks and tabs: a line break inside a cloud user's name is kept for the name itself.
std::string blankeBeschneiden(std::string_view text) {
  const auto anfang = text.find_first_not_of(" \t");
  if (anfang == std::string_view::npos) return {};
  const auto ende = text.find_last_not_of(" \t");
  return std::string(text.substr(anfang, ende - anfang + 1));
}

}  // namespace

namespace {

std::string eingebauteVermittlung() { return std::string(bau::relaisHost) + ":" + std::to_string(bau::relaisPort); }

// The icon as the cloud takes it, a data address; "" without one, and the cloud shows its own.
const std::string& logo() {
  static const std::string text = [] {
    const auto png = cloudLogoPng();
    return png.empty() ? std::string() : "data:image/png;base64," + Base64::kodieren(png);
  }();
  return text;
}

}  // namespace

CloudModul::CloudModul() : vermittlung_(eingebauteVermittlung()) {}

// The queue runs what is queued before it stops.
CloudModul::~CloudModul() = default;

CloudModul& CloudModul::gemeinsam() {
  static CloudModul modul;
  return modul;
}

void CloudModul::einrichten(const std::string& id, const std::string& vermittlung) {
  nurHauptthread();
  {
    std::scoped_lock lock(sperre_);
    vynId_ = id;
    vermittlung_ = vermittlung.empty() ? eingebauteVermittlung() : vermittlung;
  }
  // The link flag is read off the main thread: the keychain may take a round trip.
  schlange_.einreihen([this] {
    const bool verknuepft = schluessel().has_value();
    Hauptschleife::gemeinsam().posten([this, verknuepft] { verknuepft_ = verknuepft; });
    meldenJetzt();
  });
  taktUhr_ = Hauptschleife::gemeinsam().takt(meldeTakt, [this] { melden(); });
}

std::string CloudModul::id() const {
  std::scoped_lock lock(sperre_);
  return vynId_;
}

std::string CloudModul::vermittlung() const {
  std::scoped_lock lock(sperre_);
  return vermittlung_;
}

void CloudModul::grenzenSetzen(Grenzen grenzen) {
  std::scoped_lock lock(sperre_);
  grenzen_ = grenzen;
}

void CloudModul::leeren() { schlange_.leeren(); }

json CloudModul::zustand() const {
  nurHauptthread();
  return {{"verknuepft", verknuepft_},
          {"basis", Vorgaben::gemeinsam().text("cloudBasis").value_or("")},
          {"fehler", letzterFehler_}};
}

std::string CloudModul::adresseNormal(std::string_view adresse) {
  std::string text = leerraumBeschneiden(adresse);
  while (!text.empty() && text.back() == '/') text.pop_back();
  if (text.empty()) return {};
  if (beginntKlein(text, "http://") || beginntKlein(text, "https://")) return text;
  return "https://" + text;
}

std::string CloudModul::modulKennung() const { return "vyn-remote-" + id(); }

std::string CloudModul::anfrageBasis() const {
  auto& vorgaben = Vorgaben::gemeinsam();
  auto adresse = vorgaben.text("cloudAdresse").value_or("");
  if (!adresse.empty()) return adresse;
  return vorgaben.text("cloudBasis").value_or("");
}

std::optional<std::string> CloudModul::schluessel() const {
  if (Vorgaben::gemeinsam().text("cloudBasis").value_or("").empty()) return std::nullopt;
  auto wert = Schluesselbund::lesen(kontoSchluessel);
  if (!wert || wert->empty()) return std::nullopt;
  return wert;
}

json CloudModul::angaben(const std::optional<std::string>& code) const {
  const auto teile = teilen(vermittlung(), ':', true);
  const std::string host = teile.empty() ? std::string(bau::relaisHost) : teile[0];
  const std::string port = teile.size() < 2 ? std::to_string(bau::relaisPort) : teile[1];
  auto rechner = Rechner::name();
  if (rechner.empty()) rechner = "Mac";
  const std::string name = "VYN Remote " + rechner;
  json aus = {
      {"version", Programm::version()},
      {"name", {{"de", name}, {"en", name}}},
      {"logo", logo()},
      {"url", "https://" + host + ":" + port + "/cloud/" + id()},
      {"symbol", "bildschirm"},
      {"sperrmodus", json::array({"steuern"})},
  };
  if (code) {
    aus["code"] = leerraumBeschneiden(*code);
    aus["kennung"] = modulKennung();
    aus["art"] = "extern";
    aus["oeffnen"] = "vyn-cloud-anmelden";
    aus["menue"] = true;
    aus["hilfe"] = std::string(bau::hilfeseite);
  }
  return aus;
}

CloudAntwort CloudModul::anfrage(const std::string& adresse, const std::string& methode,
                                 const std::optional<json>& koerper, bool modul) const {
  CloudAntwort antwort;
  // Over plain http the module key would travel in the clear and a forged answer would let a stranger
  // in: such a base fails like an unreachable cloud.
  auto ziel = beginntKlein(adresse, "https://") ? Webadresse::lesen(adresse) : std::nullopt;
  if (!ziel) {
    antwort.fehler = "keine HTTPS-Adresse";
    return antwort;
  }
  Grenzen grenzen;
  {
    std::scoped_lock lock(sperre_);
    grenzen = grenzen_;
  }
  WebAnfrage web;
  web.methode = methode;
  web.adresse = *ziel;
  web.kopfzeilen.push_back("User-Agent: VYN Remote macOS " + Programm::version());
  if (modul) web.kopfzeilen.push_back("X-VYN-Modul-Schluessel: " + Schluesselbund::lesen(kontoSchluessel).value_or(""));
  if (koerper) {
    web.kopfzeilen.push_back("Content-Type: application/json");
    web.koerper = Json::text(*koerper);
  }
  web.zusatzCA = zusatzCAausVorgaben();
  web.leerlauf = grenzen.leerlauf;
  web.gesamt = grenzen.gesamt;
  web.hoechstens = grenzen.antwortHoechstens;
  auto gesammelt = Webzugang::gemeinsam().anfrage(web);
  if (gesammelt.ergebnis.fehler != WebFehler::keiner) {
    antwort.fehler = gesammelt.ergebnis.beschreibung;
    return antwort;
  }
  antwort.gesendet = true;
  antwort.status = gesammelt.ergebnis.kopf.status;
  antwort.koerper = std::move(gesammelt.koerper);
  return antwort;
}

void CloudModul::melder(std::optional<std::string> fehler, std::optional<bool> verknuepft) {
  Hauptschleife::gemeinsam().posten([this, fehler = std::move(fehler), verknuepft] {
    if (fehler) letzterFehler_ = *fehler;
    if (verknuepft) verknuepft_ = *verknuepft;
    if (geaendert) geaendert();
  });
}

std::pair<bool, std::string> CloudModul::verknuepfen(const std::string& adresse, const std::string& code) {
  nichtAufHauptthread();
  std::pair<bool, std::string> ergebnis;
  schlange_.einreihen([&] { ergebnis = verknuepfenJetzt(adresse, code); });
  schlange_.leeren();
  return ergebnis;
}

std::pair<bool, std::string> CloudModul::verknuepfenJetzt(const std::string& eingabe, const std::string& rohCode) {
  const auto adresse = adresseNormal(eingabe);
  const auto code = leerraumBeschneiden(rohCode);
  if (adresse.empty() || graphemZahl(code) < 8 || !beginntKlein(adresse, "https://")) return {false, "eingabe"};
  const auto antwort = anfrage(adresse + "/api/kern/verknuepfen", "POST", angaben(code), false);
  if (!antwort.gesendet) {
    Protokoll::schreiben("VYN Cloud verknüpfen: " + antwort.fehler);
    return {false, "nichtErreichbar"};
  }
  if (antwort.status == 401) return {false, "kopplungscode"};
  if (!erfolg(antwort.status)) return {false, "server"};
  const auto link = verknuepfAntwortLesen(antwort.koerper);
  if (!link) return {false, "server"};
  if (!Schluesselbund::nurDauerhaftSchreiben(kontoSchluessel, link->schluessel)) {
    Protokoll::schreiben("VYN Cloud verknüpfen: Schlüsselbund nicht erreichbar");
    return {false, "server"};
  }
  auto& vorgaben = Vorgaben::gemeinsam();
  vorgaben.setzen("cloudBasis", link->basis ? adresseNormal(*link->basis) : adresse);
  vorgaben.setzen("cloudAdresse", adresse);
  vorgaben.setzen("cloudInstanz", link->instanz);
  melder(std::string(), true);
  Protokoll::schreiben("VYN Cloud verknüpft: " + adresse + " als " + modulKennung());
  // Queued behind this step, so its outcome is published after the link's.
  melden();
  return {true, ""};
}

void CloudModul::melden() {
  schlange_.einreihen([this] { meldenJetzt(); });
}

void CloudModul::meldenJetzt() {
  if (!schluessel()) return;
  const auto antwort = anfrage(anfrageBasis() + "/api/kern/melden", "POST", angaben(std::nullopt), true);
  if (!antwort.gesendet) {
    melder(std::string("nichtErreichbar"), std::nullopt);
  } else if (antwort.status == 401) {
    Protokoll::schreiben("VYN Cloud: Verknüpfung wurde in der Cloud gelöst");
    loeschen();
  } else if (!erfolg(antwort.status)) {
    melder(std::string("server"), std::nullopt);
  } else {
    melder(std::string(), std::nullopt);
  }
}

void CloudModul::trennen() {
  nichtAufHauptthread();
  schlange_.einreihen([this] { trennenJetzt(); });
  schlange_.leeren();
}

void CloudModul::trennenJetzt() {
  if (schluessel()) anfrage(anfrageBasis() + "/api/kern/verknuepfen", "DELETE", std::nullopt, true);
  loeschen();
}

void CloudModul::loeschen() {
  auto& vorgaben = Vorgaben::gemeinsam();
  for (const char* schluessel : {"cloudBasis", "cloudAdresse", "cloudInstanz"}) vorgaben.entfernen(schluessel);
  if (!Schluesselbund::schreiben(kontoSchluessel, std::nullopt)) {
    Protokoll::schreiben("VYN Cloud: Schlüssel nicht aus dem Schlüsselbund entfernt");
  }
  melder(std::string(), false);
}

std::string CloudModul::protokollName(std::string_view name) {
  std::string aus(name);
  for (auto& z : aus) {
    const auto u = static_cast<unsigned char>(z);
    if (u < 0x20 || u == 0x7f) z = ' ';
  }
  // NEL, line and paragraph separators end a line too.
  for (const std::string_view umbruch : {"\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9"}) {
    for (auto stelle = aus.find(umbruch); stelle != std::string::npos; stelle = aus.find(umbruch, stelle)) {
      // One character in place of several; replace() with a literal trips g++ 12's false overlap
      // warning at -O3.
      aus[stelle] = ' ';
      aus.erase(stelle + 1, umbruch.size() - 1);
    }
  }
  return aus;
}

std::optional<CloudVerknuepfung> CloudModul::verknuepfAntwortLesen(std::string_view koerper) {
  // Not an object, or nested deeper than any answer needs, counts as an empty object.
  const auto objekt = Json::objekt(koerper);
  auto schluessel = Json::zeichen(objekt, "modul_schluessel").oder("");
  const auto kern = Json::objektFeld(objekt, "kern");
  if (schluessel.empty() || !kern.wert) return std::nullopt;
  return CloudVerknuepfung{std::move(schluessel), Json::zeichen(*kern.wert, "basis").wert,
                           Json::zeichen(*kern.wert, "instanz").oder("")};
}

std::pair<AusweisUrteil, std::int64_t> CloudModul::ausweisAntwortLesen(std::string_view koerper,
                                                                      const std::string& modul,
                                                                      const std::string& instanz,
                                                                      std::int64_t jetzt) {
  // Garbage, an array or a text nested deeper than any answer needs: an empty object, which fits no
  // module.
  const auto objekt = Json::objekt(koerper);
  const auto a = Json::objektFeld(objekt, "ausweis");
  if (!a.wert) return {abgelehnt("ausweis"), 0};
  const json& ausweis = *a.wert;
  if (Json::zeichen(ausweis, "modul").wert != modul) return {abgelehnt("ausweis"), 0};
  if (!instanz.empty() && Json::zeichen(ausweis, "instanz").wert != instanz) return {abgelehnt("ausweis"), 0};
  const auto exp = ablauf(ausweis.contains("exp") ? ausweis.at("exp") : json());
  if (!exp || *exp < jetzt) return {abgelehnt("ausweis"), 0};
  if (Json::zeichen(ausweis, "rolle").wert != std::optional<std::string>("verwalter")) return {abgelehnt("rolle"), 0};
  std::string name = Json::zeichen(ausweis, "name").oder("");
  if (name.empty()) name = Json::zeichen(ausweis, "benutzer").oder("VYN Cloud");
  name = graphemAnfang(blankeBeschneiden(name), nameHoechstens);
  return {{true, std::move(name), {}}, *exp};
}

AusweisUrteil CloudModul::ausweisPruefen(const std::string& ausweis) {
  const auto schluesselWert = schluessel();
  if (!schluesselWert) return abgelehnt("cloud");
  if (graphemZahl(ausweis) > ausweisHoechstens) return abgelehnt("ausweis");
  {
    std::scoped_lock lock(sperre_);
    const auto jetzt = jetztSekunden();
    std::erase_if(benutzt_, [jetzt](const auto& eintrag) { return eintrag.second <= jetzt; });
    if (benutzt_.contains(ausweis)) return abgelehnt("ausweis");
  }
  const auto antwort = anfrage(anfrageBasis() + "/api/kern/ausweis", "POST", json{{"ausweis", ausweis}}, true);
  if (!antwort.gesendet) return abgelehnt("cloudFehler");
  if (antwort.status == 401) {
    if (antwort.koerper.find("\"modul\"") != std::string::npos) {
      loeschen();
      return abgelehnt("cloud");
    }
    return abgelehnt("ausweis");
  }
  if (!erfolg(antwort.status)) return abgelehnt("cloudFehler");
  auto [urteil, exp] = ausweisAntwortLesen(antwort.koerper, modulKennung(),
                                           Vorgaben::gemeinsam().text("cloudInstanz").value_or(""), jetztSekunden());
  if (!urteil.angenommen) return urteil;
  {
    std::scoped_lock lock(sperre_);
    benutzt_[ausweis] = saettigendPlus(exp, 60);
  }
  Protokoll::schreiben("VYN Cloud: Ausweis von " + protokollName(urteil.name) + " angenommen");
  return urteil;
}

namespace {

// Carries one check's result to the waiting login thread; the check's thread owns it with the waiter.
struct Kiste {
  std::mutex sperre;
  std::condition_variable signal;
  bool fertig = false;
  bool abgelaufen = false;
  AusweisUrteil urteil = abgelehnt("cloudFehler");
};

}  // namespace

AusweisUrteil CloudModul::ausweisPruefenWartend(const std::string& ausweis) {
  std::chrono::milliseconds warten;
  {
    std::scoped_lock lock(sperre_);
    warten = grenzen_.warten;
  }
  auto kiste = std::make_shared<Kiste>();
  // A thread of its own, never a pool's: the pool's few threads close refused logins, and a slow
  // cloud must not hold them. The check runs to its end even after the waiter has given up.
  std::thread([this, kiste, ausweis] {
    auto urteil = ausweisPruefen(ausweis);
    std::scoped_lock lock(kiste->sperre);
    kiste->urteil = std::move(urteil);
    kiste->fertig = true;
    kiste->signal.notify_all();
  }).detach();
  const auto wecker = Uhr::gemeinsam().nach(warten, [kiste] {
    std::scoped_lock lock(kiste->sperre);
    kiste->abgelaufen = true;
    kiste->signal.notify_all();
  });
  std::unique_lock lock(kiste->sperre);
  kiste->signal.wait(lock, [&] { return kiste->fertig || kiste->abgelaufen; });
  const auto urteil = kiste->fertig ? kiste->urteil : abgelehnt("cloudFehler");
  lock.unlock();
  Uhr::gemeinsam().absagen(wecker);
  return urteil;
}

std::shared_ptr<Ausweispruefung> cloudAusweispruefung() { return std::make_shared<CloudPruefung>(); }

}  // namespace vyn
