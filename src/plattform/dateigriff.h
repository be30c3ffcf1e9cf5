// One open file of the file transfers, owned: a file of this computer read in chunks for sending, or a
// received file written chunk by chunk. The descriptor is close-on-exec and closed when the handle
// goes. A handle belongs to one thread at a time (its owner hands it over under its own lock).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace vyn {

class Dateigriff final {
 public:
  // What creating a new file gave.
  enum class Anlage {
    neu,
    // Something already has that name (a file, a folder, a link, even a dangling one).
    schonDa,
    fehler,
  };

  Dateigriff() = default;
  ~Dateigriff();
  Dateigriff(Dateigriff&& anderer) noexcept;
  Dateigriff& operator=(Dateigriff&& anderer) noexcept;
  Dateigriff(const Dateigriff&) = delete;
  Dateigriff& operator=(const Dateigriff&) = delete;

  // A regular file opened for reading; nothing for a folder, a device, a pipe, a socket, a path with a
  // NUL in it or one that cannot be opened. The open itself never blocks, so a pipe without a writer
  // cannot hold the caller.
  static std::optional<Dateigriff> oeffnen(const std::filesystem::path& pfad);
  // Creates the file and opens it for writing, only when nothing has that name yet; a link at the
  // name is never followed.
  static Anlage anlegen(const std::filesystem::path& pfad, Dateigriff& griff);

  bool offen() const { return fd_ >= 0; }
  // The size when the handle was opened; 0 when it could not be read.
  std::int64_t groesse() const { return groesse_; }
  // Up to `ziel.size()` bytes, fewer only at the end of the file (0 there); nothing on a read failure.
  [[nodiscard]] std::optional<std::size_t> lesen(std::span<std::uint8_t> ziel);
  // All bytes, or false.
  [[nodiscard]] bool schreiben(std::span<const std::uint8_t> daten);
  // All of `teile` in their order, gathered into as few writes as the system takes; the number of
  // bytes written, which is all of them unless a write failed.
  [[nodiscard]] std::size_t schreibenAlle(std::span<const std::span<const std::uint8_t>> teile);
  // False when closing reported a failure; the handle is closed either way.
  [[nodiscard]] bool schliessen();

 private:
  explicit Dateigriff(int fd, std::int64_t groesse) : fd_(fd), groesse_(groesse) {}

  int fd_ = -1;
  std::int64_t groesse_ = 0;
};

}  // namespace vyn
