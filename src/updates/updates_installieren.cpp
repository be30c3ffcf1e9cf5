// Installing a verified archive: it is unpacked beside the running program's install tree, the tree
// for this program is picked and checked, and the two trees change places in one step; the old one
// waits beside the new one until the new program has started. The program never replaces itself in
// place: every failure leaves the old tree whole where it was.
#include <fcntl.h>
#include <gio/gio.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "basis/entpacker.h"
#include "basis/json.h"
#include "basis/protokoll.h"
#include "basis/sprache.h"
#include "plattform/json_lesen.h"
#include "plattform/neustart.h"
#include "updates/updates.h"
#include "updates/vyn_server.h"
#include "vyn/bau.h"

namespace vyn {

namespace {

constexpr auto neustartWarten = std::chrono::milliseconds(1500);

// What an install archive may hold at most.
const EntpackGrenzen installGrenzen{20'000, 512ull << 20, 2ull << 30, 1'024};

std::filesystem::path manifest(const std::filesystem::path& baum) { return baum / "share" / "vyn-remote" / "programm.json"; }

// A manifest is a few lines: a larger file is none, and is not read into memory.
constexpr std::uintmax_t manifestHoechstens = 64 * 1024;

// The manifest's "kennung" and "version"; nothing when it is missing, unreadable, a link, larger than
// `manifestHoechstens`, or lacks either (a tree without a version would skip the version check).
struct Angaben {
  std::string kennung;
  std::string version;
};
std::optional<Angaben> angabenLesen(const std::filesystem::path& baum) {
  std::error_code fehler;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(manifest(baum), fehler))) return std::nullopt;
  const auto groesse = std::filesystem::file_size(manifest(baum), fehler);
  if (fehler || groesse > manifestHoechstens) return std::nullopt;
  std::ifstream datei(manifest(baum));
  std::stringstream inhalt;
  inhalt << datei.rdbuf();
  const auto objekt = jsonLesen(inhalt.str());
  if (!objekt.is_object()) return std::nullopt;
  auto kennung = Json::zeichen(objekt, "kennung").wert;
  auto version = Json::zeichen(objekt, "version").wert;
  if (!kennung || !version) return std::nullopt;
  return Angaben{std::move(*kennung), std::move(*version)};
}

// Whether the running tree is one the program owns alone: our manifest, and nothing at its top but
// "bin" and "share" (a shared prefix such as /usr/local never is).
bool eigenerBaum(const std::filesystem::path& wurzel) {
  const auto angaben = angabenLesen(wurzel);
  if (!angaben || angaben->kennung != bau::anwendungsId) return false;
  std::error_code fehler;
  for (const auto& eintrag : std::filesystem::directory_iterator(wurzel, fehler)) {
    const auto name = eintrag.path().filename();
    if (name != "bin" && name != "share") return false;
  }
  return !fehler;
}

// Every symbolic link of the tree resolves inside it, read lexically from the link's folder.
bool verweiseBleibenInnen(const std::filesystem::path& baum) {
  std::error_code fehler;
  for (auto it = std::filesystem::recursive_directory_iterator(baum, fehler);
       !fehler && it != std::filesystem::recursive_directory_iterator(); it.increment(fehler)) {
    if (!it->is_symlink(fehler)) continue;
    const auto ziel = std::filesystem::read_symlink(it->path(), fehler);
    if (fehler || ziel.empty() || ziel.is_absolute()) return false;
    const auto relativ = (it->path().parent_path().lexically_relative(baum) / ziel).lexically_normal();
    if (relativ.empty() || *relativ.begin() == "..") return false;
  }
  return !fehler;
}

bool ausfuehrbar(const std::filesystem::path& datei) {
  std::error_code fehler;
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(datei, fehler)) &&
         ::access(datei.c_str(), X_OK) == 0;
}

Ablehnung nichtGeoeffnet() {
  return {"Das Update (Archiv) ließ sich nicht öffnen.", "The update (archive) could not be opened."};
}

Ablehnung keineSchreibrechte() {
  return {"Keine Schreibrechte im Programmordner. Bitte das Update von " + VYNServer::webHost() +
              " von Hand installieren.",
          "No write access to the program folder. Please install the update from " + VYNServer::webHost() +
              " by hand."};
}

Ablehnung nichtErsetzt(const std::string& beschreibung) {
  return {"Das Programm ließ sich nicht ersetzen: " + beschreibung, "The program could not be replaced: " + beschreibung};
}

}  // namespace

bool Updates::tauschen(const std::filesystem::path& a, const std::filesystem::path& b, std::error_code& fehler) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    fehler.assign(errno, std::generic_category());
    return false;
  }
  // A filesystem without the exchange: two renames through a third name, undone when the second fails.
  const auto zwischen = b.parent_path() / (b.filename().string() + ".tausch");
  if (::rename(b.c_str(), zwischen.c_str()) != 0) {
    fehler.assign(errno, std::generic_category());
    return false;
  }
  if (::rename(a.c_str(), b.c_str()) != 0) {
    fehler.assign(errno, std::generic_category());
    ::rename(zwischen.c_str(), b.c_str());
    return false;
  }
  if (::rename(zwischen.c_str(), a.c_str()) != 0) {
    fehler.assign(errno, std::generic_category());
    ::rename(b.c_str(), a.c_str());
    ::rename(zwischen.c_str(), b.c_str());
    return false;
  }
  return true;
}

