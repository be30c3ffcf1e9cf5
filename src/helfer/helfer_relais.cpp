#include "helfer/helfer_relais.h"

#include <algorithm>
#include <array>

#include "basis/fernzugang.h"
#include "basis/json.h"

namespace vyn::Helfer {

namespace {

// The relay's refusals of "zu" that the connect flow shows as they are; every other outcome is
// "server".
constexpr std::array<std::string_view, 3> durchgereicht = {"offline", "keineAntwort", "voll"};
constexpr std::string_view serverFehler = "server";

bool istOk(const json& antwort) { return Json::schalter(antwort, "ok").wert == true; }

bool istGeraeteId(std::string_view id) {
  return id.size() == 9 && std::all_of(id.begin(), id.end(), [](char z) { return z >= '0' && z <= '9'; });
}

}  // namespace

std::optional<Heimnetz::Fund> suchen(std::string_view id, int ms, std::optional<std::vector<std::uint32_t>> ziele,
                                     std::uint16_t port) {
  return Heimnetz::suchen(id, ms, std::move(ziele), port);
}

Zugang zu(std::string_view server, std::string_view id) {
  Zugang ergebnis;
  ergebnis.grund = std::string(serverFehler);
  auto kanal = Kanal::zumServer(server);
  if (!kanal) return ergebnis;
  if (!Fernzugang::schreiben(*kanal, {{"t", "zu"}, {"id", id}})) return ergebnis;
  const auto antwort = Fernzugang::lesen(*kanal, zuFrist);
  if (!antwort) return ergebnis;
  if (istOk(*antwort)) {
    ergebnis.kanal = std::move(kanal);
    ergebnis.grund.reset();
    return ergebnis;
  }
  if (auto grund = Json::zeichen(*antwort, "grund").wert) ergebnis.grund = std::move(*grund);
  return ergebnis;
}

HelferErgebnis ueberServer(std::string_view server, std::string_view id, std::string_view passwort,
                           std::string_view anzeigename, std::string_view eigeneId, std::string_view design,
                           const std::function<void()>& angefragt) {
  auto zugang = zu(server, id);
  if (zugang.kanal) {
    auto verbindung = Verbindung::erstellen(std::move(zugang.kanal), true);
    return anmelden(verbindung, Angaben{std::string(passwort), std::string(anzeigename), std::string(eigeneId),
                                        std::string(design), "Internet", {}, angefragt},
                    std::string(id));
  }
  const auto grund = zugang.grund.value_or(std::string(serverFehler));
  const bool bekannt = std::find(durchgereicht.begin(), durchgereicht.end(), grund) != durchgereicht.end();
  HelferErgebnis ergebnis;
  ergebnis.fehler = bekannt ? grund : std::string(serverFehler);
  ergebnis.typ = "windows";
  ergebnis.id = std::string(id);
  ergebnis.adresse = "Internet";
  return ergebnis;
}

std::optional<std::set<std::string>> online(std::string_view server, const std::vector<std::string>& ids) {
  std::vector<std::string> gefragt;
  std::set<std::string_view> gesehen;
  for (const auto& id : ids) {
    if (gefragt.size() == maxOnlineIds) break;
    if (istGeraeteId(id) && gesehen.insert(id).second) gefragt.push_back(id);
  }
  if (gefragt.empty()) return std::set<std::string>{};

  auto kanal = Kanal::zumServer(server);
  if (!kanal) return std::nullopt;
  std::optional<std::set<std::string>> ergebnis;
  if (Fernzugang::schreiben(*kanal, {{"t", "online"}, {"ids", gefragt}})) {
    const auto antwort = Fernzugang::lesen(*kanal, onlineFrist);
    if (antwort && istOk(*antwort)) {
      ergebnis.emplace();
      if (const auto liste = Json::liste(*antwort, "online").wert) {
        for (const auto& eintrag : *liste)
          if (eintrag.is_string()) ergebnis->insert(eintrag.get<std::string>());
      }
    }
  }
  kanal->schliessen();
  return ergebnis;
}

}  // namespace vyn::Helfer
