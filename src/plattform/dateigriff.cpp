#include "plattform/dateigriff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "plattform/teilfolge.h"

namespace vyn {

// A writer that must know whether its data reached the file closes it itself and looks at the answer;
// here, as in a move over an open handle, only the descriptor must not leak.
Dateigriff::~Dateigriff() { static_cast<void>(schliessen()); }

Dateigriff::Dateigriff(Dateigriff&& anderer) noexcept
    : fd_(std::exchange(anderer.fd_, -1)), groesse_(anderer.groesse_) {}

Dateigriff& Dateigriff::operator=(Dateigriff&& anderer) noexcept {
  if (this != &anderer) {
    static_cast<void>(schliessen());
    fd_ = std::exchange(anderer.fd_, -1);
    groesse_ = anderer.groesse_;
  }
  return *this;
}

namespace {

// The system would end such a path at its first NUL and open another file than the one named.
bool mitNul(const std::filesystem::path& pfad) { return pfad.native().find('\0') != std::string::npos; }

}  // namespace

std::optional<Dateigriff> Dateigriff::oeffnen(const std::filesystem::path& pfad) {
  if (mitNul(pfad)) return std::nullopt;
  // Without O_NONBLOCK opening a pipe would wait for a writer that may never come.
  const int fd = ::open(pfad.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat angaben {};
  if (::fstat(fd, &angaben) != 0 || !S_ISREG(angaben.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  return Dateigriff(fd, static_cast<std::int64_t>(angaben.st_size));
}

Dateigriff::Anlage Dateigriff::anlegen(const std::filesystem::path& pfad, Dateigriff& griff) {
  if (mitNul(pfad)) return Anlage::fehler;
  // O_EXCL makes the name ours or fails with EEXIST, also for a link at the name; O_NOFOLLOW says the
  // same for readers who do not know that rule.
  const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? Anlage::schonDa : Anlage::fehler;
  griff = Dateigriff(fd, 0);
  return Anlage::neu;
}

std::optional<std::size_t> Dateigriff::lesen(std::span<std::uint8_t> ziel) {
  std::size_t da = 0;
  while (da < ziel.size()) {
    const ssize_t n = ::read(fd_, ziel.data() + da, ziel.size() - da);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    da += static_cast<std::size_t>(n);
  }
  return da;
}

bool Dateigriff::schreiben(std::span<const std::uint8_t> daten) {
  return schreibenAlle(std::span(&daten, 1)) == daten.size();
}

std::size_t Dateigriff::schreibenAlle(std::span<const std::span<const std::uint8_t>> teile) {
  Teilfolge folge(teile);
  std::size_t geschrieben = 0;
  while (!folge.fertig()) {
    std::array<iovec, Teilfolge::hoechstens> stuecke{};
    const ssize_t n = ::writev(fd_, stuecke.data(), folge.auslegen(stuecke));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    folge.weiter(static_cast<std::size_t>(n));
    geschrieben += static_cast<std::size_t>(n);
  }
  return geschrieben;
}

bool Dateigriff::schliessen() {
  if (fd_ < 0) return true;
  // Linux releases the descriptor even when close reports an error, so it is never closed twice.
  return ::close(std::exchange(fd_, -1)) == 0;
}

}  // namespace vyn
