#include "basis/entpacker.h"

#include <archive.h>
#include <archive_entry.h>

#include "basis/archiv_griffe.h"
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

namespace vyn {

namespace {

// The name's parts without empty and "." parts; nothing for an absolute name, a ".." part or a name
// that is nothing but separators.
std::optional<std::vector<std::string>> teile(std::string_view name) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  std::vector<std::string> aus;
  while (!name.empty()) {
    const auto ende = name.find('/');
    const auto teil = name.substr(0, ende);
    if (teil == "..") return std::nullopt;
    if (!teil.empty() && teil != ".") aus.emplace_back(teil);
    name = ende == std::string_view::npos ? std::string_view() : name.substr(ende + 1);
  }
  if (aus.empty()) return std::nullopt;
  return aus;
}

std::string verbinden(const std::vector<std::string>& teile) {
  std::string aus;
  for (const auto& t : teile) aus += (aus.empty() ? "" : "/") + t;
  return aus;
}

// Whether a symbolic link at `name` with that target points at a place inside the tree: its target
// is relative and its ".." parts never climb above the tree's top.
bool bleibtImBaum(const std::vector<std::string>& name, std::string_view ziel) {
  if (ziel.empty() || ziel.front() == '/') return false;
  auto tiefe = static_cast<long>(name.size()) - 1;  // the link's folder
  while (!ziel.empty()) {
    const auto ende = ziel.find('/');
    const auto teil = ziel.substr(0, ende);
    if (teil == "..") {
      if (--tiefe < 0) return false;
    } else if (!teil.empty() && teil != ".") {
      ++tiefe;
    }
    ziel = ende == std::string_view::npos ? std::string_view() : ziel.substr(ende + 1);
  }
  return true;
}

class Lauf {
 public:
  Lauf(std::filesystem::path basis, Entpacker::Verweise verweise, const Entpacker::Grenzen& grenzen,
       const std::function<bool(const std::string&)>& auslassen)
      : basis_(std::move(basis)), verweise_(verweise), grenzen_(grenzen), auslassen_(auslassen) {}

  // Empty when the whole archive was unpacked, else why not.
  std::string los(archive* leser, archive* schreiber) {
    archive_entry* eintrag = nullptr;
    for (;;) {
      const int r = archive_read_next_header(leser, &eintrag);
      if (r == ARCHIVE_EOF) return {};
      if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return std::string("Archiv unlesbar: ") + fehler(leser);
      if (++anzahl_ > grenzen_.eintraege) return "mehr als " + std::to_string(grenzen_.eintraege) + " Einträge";
      auto grund = eintragSchreiben(leser, schreiber, eintrag);
      if (!grund.empty()) return grund;
    }
  }

  std::vector<std::string> oben;

 private:
  static std::string fehler(archive* a) {
    const char* text = archive_error_string(a);
    return text ? text : "?";
  }

  std::string eintragSchreiben(archive* leser, archive* schreiber, archive_entry* eintrag) {
    const char* roh = archive_entry_pathname(eintrag);
    if (!roh) return "Name nicht lesbar";
    const std::string_view name(roh);
    if (name.size() > grenzen_.nameLaenge) return "Name länger als " + std::to_string(grenzen_.nameLaenge) + " Bytes";
    const auto pfad = teile(name);
    if (!pfad) return "unzulässiger Name: " + std::string(name);
    const auto normal = verbinden(*pfad);
    if (!namen_.insert(normal).second) return "Name doppelt: " + normal;
    if (archive_entry_is_encrypted(eintrag)) return "verschlüsselt: " + normal;

    const auto art = archive_entry_filetype(eintrag);
    const char* hart = archive_entry_hardlink(eintrag);
    const char* weich = archive_entry_symlink(eintrag);
    if (archive_entry_mode(eintrag) & (S_ISUID | S_ISGID | S_ISVTX)) return "Sonderrechte: " + normal;
    if (hart || art == AE_IFLNK) {
      if (verweise_ == Entpacker::Verweise::keine) return "Verweis: " + normal;
      if (hart) {
        const auto zielTeile = teile(hart);
        if (!zielTeile || !dateien_.count(verbinden(*zielTeile))) return "harter Verweis aus dem Archiv: " + normal;
        archive_entry_set_hardlink(eintrag, (basis_ / verbinden(*zielTeile)).c_str());
      } else if (!weich || !bleibtImBaum(*pfad, weich)) {
        return "Verweis aus dem Baum: " + normal;
      }
    } else if (art != AE_IFREG && art != AE_IFDIR) {
      return "Sondereintrag: " + normal;
    }

    const std::string erster = pfad->front();
    const bool auslassen = auslassen_ && auslassen_(erster);
    if (!auslassen) {
      archive_entry_set_pathname(eintrag, (basis_ / normal).c_str());
      // Nothing of the archive's own but "executable" carries over: no owner, no times, no set-id bits.
      const bool ausfuehrbar = art == AE_IFREG && (archive_entry_perm(eintrag) & 0111);
      archive_entry_set_perm(eintrag, art == AE_IFDIR || ausfuehrbar ? 0755 : 0644);
      archive_entry_unset_mtime(eintrag);
      archive_entry_unset_atime(eintrag);
      archive_entry_unset_ctime(eintrag);
      archive_entry_unset_birthtime(eintrag);
      if (archive_write_header(schreiber, eintrag) != ARCHIVE_OK) return "nicht entpackbar: " + normal + ": " + fehler(schreiber);
      if (std::find(oben.begin(), oben.end(), erster) == oben.end()) oben.push_back(erster);
    }
    auto grund = datenSchreiben(leser, auslassen ? nullptr : schreiber, normal);
    if (!grund.empty()) return grund;
    if (!auslassen && archive_write_finish_entry(schreiber) != ARCHIVE_OK) {
      return "nicht entpackbar: " + normal + ": " + fehler(schreiber);
    }
    if (art == AE_IFREG && !hart) dateien_.insert(normal);
    return {};
  }

