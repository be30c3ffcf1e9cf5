#include <sys/stat.h>

#include <sstream>
#include <system_error>

#include "plattform/autostart.h"
#include "plattform/datei.h"
#include "plattform/pfade.h"

namespace vyn {

namespace {

class XdgAutostart final : public Autostart {
 public:
  XdgAutostart(std::filesystem::path programm, std::string kennung)
      : programm_(std::move(programm)), kennung_(std::move(kennung)) {}

  bool an() const override {
    const auto inhalt = ganzLesen(datei());
    return inhalt && !versteckt(*inhalt);
  }

  std::optional<std::string> setzen(bool an) override {
    const auto ziel = datei();
    std::error_code fehler;
    if (!an) {
      std::filesystem::remove(ziel, fehler);
      if (fehler) return ziel.string() + ": " + fehler.message();
      return std::nullopt;
    }
    std::filesystem::create_directories(ziel.parent_path(), fehler);
    if (fehler) return ziel.parent_path().string() + ": " + fehler.message();
    if (!atomarSchreiben(ziel, eintrag(), 0644)) return ziel.string() + ": " + "kann nicht geschrieben werden";
    return std::nullopt;
  }

 private:
  std::filesystem::path datei() const {
    return Pfade::gemeinsam().konfiguration() / "autostart" / (kennung_ + ".desktop");
  }

  std::string eintrag() const {
    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Version=1.5\n"
         << "Name=VYN Remote\n"
         << "Exec=" << execArgument(programm_.string()) << "\n"
         << "Terminal=false\n"
         << "X-GNOME-Autostart-enabled=true\n";
    return text.str();
  }

  // Whether the main group says "Hidden=true", which makes the desktop treat the file as deleted.
  static bool versteckt(const std::string& inhalt) {
    std::istringstream zeilen(inhalt);
    std::string zeile;
    bool hauptgruppe = false;
    while (std::getline(zeilen, zeile)) {
      if (!zeile.empty() && zeile.back() == '\r') zeile.pop_back();
      if (!zeile.empty() && zeile.front() == '[') {
        hauptgruppe = zeile == "[Desktop Entry]";
        continue;
      }
      if (!hauptgruppe) continue;
      const auto gleich = zeile.find('=');
      if (gleich == std::string::npos) continue;
      auto schluessel = zeile.substr(0, gleich);
      auto wert = zeile.substr(gleich + 1);
      while (!schluessel.empty() && schluessel.back() == ' ') schluessel.pop_back();
      while (!wert.empty() && wert.front() == ' ') wert.erase(0, 1);
      if (schluessel == "Hidden") return wert == "true";
    }
    return false;
  }

  const std::filesystem::path programm_;
  const std::string kennung_;
};

}  // namespace

std::shared_ptr<Autostart> xdgAutostart(std::filesystem::path programm, std::string kennung) {
  return std::make_shared<XdgAutostart>(std::move(programm), std::move(kennung));
}

std::string execArgument(std::string_view argument) {
  // Characters that make the argument need quotes; inside quotes four of them need a backslash.
  constexpr std::string_view vorbehalten = " \t\n\"'\\><~|&;$*?#()`";
  constexpr std::string_view maskiert = "\"`$\\";
  const bool inAnfuehrung = argument.empty() || argument.find_first_of(vorbehalten) != std::string_view::npos;
  std::string zitiert;
  if (inAnfuehrung) zitiert += '"';
  for (const char c : argument) {
    if (inAnfuehrung && maskiert.find(c) != std::string_view::npos) zitiert += '\\';
    zitiert += c;
    if (c == '%') zitiert += '%';
  }
  if (inAnfuehrung) zitiert += '"';
  // The value is a string of the file, whose own escapes come on top of the quoting.
  std::string datei;
  for (const char c : zitiert) {
    switch (c) {
      case '\\': datei += "\\\\"; break;
      case '\n': datei += "\\n"; break;
      case '\t': datei += "\\t"; break;
      case '\r': datei += "\\r"; break;
      default: datei += c;
    }
  }
  return datei;
}

}  // namespace vyn
