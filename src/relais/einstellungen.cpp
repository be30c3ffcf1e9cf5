#include "relais/einstellungen.h"

#include <charconv>
#include <functional>
#include <limits>

namespace vyn {

namespace {

template <class T>
std::optional<T> zahlLesen(std::string_view text, T kleinste, T groesste) {
  T wert{};
  auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), wert);
  if (fehler != std::errc() || ende != text.data() + text.size() || wert < kleinste || wert > groesste) return {};
  return wert;
}

std::function<bool(RelaisEinstellungen&, std::string_view)> millisekunden(
    std::chrono::milliseconds RelaisEinstellungen::*feld, std::int64_t groesste) {
  return [feld, groesste](RelaisEinstellungen& e, std::string_view text) {
    auto wert = zahlLesen<std::int64_t>(text, 1, groesste);
    if (wert) e.*feld = std::chrono::milliseconds(*wert);
    return wert.has_value();
  };
}

std::function<bool(RelaisEinstellungen&, std::string_view)> anzahl(std::size_t RelaisEinstellungen::*feld) {
  return [feld](RelaisEinstellungen& e, std::string_view text) {
    auto wert = zahlLesen<std::size_t>(text, 1, 10'000'000);
    if (wert) e.*feld = *wert;
    return wert.has_value();
  };
}

std::function<bool(RelaisEinstellungen&, std::string_view)> pfad(std::filesystem::path RelaisEinstellungen::*feld) {
  return [feld](RelaisEinstellungen& e, std::string_view text) {
    e.*feld = std::filesystem::path(text);
    return !text.empty();
  };
}

struct Option {
  std::string_view name;
  std::string_view wert;  // what the value is, for the usage text
  std::string_view text;
  std::function<bool(RelaisEinstellungen&, std::string_view)> setzen;
};

constexpr std::int64_t tag = 86'400'000;

const std::vector<Option>& optionen() {
  static const std::vector<Option> tabelle = {
      {"--zertifikat", "DATEI", "Zertifikatskette (PEM), das eigene Zertifikat zuerst; Pflicht",
       pfad(&RelaisEinstellungen::zertifikat)},
      {"--schluessel", "DATEI", "privater Schlüssel des Zertifikats (PEM); Pflicht",
       pfad(&RelaisEinstellungen::schluessel)},
      {"--datenbank", "DATEI", "SQLite-Datei mit den Bindungen von ID an Gerät; Pflicht",
       pfad(&RelaisEinstellungen::datenbank)},
      {"--adresse", "IP", "Adresse, auf der gelauscht wird (Vorgabe 0.0.0.0; :: für IPv6 und IPv4)",
       [](RelaisEinstellungen& e, std::string_view text) {
         e.adresse = std::string(text);
         return !text.empty();
       }},
      {"--port", "N", "TCP-Port (Vorgabe 47820; 0 = ein freier Port)",
       [](RelaisEinstellungen& e, std::string_view text) {
         auto wert = zahlLesen<std::uint16_t>(text, 0, 65535);
         if (wert) e.port = *wert;
         return wert.has_value();
       }},
      // The helper gives up after 25 s; an accept limit beyond that would never reach it as "keineAntwort".
      {"--annahme-ms", "MS", "Frist für das \"annehmen\" des Hosts nach einem Ruf (Vorgabe 20000, höchstens 24000)",
       millisekunden(&RelaisEinstellungen::annahme, 24'000)},
      {"--anfang-ms", "MS", "Frist für TLS, Kennung und ersten Rahmen (Vorgabe 15000)",
       millisekunden(&RelaisEinstellungen::anfang, tag)},
      {"--stille-ms", "MS", "eine Anmeldung ohne jeden Rahmen endet nach (Vorgabe 90000)",
       millisekunden(&RelaisEinstellungen::stille, tag)},
      {"--leerlauf-ms", "MS", "eine vermittelte Verbindung ohne Daten endet nach (Vorgabe 300000)",
       millisekunden(&RelaisEinstellungen::leerlauf, tag)},
      {"--abschied-ms", "MS", "Frist für das TLS-Ende nach einer letzten Antwort (Vorgabe 2000)",
       millisekunden(&RelaisEinstellungen::abschied, tag)},
      {"--max-rufe", "N", "wartende Rufe insgesamt, darüber \"voll\" (Vorgabe 1000)",
       anzahl(&RelaisEinstellungen::maxRufe)},
      {"--max-rufe-pro-id", "N", "wartende Rufe an eine ID, darüber \"voll\" (Vorgabe 8)",
       anzahl(&RelaisEinstellungen::maxRufeProId)},
      {"--max-pro-adresse", "N", "offene Verbindungen von einer Absenderadresse (Vorgabe 256)",
       anzahl(&RelaisEinstellungen::maxProAdresse)},
      {"--max-verbindungen", "N", "offene Verbindungen insgesamt (Vorgabe 16000)",
       anzahl(&RelaisEinstellungen::maxVerbindungen)},
  };
  return tabelle;
}

}  // namespace

Befehlszeile befehlszeileLesen(const std::vector<std::string_view>& argumente) {
  Befehlszeile ergebnis;
  RelaisEinstellungen e;
  for (std::size_t i = 0; i < argumente.size(); ++i) {
    const auto argument = argumente[i];
    if (argument == "--hilfe" || argument == "-h" || argument == "--help") {
      ergebnis.hilfe = true;
      return ergebnis;
    }
    std::string_view name = argument;
    std::optional<std::string_view> wert;
    if (auto gleich = argument.find('='); gleich != std::string_view::npos) {
      name = argument.substr(0, gleich);
      wert = argument.substr(gleich + 1);
    }
    const Option* option = nullptr;
    for (const auto& kandidat : optionen())
      if (kandidat.name == name) option = &kandidat;
    if (!option) {
      ergebnis.fehler = "Unbekannte Option: " + std::string(name);
      return ergebnis;
    }
    if (!wert) {
      if (i + 1 >= argumente.size()) {
        ergebnis.fehler = "Wert fehlt für " + std::string(name);
        return ergebnis;
      }
      wert = argumente[++i];
    }
    if (!option->setzen(e, *wert)) {
      ergebnis.fehler = "Ungültiger Wert für " + std::string(name) + ": " + std::string(*wert);
      return ergebnis;
    }
  }
  if (e.zertifikat.empty() || e.schluessel.empty() || e.datenbank.empty()) {
    ergebnis.fehler = "--zertifikat, --schluessel und --datenbank sind Pflicht";
    return ergebnis;
  }
  ergebnis.einstellungen = std::move(e);
  return ergebnis;
}

std::string befehlszeileHilfe() {
  std::string text = "Aufruf: vyn-relais --zertifikat DATEI --schluessel DATEI --datenbank DATEI [Optionen]\n";
  for (const auto& option : optionen()) {
    std::string kopf = "  " + std::string(option.name) + " " + std::string(option.wert);
    if (kopf.size() < 26) kopf.resize(26, ' ');
    text += kopf + " " + std::string(option.text) + "\n";
  }
  return text;
}

}  // namespace vyn
