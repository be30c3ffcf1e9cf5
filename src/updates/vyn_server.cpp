#include "updates/vyn_server.h"

#include <unicode/uchar.h>

#include <cassert>
#include <charconv>
#include <mutex>
#include <vector>

#include "basis/json.h"
#include "basis/text.h"
#include "plattform/hauptschleife.h"
#include "plattform/json_lesen.h"
#include "plattform/webzugang.h"
#include "vyn/bau.h"

namespace vyn {

namespace {

constexpr const char* unlesbar = "Unlesbare Antwort vom Server.";

// One part of a version: its leading run of numeric characters as a decimal number; 0 when there is
// none or it is no plain ASCII number of at most 64 bits.
std::int64_t teilZahl(std::string_view teil) {
  std::size_t ende = 0;
  bool nurAscii = true;
  bool weiter = true;
  zeichenweise(teil, [&](std::int32_t zeichen, std::string_view bytes) {
    if (!weiter) return;
    if (zeichen < 0 || u_getIntPropertyValue(zeichen, UCHAR_NUMERIC_TYPE) == U_NT_NONE) {
      weiter = false;
      return;
    }
    if (zeichen < '0' || zeichen > '9') nurAscii = false;
    ende += bytes.size();
  });
  if (ende == 0 || !nurAscii) return 0;
  std::int64_t zahl = 0;
  const auto [rest, fehler] = std::from_chars(teil.data(), teil.data() + ende, zahl);
  if (fehler != std::errc() || rest != teil.data() + ende) return 0;
  return zahl;
}

std::vector<std::int64_t> teile(std::string_view version) {
  std::vector<std::int64_t> zahlen;
  for (const auto& teil : teilen(version, '.', true)) zahlen.push_back(teilZahl(teil));
  return zahlen;
}

std::mutex& schluesselSperre() {
  static std::mutex m;
  return m;
}
std::shared_ptr<const Herstellerschluessel>& testSchluessel() {
  static std::shared_ptr<const Herstellerschluessel> s;
  return s;
}

}  // namespace

VYNServer::Antwort VYNServer::anfrage(std::string_view pfad, const nlohmann::json& koerper) {
  if (auto schleife = Ablage<Hauptschleife>::teilen()) {
    assert(!schleife->istHauptthread() && "VYNServer::anfrage blocks and must not run on the main thread");
  }
  auto adresse = Webadresse::lesen("https://" + webHost() + std::string(pfad));
  if (!adresse || adresse->host != webHost()) return {0, std::nullopt, "Adresse"};

  WebAnfrage anfrage;
  anfrage.methode = "POST";
  anfrage.adresse = std::move(*adresse);
  anfrage.kopfzeilen = {"Content-Type: application/json", "User-Agent: " + nutzerAgent()};
  anfrage.koerper = Json::text(koerper);
  anfrage.zusatzCA = zusatzCAausVorgaben();
  anfrage.leerlauf = leerlauf;
  anfrage.gesamt = gesamt;
  anfrage.hoechstens = hoechstens;

  const GesammelteAntwort antwort = Webzugang::gemeinsam().anfrage(anfrage);
  switch (antwort.ergebnis.fehler) {
    case WebFehler::keiner:
      break;
    case WebFehler::zuGross:
      return {antwort.ergebnis.kopf.status, std::nullopt, unlesbar};
    case WebFehler::zeit:
      return {0, std::nullopt, "Zeitüberschreitung: Der Server hat nicht rechtzeitig geantwortet."};
    default:
      return {0, std::nullopt, "Keine Verbindung: " + antwort.ergebnis.beschreibung};
  }
  auto objekt = objektLesen(antwort.koerper);
  if (!objekt) return {antwort.ergebnis.kopf.status, std::nullopt, unlesbar};
  return {antwort.ergebnis.kopf.status, std::move(objekt), std::nullopt};
}

std::optional<nlohmann::json> VYNServer::objektLesen(std::string_view koerper) {
  // The updater copies parts of the answer: nesting beyond the limit would overflow the stack there.
  auto objekt = jsonLesen(koerper);
  if (!objekt.is_object()) return std::nullopt;
  return objekt;
}

bool VYNServer::neuer(std::string_view a, std::string_view b) {
  const auto erste = teile(a);
  const auto zweite = teile(b);
  for (std::size_t i = 0; i < std::max(erste.size(), zweite.size()); ++i) {
    const std::int64_t x = i < erste.size() ? erste[i] : 0;
    const std::int64_t y = i < zweite.size() ? zweite[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

bool VYNServer::eigeneAdresse(const std::optional<Webadresse>& adresse) {
  if (!adresse || adresse->schema != "https") return false;
  return adresse->host == webHost() || adresse->host == "www." + webHost();
}

bool VYNServer::eigeneAdresse(const std::optional<std::string>& adresse) {
  if (!adresse) return false;
  return eigeneAdresse(Webadresse::lesen(*adresse));
}

std::shared_ptr<const Herstellerschluessel> VYNServer::oeffentlicherSchluessel() {
  {
    std::scoped_lock lock(schluesselSperre());
    if (testSchluessel()) return testSchluessel();
  }
  static const std::shared_ptr<const Herstellerschluessel> gebaut =
      Herstellerschluessel::lesen(bau::oeffentlicherSchluessel);
  return gebaut;
}

void VYNServer::schluesselFuerTest(std::shared_ptr<const Herstellerschluessel> schluessel) {
  std::scoped_lock lock(schluesselSperre());
  testSchluessel() = std::move(schluessel);
}

std::string VYNServer::webHost() { return std::string(bau::webHost); }

std::string VYNServer::nutzerAgent() { return "VYN Remote macOS/" + std::string(bau::version) + " (Linux)"; }

}  // namespace vyn
