#include "plattform/datei.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vyn {

namespace {

bool allesSchreiben(int fd, std::string_view inhalt) {
  while (!inhalt.empty()) {
    const ssize_t n = ::write(fd, inhalt.data(), inhalt.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    inhalt.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A rename is durable only once the folder that holds the name is on disk as well: without this a
// power cut can bring back the old file, or none.
bool ordnerSichern(const std::filesystem::path& ordner) {
  const int fd = ::open(ordner.empty() ? "." : ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool gut = ::fsync(fd) == 0;
  ::close(fd);
  return gut;
}

}  // namespace

bool atomarSchreiben(const std::filesystem::path& ziel, std::string_view inhalt, mode_t modus) {
  // Appended piece by piece: g++ 12 at -O3 reports `"." + name + ".XXXXXX"` as overlapping copies
  // (-Wrestrict) inside std::string's own insert, which cannot overlap here.
  std::string name = ".";
  name += ziel.filename().string();
  name += ".XXXXXX";
  std::string vorlage = (ziel.parent_path() / name).string();
  const int fd = ::mkostemp(vorlage.data(), O_CLOEXEC);
  if (fd < 0) return false;
  const bool gut = ::fchmod(fd, modus) == 0 && allesSchreiben(fd, inhalt) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !gut || ::rename(vorlage.c_str(), ziel.c_str()) != 0) {
    ::unlink(vorlage.c_str());
    return false;
  }
  // The new content is in place for every reader now; only its surviving a crash is in doubt, which
  // the caller hears of so it can write again.
  return ordnerSichern(ziel.parent_path());
}

std::optional<std::string> ganzLesen(const std::filesystem::path& datei) {
  const int fd = ::open(datei.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string inhalt;
  // Room for the whole file at once: grown by doubling, a large file would briefly need half as much
  // again while the old buffer is copied.
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    inhalt.reserve(static_cast<std::size_t>(info.st_size));
  }
  char puffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, puffer, sizeof puffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    inhalt.append(puffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return inhalt;
}

}  // namespace vyn
