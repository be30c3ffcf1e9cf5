#include "dienst/ordnerliste.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <vector>

#include "basis/schlange.h"
#include "basis/sprache.h"
#include "basis/text.h"
#include "plattform/laufwerke.h"
#include "plattform/pfade.h"

namespace vyn {

namespace {

struct Ort {
  std::string_view deutsch;
  std::string_view englisch;
  std::filesystem::path (Pfade::*ordner)() const;
};

const std::array<Ort, 4> orte{{
    {"Schreibtisch", "Desktop", &Pfade::schreibtisch},
    {"Dokumente", "Documents", &Pfade::dokumente},
    {"Downloads", "Downloads", &Pfade::downloads},
    {"Bilder", "Pictures", &Pfade::bilder},
}};

json startpunkte() {
  json eintraege = json::array();
  const auto& pfade = Pfade::gemeinsam();
  // The home folder itself, always: a home without any of the usual folders is no empty computer.
  if (const auto heim = pfade.heim(); !heim.empty()) {
    eintraege.push_back({{"n", Sprache::text("Persönlicher Ordner", "Home")},
                         {"p", utf8Ersetzen(heim.string())},
                         {"o", true},
                         {"s", "ort"}});
  }
  for (const auto& ort : orte) {
    const auto ordner = (pfade.*ort.ordner)();
    std::error_code fehler;
    if (ordner.empty() || !std::filesystem::is_directory(ordner, fehler)) continue;
    eintraege.push_back({{"n", Sprache::text(ort.deutsch, ort.englisch)},
                         {"p", utf8Ersetzen(ordner.string())},
                         {"o", true},
                         {"s", "ort"}});
  }
  if (const auto laufwerke = Laufwerke::teilen()) {
    for (const auto& l : laufwerke->liste()) {
      const auto name = l.name.empty() ? std::filesystem::path(l.pfad).filename().string() : l.name;
      eintraege.push_back({{"n", utf8Ersetzen(name)}, {"p", utf8Ersetzen(l.pfad)}, {"o", true}, {"s", "laufwerk"}});
    }
  }
  return {{"pfad", ""}, {"eltern", nullptr}, {"eintraege", std::move(eintraege)}};
}

// The path without its last component. The root has no parent, however many slashes name it; a path
// that is not absolute names no folder at all.
json eltern(std::string_view pfad) {
  if (pfad.empty() || pfad.front() != '/') return nullptr;
  const auto ende = pfad.find_last_not_of('/');
  if (ende == std::string_view::npos) return nullptr;
  auto kopf = pfad.substr(0, pfad.rfind('/', ende));
  kopf = kopf.substr(0, kopf.find_last_not_of('/') + 1);
  return kopf.empty() ? std::string("/") : std::string(kopf);
}

std::string fehlerText(int nummer) {
  std::array<char, 256> puffer{};
  return utf8Ersetzen(::strerror_r(nummer, puffer.data(), puffer.size()));
}

std::string datum(const timespec& zeit) {
  const std::time_t sekunden = zeit.tv_sec;
  std::tm teile{};
  if (!::localtime_r(&sekunden, &teile)) return {};
  std::array<char, 64> puffer{};
  const auto laenge = std::strftime(puffer.data(), puffer.size(), "%d.%m.%Y %H:%M", &teile);
  return std::string(puffer.data(), laenge);
}

// The order a file manager shows names in: digit runs by their value ("d2" before "d10"), case not
// deciding, otherwise as the user's locale sorts. Sort keys let each name be converted once.
class Sortierung final {
 public:
  Sortierung() {
    // The C and POSIX locales stand for no language and come with a collation in plain code order,
    // capitals first; they get the common order of every language instead.
    auto ort = icu::Locale::getDefault();
    if (std::strcmp(ort.getVariant(), "POSIX") == 0) ort = icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    kollator_.reset(icu::Collator::createInstance(ort, status));
    if (U_FAILURE(status) || !kollator_) {
      kollator_.reset();
      return;
    }
    kollator_->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    kollator_->setAttribute(UCOL_STRENGTH, UCOL_SECONDARY, status);
    if (U_FAILURE(status)) kollator_.reset();
  }