std::optional<std::string> Updates::installieren(Melden melden, std::function<void()> vorErsetzen) {
  auto geholt = holen(std::move(melden));
  if (!geholt.datei) return geholt.fehler;
  if (vorErsetzen) vorErsetzen();
  return ersetzen(*geholt.datei);
}

std::optional<std::string> Updates::ersetzen(const std::filesystem::path& archiv) {
  if (installiert_.exchange(true)) {
    return Ablehnung{"Die Installation läuft schon.", "The installation is already running."}.melden();
  }
  auto ergebnis = tauschenUndNeustarten(archiv);
  if (ergebnis) {
    installiert_ = false;
    return ergebnis->melden();
  }
  return std::nullopt;
}

std::optional<Ablehnung> Updates::tauschenUndNeustarten(const std::filesystem::path& archiv) {
  const auto wurzel = einstellungen_.programm.parent_path().parent_path();
  const auto eltern = wurzel.parent_path();
  const std::string name = wurzel.filename().string();
  if (name.empty() || !eigenerBaum(wurzel) || ::access(eltern.c_str(), W_OK | X_OK) != 0) return keineSchreibrechte();

  // The private folder beside the tree stands for the mounted image; it goes after every outcome.
  Arbeitsordner bereich("." + name + ".neu-", eltern);
  if (bereich.pfad().empty()) return keineSchreibrechte();
  const auto entpackt = Entpacker::entpacken(archiv, bereich.pfad(), Entpacker::Verweise::imBaum, installGrenzen);
  if (!entpackt.ok) {
    Protokoll::schreiben("Update-Archiv abgelehnt: " + entpackt.grund);
    return nichtGeoeffnet();
  }

  std::vector<std::string> oben = entpackt.oben;
  std::sort(oben.begin(), oben.end());
  std::optional<std::filesystem::path> neu;
  std::optional<Angaben> neuAngaben;
  for (const auto& kandidat : oben) {
    const auto baum = bereich.pfad() / kandidat;
    std::error_code fehler;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(baum, fehler))) continue;
    auto angaben = angabenLesen(baum);
    if (!angaben || angaben->kennung != bau::anwendungsId) continue;
    neu = baum;
    neuAngaben = std::move(angaben);
    break;
  }
  if (!neu || !ausfuehrbar(*neu / "bin" / "vyn-remote")) {
    return Ablehnung{"Im Update steckt kein passendes Programm.", "The update contains no matching program."};
  }
  if (!verweiseBleibenInnen(*neu)) {
    Protokoll::schreiben("Update-Archiv abgelehnt: ein Verweis führt aus dem Programmbaum");
    return nichtGeoeffnet();
  }
  const std::string& version = neuAngaben->version;
  if (!VYNServer::neuer(version, einstellungen_.version)) {
    return Ablehnung{"Auf dem Server liegt noch Version " + version + ". Sie ist nicht neuer als diese Version " +
                         einstellungen_.version + ", deshalb wird nichts installiert.",
                     "The server still has version " + version + ". It is not newer than this version " +
                         einstellungen_.version + ", so nothing is installed."};
  }

  const auto alt = eltern / ("." + name + ".alt");
  std::error_code fehler;
  std::filesystem::remove_all(alt, fehler);
  if (!einstellungen_.tauschen(*neu, wurzel, fehler)) return nichtErsetzt(fehler.message());
  // The old tree now lies where the new one was unpacked; it waits beside the new one.
  if (::rename(neu->c_str(), alt.c_str()) != 0) {
    const std::string beschreibung = std::strerror(errno);
    einstellungen_.tauschen(*neu, wurzel, fehler);
    return nichtErsetzt(beschreibung);
  }
  // The shell must be on its way before success is reported; without it the old tree comes back.
  const auto programm = wurzel / "bin" / "vyn-remote";
  if (!Neustart::gemeinsam().nachEndeStarten(programm, neustartWarten)) {
    einstellungen_.tauschen(alt, wurzel, fehler);
    std::filesystem::remove_all(alt, fehler);
    return nichtErsetzt(Sprache::text("der Neustart ließ sich nicht einleiten", "the restart could not be arranged"));
  }
  ::unlink(archiv.c_str());
  {
    std::scoped_lock lock(sperre_);
    if (geprueftesDMG_ == archiv) geprueftesDMG_.reset();
  }
  Protokoll::schreiben("Update auf Version " + version + " installiert, Neustart");
  Hauptschleife::gemeinsam().posten([] { Neustart::gemeinsam().beenden(); });
  return std::nullopt;
}

void Updates::altenBaumEntfernen() const {
  const auto wurzel = einstellungen_.programm.parent_path().parent_path();
  // Put together piece by piece: g++ 12 at -O3 reports a false overlap for "literal" + string.
  std::string altName = ".";
  altName += wurzel.filename().string();
  altName += ".alt";
  const auto alt = wurzel.parent_path() / altName;
  std::error_code fehler;
  if (!std::filesystem::exists(std::filesystem::symlink_status(alt, fehler))) return;
  bool weg = false;
  if (einstellungen_.papierkorb) {
    GFile* datei = g_file_new_for_path(alt.c_str());
    weg = g_file_trash(datei, nullptr, nullptr);
    g_object_unref(datei);
  }
  if (!weg) std::filesystem::remove_all(alt, fehler);
  Protokoll::schreiben(std::string("Alte Programmversion ") + (weg ? "in den Papierkorb gelegt" : "gelöscht"));
}

}  // namespace vyn
