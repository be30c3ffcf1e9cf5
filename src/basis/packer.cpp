#include "basis/packer.h"

#include <archive.h>
#include <archive_entry.h>

#include "basis/archiv_griffe.h"
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "plattform/datei.h"

namespace vyn {

namespace {

bool eintragSchreiben(archive* a, const std::string& name, const std::string* inhalt) {
  ArchivEintrag e(archive_entry_new());
  if (!e) return false;
  archive_entry_set_pathname(e.get(), name.c_str());
  archive_entry_set_filetype(e.get(), inhalt ? AE_IFREG : AE_IFDIR);
  archive_entry_set_perm(e.get(), inhalt ? 0644 : 0755);
  archive_entry_set_size(e.get(), inhalt ? static_cast<la_int64_t>(inhalt->size()) : 0);
  archive_entry_set_mtime(e.get(), ::time(nullptr), 0);
  if (archive_write_header(a, e.get()) != ARCHIVE_OK) return false;
  if (inhalt && !inhalt->empty() &&
      archive_write_data(a, inhalt->data(), inhalt->size()) != static_cast<la_ssize_t>(inhalt->size())) {
    return false;
  }
  return archive_write_finish_entry(a) == ARCHIVE_OK;
}

// The folder's entries below `relativ`, sorted, each folder before what it holds. Only what is a
// regular file or a folder itself, not through a link, goes in.
bool ordnerSchreiben(archive* a, const std::filesystem::path& ordner, const std::string& relativ,
                     const std::function<bool(const std::string&)>& weglassen) {
  std::error_code fehler;
  std::set<std::string> namen;
  for (const auto& e : std::filesystem::directory_iterator(ordner / relativ, fehler)) {
    namen.insert(e.path().filename().string());
  }
  if (fehler) return false;
  for (const auto& name : namen) {
    const auto pfad = relativ.empty() ? name : relativ + "/" + name;
    if (relativ.empty() && weglassen(name)) continue;
    const auto art = std::filesystem::symlink_status(ordner / pfad, fehler).type();
    if (art == std::filesystem::file_type::directory) {
      if (!eintragSchreiben(a, pfad + "/", nullptr) || !ordnerSchreiben(a, ordner, pfad, weglassen)) return false;
    } else if (art == std::filesystem::file_type::regular) {
      // Read whole before the header: a file that grows meanwhile (the log) still matches its size.
      auto inhalt = ganzLesen(ordner / pfad);
      if (!inhalt || !eintragSchreiben(a, pfad, &*inhalt)) return false;
    }
  }
  return true;
}

// A temporary file beside the target, removed unless it was renamed into place.
class Zwischendatei final {
 public:
  explicit Zwischendatei(const std::filesystem::path& ziel) : pfad_(ziel.string() + ".XXXXXX") {
    std::string vorlage = pfad_.string();
    fd_ = ::mkostemp(vorlage.data(), O_CLOEXEC);
    pfad_ = vorlage;
  }
  ~Zwischendatei() {
    if (fd_ >= 0) ::close(fd_);
    if (!behalten_) ::unlink(pfad_.c_str());
  }
  Zwischendatei(const Zwischendatei&) = delete;
  Zwischendatei& operator=(const Zwischendatei&) = delete;

  int fd() const { return fd_; }
  bool abschliessen(const std::filesystem::path& ziel) {
    if (::fsync(fd_) != 0 || ::close(std::exchange(fd_, -1)) != 0) return false;
    if (::rename(pfad_.c_str(), ziel.c_str()) != 0) return false;
    behalten_ = true;
    // The new name is on disk only once its folder is: a safety copy must survive a crash right after.
    const int ordner = ::open(ziel.parent_path().empty() ? "." : ziel.parent_path().c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (ordner < 0) return false;
    const bool gesichert = ::fsync(ordner) == 0;
    ::close(ordner);
    return gesichert;
  }

 private:
  std::filesystem::path pfad_;
  int fd_ = -1;
  bool behalten_ = false;
};

}  // namespace

bool Packer::zipSchreiben(const std::filesystem::path& ziel, const std::filesystem::path& ordner,
                          const std::vector<Eintrag>& zusaetzlich,
                          const std::function<bool(const std::string&)>& auslassen) {
  std::error_code fehler;
  const auto vorhanden = std::filesystem::symlink_status(ziel, fehler).type();
  if (vorhanden != std::filesystem::file_type::not_found && vorhanden != std::filesystem::file_type::regular) {
    return false;
  }
  Zwischendatei datei(ziel);
  if (datei.fd() < 0) return false;
  ::fchmod(datei.fd(), 0644);
  ArchivSchreiber a(archive_write_new());
  if (!a || archive_write_set_format_zip(a.get()) != ARCHIVE_OK ||
      archive_write_open_fd(a.get(), datei.fd()) != ARCHIVE_OK) {
    return false;
  }
  const auto weglassen = [&](const std::string& name) {
    return std::any_of(zusaetzlich.begin(), zusaetzlich.end(), [&](const Packer::Eintrag& e) { return e.name == name; }) ||
           (auslassen && auslassen(name));
  };
  for (const auto& e : zusaetzlich) {
    if (!eintragSchreiben(a.get(), e.name, &e.inhalt)) return false;
  }
  if (!ordnerSchreiben(a.get(), ordner, "", weglassen) || archive_write_close(a.get()) != ARCHIVE_OK) return false;
  return datei.abschliessen(ziel);
}

}  // namespace vyn
