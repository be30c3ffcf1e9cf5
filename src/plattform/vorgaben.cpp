#include "plattform/vorgaben.h"

#include <sys/stat.h>

#include <cstdio>
#include <mutex>

#include "plattform/datei.h"
#include "plattform/json_lesen.h"
#include "plattform/pfade.h"

namespace vyn {

std::optional<std::string> Vorgaben::text(const std::string& schluessel) const {
  auto w = wert(schluessel);
  if (!w || !w->is_string()) return std::nullopt;
  return w->get<std::string>();
}

std::optional<bool> Vorgaben::schalter(const std::string& schluessel) const {
  auto w = wert(schluessel);
  if (!w || !w->is_boolean()) return std::nullopt;
  return w->get<bool>();
}

std::optional<std::int64_t> Vorgaben::ganzzahl(const std::string& schluessel) const {
  auto w = wert(schluessel);
  if (!w) return std::nullopt;
  // Unsigned first: nlohmann counts an unsigned value as an integer too, and above INT64_MAX the
  // signed read would wrap it negative.
  if (w->is_number_unsigned()) {
    const auto u = w->get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(u);
    return std::nullopt;
  }
  if (w->is_number_integer()) return w->get<std::int64_t>();
  return std::nullopt;
}

namespace {

class SpeicherVorgaben : public Vorgaben {
 public:
  std::optional<nlohmann::json> wert(const std::string& schluessel) const override {
    std::scoped_lock lock(sperre_);
    auto it = werte_.find(schluessel);
    if (it == werte_.end()) return std::nullopt;
    return *it;
  }

  void setzen(const std::string& schluessel, nlohmann::json wert) override {
    if (wert.is_null()) return entfernen(schluessel);
    {
      std::scoped_lock lock(sperre_);
      werte_[schluessel] = std::move(wert);
    }
    gespeichert();
  }

  void entfernen(const std::string& schluessel) override {
    {
      std::scoped_lock lock(sperre_);
      werte_.erase(schluessel);
    }
    gespeichert();
  }

 protected:
  virtual void gespeichert() {}

  mutable std::mutex sperre_;
  nlohmann::json werte_ = nlohmann::json::object();
};

class DateiVorgaben final : public SpeicherVorgaben {
 public:
  explicit DateiVorgaben(std::filesystem::path datei) : datei_(std::move(datei)) {
    if (auto inhalt = ganzLesen(datei_)) {
      auto gelesen = jsonLesen(*inhalt);
      if (gelesen.is_object()) werte_ = std::move(gelesen);
    }
  }

 private:
  void gespeichert() override {
    // Held across copy and write so that two writers never store their files out of order.
    std::scoped_lock schreiben(schreibSperre_);
    std::string text;
    {
      std::scoped_lock lock(sperre_);
      text = werte_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    std::error_code fehler;
    std::filesystem::create_directories(datei_.parent_path(), fehler);
    // The value stays in memory and goes out with the next write; the failure is said where the
    // platform layer can say it, for the store has no caller to answer.
    if (!atomarSchreiben(datei_, text + "\n", S_IRUSR | S_IWUSR)) {
      std::fprintf(stderr, "vyn: Vorgaben nicht gespeichert: %s\n", datei_.c_str());
    }
  }

  std::filesystem::path datei_;
  std::mutex schreibSperre_;
};

}  // namespace

std::shared_ptr<Vorgaben> vorgabenDatei(std::filesystem::path datei) {
  return std::make_shared<DateiVorgaben>(std::move(datei));
}

std::shared_ptr<Vorgaben> standardVorgaben() {
  return vorgabenDatei(Pfade::gemeinsam().konfiguration() / "VYN Remote macOS" / "vorgaben.json");
}

std::shared_ptr<Vorgaben> suiteVorgaben(const std::string& suite) {
  auto datei = Pfade::gemeinsam().konfiguration() / suite / "vorgaben.json";
  std::error_code fehler;
  if (!std::filesystem::is_regular_file(datei, fehler)) return nullptr;
  return vorgabenDatei(std::move(datei));
}

std::shared_ptr<Vorgaben> speicherVorgaben() { return std::make_shared<SpeicherVorgaben>(); }

}  // namespace vyn
