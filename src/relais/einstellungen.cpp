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
  std::string_view englisch;
  std::string_view deutsch;
  std::function<bool(RelaisEinstellungen&, std::string_view)> setzen;
};

constexpr std::int64_t tag = 86'400'000;

const std::vector<Option>& optionen() {
  static const std::vector<Option> tabelle = {
      {"--zertifikat", "FILE", "certificate chain (PEM), the server's own certificate first; required",
       "Zertifikatskette (PEM), das eigene Zertifikat zuerst; Pflicht",
       pfad(&RelaisEinstellungen::zertifikat)},
      {"--schluessel", "FILE", "the certificate's private key (PEM); required",
       "privater Schlüssel des Zertifikats (PEM); Pflicht",
       pfad(&RelaisEinstellungen::schluessel)},
      {"--datenbank", "FILE", "SQLite file binding each ID to its device; required",
       "SQLite-Datei mit den Bindungen von ID an Gerät; Pflicht",
       pfad(&RelaisEinstellungen::datenbank)},
      {"--adresse", "IP", "address to listen on (default 0.0.0.0; :: for IPv6 and IPv4)",
       "Adresse, auf der gelauscht wird (Vorgabe 0.0.0.0; :: für IPv6 und IPv4)",
       [](RelaisEinstellungen& e, std::string_view text) {
         e.adresse = std::string(text);
         return !text.empty();
       }},
      {"--port", "N", "TCP port (default 47820; 0 = a free port)", "TCP-Port (Vorgabe 47820; 0 = ein freier Port)",
       [](RelaisEinstellungen& e, std::string_view text) {
         auto wert = zahlLesen<std::uint16_t>(text, 0, 65535);
         if (wert) e.port = *wert;
         return wert.has_value();
       }},
      // The helper gives up after 25 s; an accept limit beyond that would never reach it as "keineAntwort".
      {"--annahme-ms", "MS", "time a host has for \"annehmen\" after a call (default 20000, at most 24000)",
       "Frist für das \"annehmen\" des Hosts nach einem Ruf (Vorgabe 20000, höchstens 24000)",
       millisekunden(&RelaisEinstellungen::annahme, 24'000)},
      {"--anfang-ms", "MS", "time for TLS, opening bytes and the first frame (default 15000)",
       "Frist für TLS, Kennung und ersten Rahmen (Vorgabe 15000)",
       millisekunden(&RelaisEinstellungen::anfang, tag)},
      {"--stille-ms", "MS", "a registration that sends nothing is dropped after (default 90000)",
       "eine Anmeldung ohne jeden Rahmen endet nach (Vorgabe 90000)",
       millisekunden(&RelaisEinstellungen::stille, tag)},
      {"--leerlauf-ms", "MS", "a relayed connection without data is dropped after (default 300000)",
       "eine vermittelte Verbindung ohne Daten endet nach (Vorgabe 300000)",
       millisekunden(&RelaisEinstellungen::leerlauf, tag)},
      {"--abschied-ms", "MS", "time for the TLS goodbye after a closing answer (default 2000)",
       "Frist für das TLS-Ende nach einer letzten Antwort (Vorgabe 2000)",
       millisekunden(&RelaisEinstellungen::abschied, tag)},
      {"--max-rufe", "N", "calls waiting in all, beyond it \"voll\" (default 1000)",
       "wartende Rufe insgesamt, darüber \"voll\" (Vorgabe 1000)",
       anzahl(&RelaisEinstellungen::maxRufe)},
      {"--max-rufe-pro-id", "N", "calls waiting for one ID, beyond it \"voll\" (default 8)",
       "wartende Rufe an eine ID, darüber \"voll\" (Vorgabe 8)",
       anzahl(&RelaisEinstellungen::maxRufeProId)},
      {"--max-pro-adresse", "N", "open connections from one client address (default 256)",
       "offene Verbindungen von einer Absenderadresse (Vorgabe 256)",
       anzahl(&RelaisEinstellungen::maxProAdresse)},
      {"--max-verbindungen", "N", "open connections in all (default 16000)", "offene Verbindungen insgesamt (Vorgabe 16000)",
       anzahl(&RelaisEinstellungen::maxVerbindungen)},
  };
  return tabelle;
}

}  // namespace

Befehlszeile befehlszeileLesen(const std::vector<std::string_view>& argumente, bool deutsch) {
  const auto text = [deutsch](std::string_view de, std::string_view en) { return std::string(deutsch ? de : en); };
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
      ergebnis.fehler = text("Unbekannte Option: ", "Unknown option: ") + std::string(name);
      return ergebnis;
    }
    if (!wert) {
      if (i + 1 >= argumente.size()) {
        ergebnis.fehler = text("Wert fehlt für ", "Missing value for ") + std::string(name);
        return ergebnis;
      }
      wert = argumente[++i];
    }
    if (!option->setzen(e, *wert)) {
      ergebnis.fehler = text("Ungültiger Wert für ", "Invalid value for ") + std::string(name) + ": " + std::string(*wert);
      return ergebnis;
    }
  }
  if (e.zertifikat.empty() || e.schluessel.empty() || e.datenbank.empty()) {
    ergebnis.fehler = text("--zertifikat, --schluessel und --datenbank sind Pflicht",
                           "--zertifikat, --schluessel and --datenbank are required");
    return ergebnis;
  }
  ergebnis.einstellungen = std::move(e);
  return ergebnis;
}

std::string befehlszeileHilfe(bool deutsch) {
  std::string text = deutsch ? "Aufruf: vyn-relais --zertifikat DATEI --schluessel DATEI --datenbank DATEI [Optionen]\n"
                             : "Usage: vyn-relais --zertifikat FILE --schluessel FILE --datenbank FILE [options]\n";
  for (const auto& option : optionen()) {
    const std::string wert = deutsch && option.wert == "FILE" ? std::string("DATEI") : std::string(option.wert);
    std::string kopf = "  " + std::string(option.name) + " " + wert;
    if (kopf.size() < 26) kopf.resize(26, ' ');
    text += kopf + " " + std::string(deutsch ? option.deutsch : option.englisch) + "\n";
  }
  return text;
}

}  // namespace vyn