  // Copies the entry's bytes, counting what really arrives: sizes in headers can lie.
  std::string datenSchreiben(archive* leser, archive* schreiber, const std::string& name) {
    std::uint64_t eintrag = 0;
    for (;;) {
      const void* block = nullptr;
      std::size_t laenge = 0;
      la_int64_t stelle = 0;
      const int r = archive_read_data_block(leser, &block, &laenge, &stelle);
      if (r == ARCHIVE_EOF) return {};
      if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return "Daten unlesbar: " + name + ": " + fehler(leser);
      eintrag += laenge;
      gesamt_ += laenge;
      if (eintrag > grenzen_.eintrag) return "Eintrag zu groß: " + name;
      if (gesamt_ > grenzen_.gesamt) return "Archiv zu groß entpackt";
      if (schreiber && archive_write_data_block(schreiber, block, laenge, stelle) != ARCHIVE_OK) {
        return "nicht schreibbar: " + name + ": " + fehler(schreiber);
      }
    }
  }

  std::filesystem::path basis_;
  Entpacker::Verweise verweise_;
  const Entpacker::Grenzen& grenzen_;
  const std::function<bool(const std::string&)>& auslassen_;
  std::size_t anzahl_ = 0;
  std::uint64_t gesamt_ = 0;
  std::set<std::string> namen_;
  std::set<std::string> dateien_;
};

// libarchive hands names on as C strings, so a name with a NUL in it would arrive cut short, as some
// other name. In a ZIP the names carry their length: the central directory and every local header it
// points to are read for a NUL before libarchive sees the file. Empty when none holds one (or the file
// is no ZIP, which libarchive then judges); otherwise why not.
class ZipNamen final {
 public:
  explicit ZipNamen(const std::filesystem::path& archiv) : fd_(::open(archiv.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~ZipNamen() {
    if (fd_ >= 0) ::close(fd_);
  }
  ZipNamen(const ZipNamen&) = delete;
  ZipNamen& operator=(const ZipNamen&) = delete;

  std::string pruefen(std::size_t hoechstens) {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return {};
    const auto groesse = static_cast<std::uint64_t>(st.st_size);
    // The end record is the last 22 bytes plus a comment of at most 65,535.
    const auto schwanzLaenge = std::min<std::uint64_t>(groesse, 22 + 65'535);
    std::string schwanz;
    if (!lesen(groesse - schwanzLaenge, schwanzLaenge, schwanz)) return {};
    const auto ende = schwanz.rfind(std::string("PK\x05\x06", 4));
    if (ende == std::string::npos || schwanz.size() - ende < 22) return {};
    const auto anzahl = zahl16(schwanz, ende + 10);
    if (anzahl > hoechstens) return {};  // refused later by counting the entries
    auto stelle = static_cast<std::uint64_t>(zahl32(schwanz, ende + 16));
    std::string kopf;
    for (std::size_t i = 0; i < anzahl; ++i) {
      if (!lesen(stelle, 46, kopf) || kopf.compare(0, 4, "PK\x01\x02") != 0) return {};
      const std::uint64_t nameLaenge = zahl16(kopf, 28);
      const std::uint64_t rest = nameLaenge + zahl16(kopf, 30) + zahl16(kopf, 32);
      if (nulIn(stelle + 46, nameLaenge) || lokalerNameMitNul(zahl32(kopf, 42))) return "NUL im Namen";
      stelle += 46 + rest;
    }
    return {};
  }

 private:
  static std::uint32_t zahl16(const std::string& b, std::size_t i) {
    return static_cast<std::uint8_t>(b[i]) | static_cast<std::uint8_t>(b[i + 1]) << 8;
  }
  static std::uint32_t zahl32(const std::string& b, std::size_t i) { return zahl16(b, i) | zahl16(b, i + 2) << 16; }

  bool lesen(std::uint64_t stelle, std::uint64_t laenge, std::string& aus) {
    aus.resize(laenge);
    std::size_t gelesen = 0;
    while (gelesen < laenge) {
      const auto n = ::pread(fd_, aus.data() + gelesen, laenge - gelesen, static_cast<off_t>(stelle + gelesen));
      if (n <= 0) return false;
      gelesen += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool nulIn(std::uint64_t stelle, std::uint64_t laenge) {
    std::string name;
    return lesen(stelle, laenge, name) && name.find('\0') != std::string::npos;
  }
  bool lokalerNameMitNul(std::uint64_t stelle) {
    std::string kopf;
    if (!lesen(stelle, 30, kopf) || kopf.compare(0, 4, "PK\x03\x04") != 0) return false;
    return nulIn(stelle + 30, zahl16(kopf, 26));
  }

  int fd_;
};

void leeren(const std::filesystem::path& ordner) {
  std::error_code fehler;
  for (const auto& e : std::filesystem::directory_iterator(ordner, fehler)) std::filesystem::remove_all(e.path(), fehler);
}

}  // namespace

Entpacker::Ergebnis Entpacker::entpacken(const std::filesystem::path& archiv, const std::filesystem::path& ziel,
                                         Verweise verweise, const Grenzen& grenzen,
                                         const std::function<bool(const std::string&)>& auslassen) {
  Ergebnis ergebnis;
  std::error_code fehler;
  // The secure checks look at every part of the full path, so the folder's own path must hold no link.
  const auto basis = std::filesystem::canonical(ziel, fehler);
  if (fehler || !std::filesystem::is_directory(basis, fehler)) {
    ergebnis.grund = "Zielordner fehlt";
    return ergebnis;
  }
  ArchivLeser leser(archive_read_new());
  ArchivSchreiber schreiber(archive_write_disk_new());
  if (!leser || !schreiber) {
    ergebnis.grund = "kein Speicher";
    return ergebnis;
  }
  archive_read_support_format_zip(leser.get());
  archive_read_support_format_tar(leser.get());
  archive_read_support_filter_gzip(leser.get());
  archive_read_support_filter_xz(leser.get());
  archive_write_disk_set_options(schreiber.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                      ARCHIVE_EXTRACT_NO_OVERWRITE);
  if (archive_read_open_filename(leser.get(), archiv.c_str(), 64 * 1024) != ARCHIVE_OK) {
    const char* text = archive_error_string(leser.get());
    ergebnis.grund = std::string("Archiv nicht lesbar: ") + (text ? text : "?");
    return ergebnis;
  }
  Lauf lauf(basis, verweise, grenzen, auslassen);
  ergebnis.grund = ZipNamen(archiv).pruefen(grenzen.eintraege);
  if (ergebnis.grund.empty()) ergebnis.grund = lauf.los(leser.get(), schreiber.get());
  if (ergebnis.grund.empty() && archive_write_close(schreiber.get()) != ARCHIVE_OK) {
    const char* text = archive_error_string(schreiber.get());
    ergebnis.grund = std::string("nicht entpackbar: ") + (text ? text : "?");
  }
  ergebnis.ok = ergebnis.grund.empty();
  if (ergebnis.ok) {
    ergebnis.oben = std::move(lauf.oben);
  } else {
    schreiber.reset();
    leeren(basis);
  }
  return ergebnis;
}

Arbeitsordner::Arbeitsordner(const std::string& praefix, const std::filesystem::path& in) {
  std::error_code fehler;
  const auto ort = in.empty() ? std::filesystem::temp_directory_path(fehler) : in;
  if (fehler) return;
  auto vorlage = (ort / (praefix + "XXXXXX")).string();
  // mkdtemp makes the folder 0700 and never reuses a name that exists.
  if (::mkdtemp(vorlage.data())) pfad_ = vorlage;
}

Arbeitsordner::~Arbeitsordner() {
  if (pfad_.empty()) return;
  std::error_code fehler;
  std::filesystem::remove_all(pfad_, fehler);
}

}  // namespace vyn
