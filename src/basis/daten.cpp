#include "basis/daten.h"

#include <sys/stat.h>
#include <unicode/uchar.h>

#include <cmath>
#include <ctime>

#include "basis/protokoll.h"
#include "basis/sprache.h"
#include "basis/text.h"
#include "plattform/arbeitsplatz.h"
#include "plattform/datei.h"
#include "plattform/pfade.h"

namespace vyn {

namespace {

std::string ortszeit(const char* format) {
  const std::time_t jetzt = std::time(nullptr);
  std::tm zeit{};
  localtime_r(&jetzt, &zeit);
  char text[32];
  std::strftime(text, sizeof text, format, &zeit);
  return text;
}

// Keeps the object elements, and drops the clear-text "pw" that older editions stored: nothing reads
// it, and saved passwords live in the keychain.
json favoritenBereinigt(const json& wert) {
  json liste = json::array();
  if (!wert.is_array()) return liste;
  for (const auto& element : wert) {
    if (!element.is_object()) continue;
    json favorit = element;
    favorit.erase("pw");
    liste.push_back(std::move(favorit));
  }
  return liste;
}

}  // namespace

Daten::Daten() : datei_(ordner() / "einstellungen.json") {
  laden();
  speichern();
}

void Daten::laden() {
  std::error_code fehler;
  const bool vorhanden = std::filesystem::exists(datei_, fehler) || std::filesystem::is_symlink(datei_, fehler);
  json gelesen;
  if (auto inhalt = ganzLesen(datei_)) gelesen = json::parse(*inhalt, nullptr, false);
  if (gelesen.is_object()) {
    werte_ = std::move(gelesen);
  } else if (vorhanden) {
    // A damaged file must not silently cost the user their favourites: it is kept beside the new one.
    auto beiseite = datei_;
    beiseite += ".defekt-" + ortszeit("%Y%m%d-%H%M%S");
    std::filesystem::rename(datei_, beiseite, fehler);
    Protokoll::schreiben("Einstellungen unlesbar, beiseitegelegt als " + beiseite.filename().string());
  }

  werte_["favoriten"] = favoritenBereinigt(werte_.contains("favoriten") ? werte_["favoriten"] : json());
  if (!werte_.contains("design")) werte_["design"] = "vyn";
  if (!werte_.contains("sprache")) werte_["sprache"] = Sprache::system();
  if (!werte_.contains("qualitaet")) werte_["qualitaet"] = "mittel";
}

json Daten::kopie() const {
  std::scoped_lock lock(sperre_);
  return werte_;
}

void Daten::schreibenAnhalten() {
  std::scoped_lock schreiben(schreibSperre_);
  angehalten_ = true;
}

void Daten::speichern() {
  std::scoped_lock schreiben(schreibSperre_);
  if (angehalten_) return;
  json kopie;
  {
    std::scoped_lock lock(sperre_);
    kopie = werte_;
  }
  std::error_code fehler;
  std::filesystem::create_directories(datei_.parent_path(), fehler);
  // The change stays in memory and goes into the next write.
  if (!atomarSchreiben(datei_, Json::schoen(kopie), S_IRUSR | S_IWUSR)) {
    Protokoll::schreiben("Einstellungen nicht gespeichert: " + datei_.filename().string());
  }
}

std::optional<json> Daten::roh(const std::string& schluessel) const {
  std::scoped_lock lock(sperre_);
  auto it = werte_.find(schluessel);
  if (it == werte_.end()) return std::nullopt;
  return *it;
}

std::string Daten::text(const std::string& schluessel, const std::string& standard) const {
  auto wert = roh(schluessel);
  return wert && wert->is_string() ? wert->get<std::string>() : standard;
}

bool Daten::schalter(const std::string& schluessel) const {
  auto wert = roh(schluessel);
  return wert && wert->is_boolean() && wert->get<bool>();
}

std::int64_t Daten::zahl(const std::string& schluessel, std::int64_t standard) const {
  auto wert = roh(schluessel);
  if (!wert) return standard;
  if (wert->is_boolean()) return wert->get<bool>() ? 1 : 0;
  if (wert->is_number_unsigned()) {
    const auto u = wert->get<std::uint64_t>();
    return u <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(u) : standard;
  }
  if (wert->is_number_integer()) return wert->get<std::int64_t>();
  if (wert->is_number_float()) {
    const double d = std::trunc(wert->get<double>());
    // 2^63 is exactly representable; anything from it upward (or NaN) would overflow the conversion.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return standard;
    return static_cast<std::int64_t>(d);
  }
  return standard;
}

void Daten::setzen(const std::string& schluessel, std::optional<json> wert) {
  {
    std::scoped_lock lock(sperre_);
    if (!wert || wert->is_null()) {
      werte_.erase(schluessel);
    } else if (schluessel == "favoriten") {
      werte_[schluessel] = favoritenBereinigt(*wert);
    } else {
      werte_[schluessel] = std::move(*wert);
    }
  }
  speichern();
}

json Daten::sitzung() const {
  auto wert = roh("sitzung");
  return wert && wert->is_object() ? *wert : json::object();
}

json Daten::favoriten() const {
  auto wert = roh("favoriten");
  return favoritenBereinigt(wert ? *wert : json());
}

std::optional<json> Daten::favorit(const std::string& id) const {
  for (auto& favorit : favoriten()) {
    auto it = favorit.find("id");
    if (it != favorit.end() && it->is_string() && it->get<std::string>() == id) return favorit;
  }
  return std::nullopt;
}

void Daten::verbunden(const std::string& id, const std::string& name, const std::string& typ,
                      const std::string& adresse) {
  json liste = favoriten();
  json* treffer = nullptr;
  for (auto& favorit : liste) {
    auto it = favorit.find("id");
    if (it != favorit.end() && it->is_string() && it->get<std::string>() == id) {
      treffer = &favorit;
      break;
    }
  }
  if (!treffer) {
    liste.push_back({{"id", id}, {"name", name}, {"typ", typ}});
    treffer = &liste.back();
  }
  (*treffer)["adresse"] = adresse;
  (*treffer)["geraetename"] = name;
  (*treffer)["typ"] = typ;
  (*treffer)["zuletzt"] = ortszeit("%d.%m.%Y %H:%M");
  setzen("favoriten", std::move(liste));
}

void Daten::favoritAendern(const std::string& id, const std::function<void(json&)>& aendern) {
  json liste = favoriten();
  for (auto& favorit : liste) {
    auto it = favorit.find("id");
    if (it != favorit.end() && it->is_string() && it->get<std::string>() == id) {
      aendern(favorit);
      setzen("favoriten", std::move(liste));
      return;
    }
  }
}

std::function<void(json&)> Daten::umbenennen(std::string neuerName) {
  return [neuerName = std::move(neuerName)](json& favorit) {
    if (!neuerName.empty()) {
      favorit["name"] = neuerName;
    } else {
      favorit["name"] = Json::zeichen(favorit, "geraetename").oder("");
    }
  };
}

std::filesystem::path Daten::vorschauDatei(const std::string& id) const {
  return ordnerIn(ordner(), "vorschau") / (ziffern(id) + ".jpg");
}

std::string Daten::dateiOrdner() const {
  auto ordner = text("dateiOrdner", "");
  return ordner.empty() ? standardDateiOrdner() : ordner;
}

std::filesystem::path Daten::ordner() { return ordnerIn(Pfade::gemeinsam().datenHeim(), "VYN Remote macOS"); }

std::filesystem::path Daten::ordnerIn(const std::filesystem::path& basis, const std::string& name) {
  auto ordner = basis / name;
  std::error_code fehler;
  std::filesystem::create_directories(ordner, fehler);
  return ordner;
}

std::string Daten::standardDateiOrdner() { return (Pfade::gemeinsam().downloads() / "VYN Remote").string(); }

std::string Daten::screenshotOrdner() {
  return (Pfade::gemeinsam().dokumente() / "VYN Remote" / "Screenshots").string();
}

std::string Daten::ziffern(std::string_view text) {
  std::string ergebnis;
  zeichenweise(text, [&](int32_t c, std::string_view roh) {
    if (c >= 0 && u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE) ergebnis += roh;
  });
  return ergebnis;
}

void Daten::zeigen(const std::string& pfad, bool anlegen) {
  std::error_code fehler;
  std::filesystem::path ziel(pfad);
  const auto art = std::filesystem::status(ziel, fehler).type();
  if (art == std::filesystem::file_type::directory) return Arbeitsplatz::gemeinsam().ordnerOeffnen(ziel);
  if (art != std::filesystem::file_type::not_found && art != std::filesystem::file_type::none) {
    return Arbeitsplatz::gemeinsam().dateiZeigen(ziel);
  }
  if (anlegen) {
    std::filesystem::create_directories(ziel, fehler);
    return Arbeitsplatz::gemeinsam().ordnerOeffnen(ziel);
  }
  // A vanished file must not come back as a folder of its name; show where it was instead.
  auto eltern = ziel.parent_path();
  while (!eltern.empty() && !std::filesystem::is_directory(eltern, fehler) && eltern != eltern.parent_path()) {
    eltern = eltern.parent_path();
  }
  if (!eltern.empty() && std::filesystem::is_directory(eltern, fehler)) Arbeitsplatz::gemeinsam().ordnerOeffnen(eltern);
}

}  // namespace vyn