  // Compared as bytes; without a collator the name's own bytes stand in.
  std::string schluessel(const std::string& name) const {
    if (!kollator_) return name;
    const auto text = icu::UnicodeString::fromUTF8(name);
    std::string s(64, '\0');
    auto laenge =
        kollator_->getSortKey(text, reinterpret_cast<std::uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
    if (static_cast<std::size_t>(laenge) > s.size()) {
      s.resize(static_cast<std::size_t>(laenge));
      laenge = kollator_->getSortKey(text, reinterpret_cast<std::uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
    }
    s.resize(static_cast<std::size_t>(std::max(laenge, 0)));
    return s;
  }

 private:
  std::unique_ptr<icu::Collator> kollator_;
};

struct OrdnerZu {
  void operator()(DIR* d) const { ::closedir(d); }
};
using Ordner = std::unique_ptr<DIR, OrdnerZu>;

struct Eintrag {
  std::string name;
  std::string schluessel;
  bool ordner = false;
  std::int64_t groesse = 0;
  std::string datum;
};

json ordnerListe(const std::string& pfad) {
  json antwort{{"pfad", pfad}, {"eltern", eltern(pfad)}, {"eintraege", json::array()}};
  const auto fehler = [&](int nummer) {
    antwort["fehler"] = fehlerText(nummer);
    return antwort;
  };
  // The path is the peer's: only an absolute one is taken, and one with a NUL byte would be cut short
  // at it and list another folder than the one asked for.
  if (pfad.front() != '/' || pfad.find('\0') != std::string::npos) return fehler(EINVAL);

  const int fd = ::open(pfad.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fehler(errno);
  Ordner ordner(::fdopendir(fd));
  if (!ordner) {
    const int nummer = errno;
    ::close(fd);
    return fehler(nummer);
  }

  const Sortierung sortierung;
  std::vector<Eintrag> eintraege;
  for (;;) {
    errno = 0;
    const dirent* roh = ::readdir(ordner.get());
    if (!roh) {
      // A listing cut short must not pass for the whole folder.
      if (errno != 0) return fehler(errno);
      break;
    }
    if (roh->d_name[0] == '.') continue;
    Eintrag e;
    e.name = utf8Ersetzen(roh->d_name);
    e.schluessel = sortierung.schluessel(e.name);
    // A link counts as what it points to; one that leads nowhere (or in a circle) leaves everything
    // unknown and so becomes a file of size 0 without a date. An automount point is not mounted just
    // to be listed.
    struct stat werte {};
    if (::fstatat(::dirfd(ordner.get()), roh->d_name, &werte, AT_NO_AUTOMOUNT) == 0) {
      e.ordner = S_ISDIR(werte.st_mode);
      e.groesse = werte.st_size;
      e.datum = datum(werte.st_mtim);
    }
    eintraege.push_back(std::move(e));
  }
  ordner.reset();

  std::stable_sort(eintraege.begin(), eintraege.end(),
                   [](const Eintrag& a, const Eintrag& b) { return a.schluessel < b.schluessel; });

  const auto basis = utf8Ersetzen(std::string_view(pfad).substr(0, pfad.find_last_not_of('/') + 1));
  json ordnerTeil = json::array();
  json dateienTeil = json::array();
  for (auto& e : eintraege) {
    const auto voll = basis + "/" + e.name;
    if (e.ordner) {
      if (ordnerTeil.size() < Ordnerliste::hoechstOrdner) {
        ordnerTeil.push_back({{"n", std::move(e.name)}, {"p", voll}, {"o", true}, {"d", std::move(e.datum)}});
      }
    } else if (dateienTeil.size() < Ordnerliste::hoechstDateien) {
      dateienTeil.push_back(
          {{"n", std::move(e.name)}, {"p", voll}, {"o", false}, {"g", e.groesse}, {"d", std::move(e.datum)}});
    }
  }
  auto& liste = antwort["eintraege"];
  for (auto& o : ordnerTeil) liste.push_back(std::move(o));
  for (auto& d : dateienTeil) liste.push_back(std::move(d));
  return antwort;
}

}  // namespace

json Ordnerliste::antwort(const std::string& pfad) { return pfad.empty() ? startpunkte() : ordnerListe(pfad); }

void Ordnerliste::beantworten(std::weak_ptr<Verbindung> v, std::string pfad) {
  Pool::gemeinsam().einreihen([v = std::move(v), pfad = std::move(pfad)] {
    // A session that has ended needs no listing.
    if (const auto verbindung = v.lock(); !verbindung || !verbindung->kanal().offen()) return;
    const auto text = Json::text(antwort(pfad));
    if (const auto verbindung = v.lock()) {
      verbindung->senden(NachrichtenArt::ordnerAntwort, Bytes(alsBytes(text).begin(), alsBytes(text).end()));
    }
  });
}

}  // namespace vyn
